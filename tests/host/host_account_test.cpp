// The host account's file: the player's secret, readable by the player alone, read back whole, and never
// replaced silently.
#include "engine/Log.h"
#include "host/HostAccount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(HostAccount, TheFileIsThePlayersAloneAndReadsBackWhole) {
  // The process id keeps test processes running side by side apart, and the removal clears what an
  // earlier process with the same id may have left.
  const auto dir = std::filesystem::temp_directory_path() / ("blessing-account-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // Neither folder of this path exists yet, so Save has to create them as well as the file.
  const std::string path = (dir / "blessing-host" / "account.json").string();
  host::HostAccount a{"0123abcd", "吉祥锦鲤", "/v1/avatars/3.png", "K7Q2MX9A", true};
  ASSERT_TRUE(a.Save(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // st_mode also carries the file type, so the mask leaves the permission bits alone: 0600 is read
  // and write for the owner and nothing for anyone else.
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
  // The stream above lives in its own braces, so its text is on disk before Load reads it. Load
  // must refuse an account with an empty token, and the nickname is a marker that must not reach
  // the log.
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
  // The wider mask keeps the sticky bit in the comparison; with 0777 its loss would go unnoticed.
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  std::filesystem::remove_all(dir);
}

std::string Contents(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file that can't be examined answers 01000, a value outside the 0777 mask, so it can't be
// mistaken for a real mode.
unsigned Mode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

class AccountFile : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array and not a string literal.
    char tmpl[] = "/tmp/blessing-account-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = (dir / "account.json").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::string path;
};

TEST_F(AccountFile, ALooserModeIsTightenedWithAWarning) {
  host::HostAccount a{"0123abcd", "吉祥锦鲤", "", "K7Q2MX9A", false};
  ASSERT_TRUE(a.Save(path));
  // The three modes loosen different bits: 0644 lets group and others read, 0660 lets the group
  // read and write, 0604 lets only others read.
  for (unsigned loose : {0644u, 0660u, 0604u}) {
    ::chmod(path.c_str(), loose);
    // A new capture in each round lets the count below cover one Load alone: exactly one warning,
    // naming the file and the new mode but not the token.
    engine::LogCapture log;
    ASSERT_TRUE(host::HostAccount::Load(path));
    EXPECT_EQ(Mode(path), 0600u) << std::oct << loose;
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Warning);
    EXPECT_TRUE(log.Contains(path) && log.Contains("0600")) << log.Lines()[0].text;
    EXPECT_FALSE(log.Contains(a.token));
  }
  // The last round left the file at 0600, so this Load has nothing to tighten.
  engine::LogCapture log;
  ASSERT_TRUE(host::HostAccount::Load(path));
  EXPECT_TRUE(log.Lines().empty()) << "a private file is read without a word";
}

TEST_F(AccountFile, AnAccountTheServiceRefusesIsKeptBesideAndOneAnotherGameMadeIsTaken) {
  host::HostAccount old{"0123abcd", "吉祥锦鲤", "/v1/avatars/3.png", "K7Q2MX9A", true};
  ASSERT_TRUE(old.Save(path));
  const std::string before = Contents(path);
  engine::LogCapture log;
  // The file still holds the refused token, so Refused moves it aside and answers an account that
  // isn't valid.
  host::HostAccount next = host::HostAccount::Refused(path, old.token, "http://127.0.0.1:9");
  EXPECT_FALSE(next.valid()) << "a new account is to be made";
  EXPECT_FALSE(std::filesystem::exists(path));
  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a test of the prefix; what
  // follows it varies.
  EXPECT_EQ(kept[0].filename().string().rfind("account.json.orphaned-", 0), 0u) << kept[0];
  EXPECT_EQ(Contents(kept[0]), before);
  EXPECT_EQ(Mode(kept[0]), 0600u);
  // The log must let the player find the kept file and see which service answered 401, without
  // giving away the token.
  EXPECT_TRUE(log.Contains(kept[0].string()) && log.Contains("401") && log.Contains("http://127.0.0.1:9"));
  EXPECT_FALSE(log.Contains(old.token));

  // The new account is saved; a second refusal within the same second keeps both old files.
  host::HostAccount made{"4567cdef", "福星高照", "", "P3R8TZ2B", false};
  ASSERT_TRUE(made.Save(path));
  EXPECT_FALSE(host::HostAccount::Refused(path, made.token, "http://127.0.0.1:9").valid());
  // Two entries mean that the second kept file didn't overwrite the first and that account.json
  // was moved away again.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);

  // Another game of the player replaced the refused account meanwhile: its account is taken, nothing moved.
  ASSERT_TRUE(made.Save(path));
  // The token passed in is the old one while the file holds the new one; that difference is what
  // tells Refused to read the file's account and not move it.
  host::HostAccount taken = host::HostAccount::Refused(path, old.token, "http://127.0.0.1:9");
  EXPECT_EQ(taken.token, made.token);
  EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
