// The host account's file: the player's secret, readable by the player alone, and read back whole.
#include "engine/Log.h"
#include "online/host/HostAccount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(HostAccount, TheFileIsThePlayersAloneAndReadsBackWhole) {
  // The process id keeps runs side by side apart, and removing the folder first clears what an
  // earlier run with the same id left.
  const auto dir = std::filesystem::temp_directory_path() / ("blessing-account-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string path = (dir / "blessing-host" / "account.json").string();
  host::HostAccount a{"0123abcd", "吉祥锦鲤", "/v1/avatars/3.png", "K7Q2MX9A", true};
  ASSERT_TRUE(a.Save(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions. Save also creates the missing
  // folder, and gives it 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "blessing-host").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto b = host::HostAccount::Load(path);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->token, a.token);
  EXPECT_EQ(b->nickname, a.nickname);
  EXPECT_EQ(b->inviteCode, a.inviteCode);
  EXPECT_TRUE(b->consent);

  { std::ofstream(path) << "{\"token\": \"\", \"nickname\": \"不该记下\"}"; }
  // The file now has an empty token, which Load refuses. The refusal must not copy the file's
  // contents into the log. A file that does not exist gives an empty result too.
  engine::LogCapture log;
  EXPECT_FALSE(host::HostAccount::Load(path));
  EXPECT_FALSE(log.Contains("不该记下"));
  EXPECT_FALSE(host::HostAccount::Load((dir / "missing.json").string()));

  // A folder that was there before, shared like /tmp, keeps its mode.
  const auto shared = dir / "shared";
  std::filesystem::create_directories(shared);
  ::chmod(shared.c_str(), 01777);
  ASSERT_TRUE(a.Save((shared / "account.json").string()));
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  // The wider mask takes in the sticky bit, so losing that alone would also fail.
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  std::filesystem::remove_all(dir);
}

} // namespace
