// A disk that fills while the player prays: the player is told once, in a tip, and the screen shows what is
// saved, not taps that were lost; once there is space again, the game saves as before.
#include "main_fixture.h"
#include "small_disk_game.h"

#include "core/GameManager.h"
#include "engine/PlayerPrefs.h"

namespace headlesstest {
namespace {

TEST(FullDiskPlay, ThePlayerIsToldOnceAndTheScreenShowsWhatIsSaved) {
  const std::string report = SmallDisk::Run(8 << 20, [](SmallDisk& disk) -> std::string {
    SmallDiskGame g(disk);
    if (!g.game.Start()) return "start: " + g.game.error();
    if (g.Run(kToMainScreen) != 0) return "to the main screen: " + g.err.str();
    if (g.Run("tap GamePanel.goBtn\ntap GamePanel.goBtn\nexpect-store BlessingCnt 2\n") != 0) return g.err.str();
    // The player left the game a moment (a checkpoint empties the WAL), and the disk filled meanwhile: the
    // next write needs space the disk no longer has.
    engine::PlayerPrefs::Flush();
    disk.Fill();
    if (g.Run("tap GamePanel.goBtn\nframes 2\nexpect TipsPanel shown\n"
              "expect TipsPanel.text " +
              std::string(PlayerStore::kDiskFullTip) +
              "\n"
              "expect-store BlessingCnt 2\nexpect GamePanel.blessingCnt 2/10\n"
              "tap TipsPanel.closeBtn\nframes 2\n"
              "tap GamePanel.goBtn\ntap GamePanel.goBtn\nframes 2\n"
              "expect TipsPanel hidden\nexpect GamePanel.blessingCnt 2/10\n") != 0)
      return "while full: " + g.err.str();
    disk.Unfill();
    if (g.Run("tap GamePanel.goBtn\nexpect-store BlessingCnt 3\nexpect GamePanel.blessingCnt 3/10\n") != 0)
      return "with space again: " + g.err.str();
    g.game.Stop();
    return "";
  });
  if (report == SmallDisk::kUnavailable) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

} // namespace
} // namespace headlesstest
