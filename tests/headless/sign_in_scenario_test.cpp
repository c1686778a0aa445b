// The seven-day sign-in played through the headless driver on a clock the test moves: one claim a day, the
// badge on the main screen's button, a missed day, and the big gift of day 7.
#include "main_fixture.h"
#include "small_disk_game.h"

#include "core/GameManager.h"
#include "core/SignIn.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "tests/support/FakeServices.h"

#include <ctime>

namespace headlesstest {
namespace {

// Drives the sign-in screen by scripts while the test moves the clock the game reads. Start must
// come first in a test: it hands over the clock, boots and reaches the main screen; after that
// SetDay and NextDay move the clock and today together, and Stored reads back what a claim saved.
// The full-disk test does without this fixture and plays a game of its own on a small disk.
class SignInTest : public MainGameTest {
protected:
  void Start() {
    MainGameTest::clock = &clock_;
    Boot();
    SetDay(20000);
    ASSERT_EQ(Run(kToMainScreen), 0) << err.str();
  }
  // Noon UTC falls on the same calendar date in zones from 12 hours behind to just under 12 ahead.
  // The day number is then read back through signin::LocalDay, so today can be compared with the
  // stored SignInDay.
  void SetDay(int day) {
    clock_.now = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(day) * 86400 + 12 * 3600);
    today = signin::LocalDay(clock_.now);
  }
  // Counts from today, so 1 is the following day and 2 leaves one day without a claim.
  void NextDay(int days = 1) { SetDay(today + days); }
  // Opens the sign-in, claims and closes it again.
  void ClaimToday() {
    // Only the closing of the panel is checked here; whether the claim counted is for the caller
    // to read from the store.
    ASSERT_EQ(Run("tap GamePanel.signInBtn\nwait 0.5\ntap SignInPanel.claimBtn\nwait 0.5\n"
                  "tap SignInPanel.closeBtn\nwait 0.5\nexpect SignInPanel hidden\n"),
              0)
        << err.str();
  }
  // The value is taken from what the store command printed. EXPECT is used because a gtest ASSERT
  // cannot stand in a function that returns a value.
  std::string Stored(const std::string& key) {
    EXPECT_EQ(Run("store " + key + "\n"), 0) << err.str();
    return Printed(key);
  }

