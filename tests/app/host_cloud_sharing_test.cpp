// Games of one host account running at once share the account's cloud: the first serves its database, a
// game started meanwhile (another process) uses that service, and once the serving game has gone the next
// game to start serves the database itself.
#include "Subprocess.h"
#include "tests/headless/host_fixture.h"

namespace apptest {
namespace {

using hostscenario::kFirstStart;

std::string Taps(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "tap GamePanel.goBtn\n";
  return s;
}

class HostCloudSharing : public hostscenario::HostScenarioTest {
protected:
  bool UseProcess() const override { return false; }
  // The program on `device` for the account of Play(…, "host/ann"), running `script`.
  RunResult Program(const std::string& device, const std::string& script) {
    const std::string file = root + "/" + device + ".txt";
    std::ofstream(file) << script;
    RunOptions o = NoDisplay();
    o.env["BLESSING_CLOUD_URL"] = std::nullopt;
    o.env["XDG_CACHE_HOME"] = root + "/cache";
    return RunProgram(BLESSING_PROGRAM,
                      {"--headless", "--platform", "host", "--data-dir", root + "/" + device, "--host-account",
                       root + "/host/ann.json", "--assets", BLESSING_ASSETS_DIR, "--seed", "7", "--script", file},
                      o);
  }
};

TEST_F(HostCloudSharing, AGameStartedMeanwhileUsesTheRunningOnesServiceAndTheNextTakesItOver) {
  Play("phone", "host/ann");
  ASSERT_EQ(Run(kFirstStart + Taps(20) + "expect-store Level 3\nhost hide\ncloud wait\n"), 0) << err.str();

  // This game still runs and serves the database: the program on another device finds it.
  RunResult tablet = Program("tablet", kFirstStart + std::string("tap TipsPanel.closeBtn\nexpect-store Level 3\n") + Taps(30) +
                                           "expect-store Level 5\nhost hide\ncloud wait\n");
  ASSERT_EQ(tablet.status, 0) << tablet.err;
  EXPECT_NE(tablet.err.find("pid " + std::to_string(::getpid())), std::string::npos) << tablet.err;
  EXPECT_EQ((tablet.out + tablet.err).find("listening on port"), std::string::npos) << "no second service on it";

  Kill(); // this game's service keeps serving; its own quit would upload its older record
  Play("laptop", "host/ann");
  ASSERT_EQ(Run(kFirstStart + std::string("expect-store Level 5\n")), 0) << err.str() << out.str();

  // The serving game goes away (this process's next game is another account's): the next game serves.
  Play("other", "elsewhere/bob");
  RunResult desk = Program("desk", kFirstStart + std::string("expect-store Level 5\n"));
  ASSERT_EQ(desk.status, 0) << desk.err;
  EXPECT_NE((desk.out + desk.err).find("listening on port"), std::string::npos) << desk.out << desk.err;
}

} // namespace
} // namespace apptest
