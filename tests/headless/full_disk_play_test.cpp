// A disk that fills while the player prays: the player is told once, in a tip, and the screen shows what is
// saved, not taps that were lost; once there is space again, the game saves as before.
#include "main_fixture.h"
#include "tests/support/SmallDisk.h"

#include "core/GameManager.h"
#include "engine/PlayerPrefs.h"

namespace headlesstest {
namespace {

TEST(FullDiskPlay, ThePlayerIsToldOnceAndTheScreenShowsWhatIsSaved) {
  const std::string report = SmallDisk::Run(8 << 20, [](SmallDisk& disk) -> std::string {
    boot::Options o;
    o.dataDir = disk.dir() + "/data";
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.seed = 7;
    o.logLevel = "off";
    o.width = 90;
    o.height = 160;
    boot::HeadlessGame game(o);
    if (!game.Start()) return "start: " + game.error();
    std::ostringstream out, err;
    auto run = [&](const std::string& script) {
      out.str({});
      err.str({});
      return game.RunScript(script, out, err);
    };
    if (run(kToMainScreen) != 0) return "to the main screen: " + err.str();
    if (run("tap GamePanel.goBtn\ntap GamePanel.goBtn\nexpect-store BlessingCnt 2\n") != 0) return err.str();
    // The player left the game a moment (a checkpoint empties the WAL), and the disk filled meanwhile: the
    // next write needs space the disk no longer has.
    engine::PlayerPrefs::Flush();
    disk.Fill();
    if (run("tap GamePanel.goBtn\nframes 2\nexpect TipsPanel shown\n"
            "expect TipsPanel.text " + std::string(GameManager::kDiskFullTip) + "\n"
            "expect-store BlessingCnt 2\nexpect GamePanel.blessingCnt 2/10\n"
            "tap TipsPanel.closeBtn\nframes 2\n"
            "tap GamePanel.goBtn\ntap GamePanel.goBtn\nframes 2\n"
            "expect TipsPanel hidden\nexpect GamePanel.blessingCnt 2/10\n") != 0)
      return "while full: " + err.str();
    disk.Unfill();
    if (run("tap GamePanel.goBtn\nexpect-store BlessingCnt 3\nexpect GamePanel.blessingCnt 3/10\n") != 0)
      return "with space again: " + err.str();
    game.Stop();
    return "";
  });
  if (report == SmallDisk::kUnavailable) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

} // namespace
} // namespace headlesstest
