// The host's cloud belongs to the host account: with the shipped settings every data directory of one
// account restores the same player from the service the game embeds, whose files are private; and a service
// that does not know the account gets a new one without the old account file being lost.
#include "host_fixture.h"

#include "engine/Log.h"
#include "host/LocalHost.h"

#include <sys/stat.h>

namespace hostscenario {
namespace {

unsigned Mode(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

std::string Taps(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "tap GamePanel.goBtn\n";
  return s;
}

class AccountCloudTest : public HostScenarioTest {
protected:
  bool UseProcess() const override { return false; }
};

TEST_F(AccountCloudTest, TwoDataDirectoriesOfOneAccountAreOnePlayerOnTheShippedSettings) {
  const mode_t old = ::umask(022);
  Play("phone", "host/ann"); // the account's folder is made by the game
  ASSERT_EQ(Run(kFirstStart + Taps(20) + "expect-store Level 3\nhost hide\ncloud wait\n"), 0) << err.str();
  const std::string token = AccountMember("host/ann", "token");

  Play("tablet", "host/ann");
  ASSERT_EQ(Run(kFirstStart + std::string("expect-store Level 3\nexpect GamePanel.LvCnt 3\n")), 0)
      << err.str() << out.str();
  EXPECT_EQ(AccountMember("host/ann", "token"), token) << "the service knew the account";
  const std::string folder = root + "/host";
  EXPECT_EQ(
      fs::path(dynamic_cast<host::LocalHost*>(game->run()->host())->cloudUrl()).string().rfind("http://127.0.0.1:", 0),
      0u);
  ::umask(old);

  for (const char* device : {"phone", "tablet"})
    EXPECT_FALSE(fs::exists(root + "/" + device + "/cloud.db")) << device;
  EXPECT_EQ(Mode(folder), 0700u);
  for (const char* file : {"cloud.db", "cloud.db-wal", "cloud.db-shm", "cloud.db.lock", "cloud.url", "ann.json"})
    EXPECT_EQ(Mode(folder + "/" + file), 0600u) << file;
  // The address beside the database is this process's, for the account's other games.
  EXPECT_EQ(testsupport::ReadFile(folder + "/cloud.url"),
            dynamic_cast<host::LocalHost*>(game->run()->host())->cloudUrl() + "\n" + std::to_string(::getpid()) + "\n");
}

// The device flavour's notice says everything stays on the device; the host's says what goes to the cloud.
TEST_F(AccountCloudTest, ThePrivacyNoticeTellsWhatGoesToTheCloudAndHowManyVersionsItKeeps) {
  Play("phone", "ann");
  ASSERT_EQ(Run("frames 3\nexpect Privacy active\nexpect Privacy/Frame/Pager/pageTxt 1/4\n"
                "tap Privacy/Frame/Pager/nextBtn\nframes 1\n"),
            0)
      << err.str();
  const std::string page = TextAt(Root("Privacy"), "Frame/Body/content");
  for (const char* told : {"云端", "进度记录", "昵称", "地区", "分数", "好友", "20 个版本"})
    EXPECT_NE(page.find(told), std::string::npos) << told << " in " << page;
}

TEST_F(HostScenarioTest, AServiceThatDoesNotKnowTheAccountGetsANewOneAndTheOldFileIsKept) {
  Play("phone", "ann");
  ASSERT_EQ(Run(kFirstStart + Taps(12) + "host hide\ncloud wait\n"), 0) << err.str();
  const std::string before = testsupport::ReadFile(root + "/ann.json");
  game.reset();

  // Another service, one that has never seen the account.
  fs::create_directories(root + "/other");
  CloudProcess other;
  ASSERT_TRUE(other.Start(root + "/other"));
  engine::Settings::Set("cloud_url", other.url());
  engine::LogCapture log;
  Play("phone", "ann");
  ASSERT_EQ(Run(kLaterStart + std::string("host hide\ncloud wait\n")), 0) << err.str();

  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename().string().rfind("ann.json.orphaned-", 0) == 0) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u) << "the old account file is kept beside";
  EXPECT_EQ(testsupport::ReadFile(kept[0]), before);
  EXPECT_EQ(Mode(kept[0].string()), 0600u);
  const std::string token = AccountMember("ann", "token");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(before.find(token), std::string::npos) << "a new account in the file";
  EXPECT_TRUE(log.Contains("does not know the account") && log.Contains(kept[0].string())) << "the log says why";
  game.reset(); // before the service goes
}

} // namespace
} // namespace hostscenario