  FixedClock clock_;
  int today = 0;
};

TEST_F(SignInTest, OneClaimADayPaysItsPointsAndTheBadgeWaitsForTheNextDay) {
  Start();
  // The second claim must leave Level 2 and BlessingCnt 0 as the first one did. After the restart
  // the badge stays off, so the claim outlives the running game.
  ASSERT_EQ(Run("expect GamePanel.signInBtn/New active\n"
                "tap GamePanel.signInBtn\n"
                "wait 0.5\n"
                "expect SignInPanel shown\n"
                "expect SignInPanel.Frame/Days/Day1/Ring active\n"
                "expect SignInPanel.streakTxt 已连续签到 0 天\n"
                "tap SignInPanel.claimBtn\n"
                "frames 2\n"
                "expect SignInPanel.Frame/Days/Day1/Stamp active\n"
                "expect SignInPanel.Frame/Days/Day1/Gift 已领取\n"
                "expect SignInPanel.claimTxt 今日已签到\n"
                "expect SignInPanel.streakTxt 已连续签到 1 天\n"
                // Day 1's ten points fill the first level: the level gives its red bag.
                "expect-store Level 2\n"
                "expect-store RedBag 1\n"
                "tap SignInPanel.claimBtn\n"
                "expect TipsPanel.text 今天已经签到过了，明天再来吧\n"
                "tap TipsPanel.closeBtn\n"
                "wait 0.5\n"
                "expect-store Level 2\n"
                "expect-store BlessingCnt 0\n"
                "tap SignInPanel.closeBtn\n"
                "frames 2\n"
                "expect GamePanel.Top/Level/LumpText active\n"
                "expect GamePanel.signInBtn/New inactive\n"
                "restart\n"
                "frames 3\n"
                "expect GamePanel.signInBtn/New inactive\n"),
            0)
      << err.str();
  EXPECT_EQ(Stored("SignInDay"), std::to_string(today));
  EXPECT_EQ(Stored("SignInStreak"), "1");
  // Midnight passes while the game runs: the badge comes back.
  NextDay();
  // Two frames are enough: the badge returns without a tap, a restart or an opened panel.
  ASSERT_EQ(Run("frames 2\nexpect GamePanel.signInBtn/New active\n"), 0) << err.str();
}

TEST_F(SignInTest, AMissedDayStartsTheWeekAgain) {
  Start();
  ClaimToday();
  NextDay();
  ClaimToday();
  EXPECT_EQ(Stored("SignInStreak"), "2");
  // The claims fell on days N and N+1 and this moves to N+3, so N+2 is missed. The screen must
  // drop the streak from 2 to 0 before the new claim, which then stores 1.
  NextDay(2);
  ASSERT_EQ(Run("tap GamePanel.signInBtn\n"
                "wait 0.5\n"
                "expect SignInPanel.Frame/Days/Day1/Ring active\n"
                "expect SignInPanel.Frame/Days/Day1/Stamp inactive\n"
                "expect SignInPanel.Frame/Days/Day2/Stamp inactive\n"
                "expect SignInPanel.streakTxt 已连续签到 0 天\n"
                "tap SignInPanel.claimBtn\n"
                "frames 2\n"
                "expect SignInPanel.Frame/Days/Day1/Stamp active\n"
                "expect-store SignInStreak 1\n"),
            0)
      << err.str();
}

TEST_F(SignInTest, DaySevenPaysTheBigGiftWithAWish) {
  Start();
  // Yesterday's date with a streak of 6 makes today day 7 without playing six claims. Level 30
  // needs more than the gift's points, so all 88 stay visible in BlessingCnt instead of going into
  // a level-up. The restart lets the game start from these values.
  ASSERT_EQ(Run("store-set SignInDay int " + std::to_string(today - 1) +
                "\nstore-set SignInStreak int 6\n"
                "store-set Level int 30\n"
                "restart\n"
                "wait 1\n"
                "tap ReadyPanel.closeBtn\n"
                "wait 0.5\n"
                "expect GamePanel.wishBtn/New inactive\n"
                "tap GamePanel.signInBtn\n"
                "wait 0.5\n"
                "expect SignInPanel.Frame/Days/Day6/Stamp active\n"
                "expect SignInPanel.Frame/Days/Day7/Ring active\n"
                "tap SignInPanel.claimBtn\n"
                "frames 2\n"
                "expect SignInPanel.Frame/Days/Day7/Stamp active\n"
                "expect-store SignInStreak 7\n"
                "expect-store Wish 1\n"
                "expect-store BlessingCnt 88\n"
                "tap SignInPanel.closeBtn\n"
                "frames 2\n"
                "expect GamePanel.wishBtn/New active\n"),
            0)
      << err.str();
}

// A claim the full disk refused pays nothing and shows nothing paid: the day still waits for a claim.
TEST(SignInFullDisk, AClaimTheStoreRefusedStillWaits) {
  // The body reports its first failure as text, and an empty string means that every step held.
  const std::string report = SmallDisk::Run(8 << 20, [](SmallDisk& disk) -> std::string {
    SmallDiskGame g(disk);
    if (!g.game.Start()) return "start: " + g.game.error();
    if (g.Run(std::string(kToMainScreen) + "tap GamePanel.signInBtn\nwait 0.5\n") != 0) return g.err.str();
    // Flushed while there is still room, so that the claim is what meets the full disk and not
    // writes left from the start-up.
    engine::PlayerPrefs::Flush();
    disk.Fill();
    if (g.Run("tap SignInPanel.claimBtn\nframes 2\n"
              "expect TipsPanel.text " +
              std::string(PlayerStore::kDiskFullTip) +
              "\n"
              "expect SignInPanel.Frame/Days/Day1/Stamp inactive\n"
              "expect SignInPanel.claimTxt 签到领取\n"
              "expect-store SignInStreak (none)\nexpect-store Level 1\n"
              "tap TipsPanel.closeBtn\nframes 2\n") != 0)
      return "while full: " + g.err.str();
    // No celebration of a gift that was not paid.
    if (engine::GameObject* day = engine::Engine::Get().FindRoot("Canvas")->Find("SignInPanel/Frame/Days/Day1");
        !day || day->Find("Celebration"))
      return "a celebration of nothing paid";
    disk.Unfill();
    // The same panel is still open on the same day, so this shows that the refused claim did not
    // use up the day: one more tap pays it, with no restart.
    if (g.Run("tap SignInPanel.claimBtn\nframes 2\nexpect-store SignInStreak 1\nexpect-store Level 2\n") != 0)
      return "with space again: " + g.err.str();
    g.game.Stop();
    return "";
  });
  // Checked before the comparison, or a machine that cannot provide the small disk would count as
  // a failure.
  if (report == SmallDisk::kUnavailable) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

} // namespace
} // namespace headlesstest
