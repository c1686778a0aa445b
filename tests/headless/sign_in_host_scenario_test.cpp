// The sign-in of one host account on two devices against one service: the day is claimed and paid once.
#include "host_fixture.h"

namespace hostscenario {
namespace {

constexpr const char* kClaim = "tap GamePanel.signInBtn\nwait 0.5\ntap SignInPanel.claimBtn\ncloud wait\nframes 2\n";

TEST_F(HostScenarioTest, TwoDevicesOfOnePlayerClaimOneDayOnce) {
  Play("phone", "ann");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  ASSERT_EQ(Run(std::string("expect GamePanel.signInBtn/New active\n") + kClaim +
                "expect SignInPanel.claimTxt 今日已签到\n"
                "expect-store SignInStreak 1\n"
                "expect-store Level 2\n"
                "tap SignInPanel.closeBtn\nwait 0.5\n"
                "host hide\ncloud wait\n"),
            0)
      << err.str();

  Play("tablet", "ann"); // a new device: its own store knows nothing of the claim
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  const std::string level = Store("Level"), points = Store("BlessingCnt");
  // The first device's progress came from the cloud, and the game says so first.
  ASSERT_EQ(Run("expect TipsPanel shown\ntap TipsPanel.closeBtn\nwait 0.5\n"), 0) << err.str();
  // The claim of the other device is known before this one tries: no badge, and the week says so.
  ASSERT_EQ(Run("expect GamePanel.signInBtn/New inactive\n"
                "expect-store SignInStreak 1\n"
                "tap GamePanel.signInBtn\nwait 0.5\n"
                "expect SignInPanel.claimTxt 今日已签到\n"
                "tap SignInPanel.claimBtn\nframes 2\n"
                "expect TipsPanel.text 今天已经签到过了，明天再来吧\n"
                "tap TipsPanel.closeBtn\nwait 0.5\n"
                "tap SignInPanel.closeBtn\nwait 0.5\n"),
            0)
      << err.str() << out.str();
  EXPECT_EQ(Store("Level"), level);
  EXPECT_EQ(Store("BlessingCnt"), points);
}

} // namespace
} // namespace hostscenario
