// The main screen played through the headless driver, as a player would: from the privacy notice and the
// login to level-ups, red bags, the cat choice and the automatic blessing.
#include "main_fixture.h"

#include <regex>

namespace headlesstest {
namespace {

std::string Repeat(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + "\n";
  return out;
}

TEST_F(MainGameTest, TapsToALevelThenTheRedBagLightsItsTitleInTheRow) {
  Boot();
  ASSERT_EQ(Run(kToMainScreen), 0) << err.str();
  ASSERT_EQ(Run("expect GamePanel.redBag inactive\n" + Repeat("tap GamePanel.goBtn", 9) +
                "expect GamePanel.blessingCnt 9/10\n"
                "expect GamePanel.redBag inactive\n"
                "tap GamePanel.goBtn\n"
                "expect GamePanel.LvCnt 2\n"
                "expect GamePanel.blessingCnt 0/10\n"
                "expect GamePanel.redBag active\n"
                "expect GamePanel.redBag/Text x1\n"
                "expect-store RedBag 1\n"
                "expect-store Level 2\n"
                "wait 1\n"
                "tap GamePanel.redBag\n"
                "expect GetBlessNamePanel shown\n"
                "expect-store RedBag 0\n"
                "expect GamePanel.redBag inactive\n"
                "print GetBlessNamePanel.nameTxt\n"),
            0)
      << err.str();
  const std::string title = Printed("GetBlessNamePanel.nameTxt");
  ASSERT_EQ(Run("wait 1\ntap GetBlessNamePanel.closeBtn\nframes 2\nexpect GetBlessNamePanel hidden\n"), 0) << err.str();

  // The first red bag of a fresh row is a title of the row: its slot is lit, the others not.
  int lit = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string slot = "GamePanel.Top/Titles/Slot" + std::to_string(i);
    ASSERT_EQ(Run("print " + slot + "/Name\nprint " + slot + "/tx_YXYY\n"), 0) << err.str();
    const bool isLit = Printed(slot + "/tx_YXYY") == "active";
    lit += isLit;
    EXPECT_EQ(isLit, Printed(slot + "/Name") == title) << slot << " " << title;
  }
  EXPECT_EQ(lit, 1);
  ASSERT_EQ(Run("store RandomTitles\n"), 0);
  EXPECT_NE(Printed("RandomTitles").find(title + ",1"), std::string::npos) << out.str();
}

TEST_F(MainGameTest, ACatUnlockedByAVideoDressesTheScreenAndNoFillUnlocksNothing) {
  Boot();
  ASSERT_EQ(Run(kToMainScreen), 0) << err.str();
  ASSERT_EQ(Run("expect GamePanel.cat/Cat1 active\n"
                "tap GamePanel.blessingBtn\n"
                "frames 2\n"
                "expect BlessingPanel shown\n"
                "ad complete\n"
                "tap BlessingPanel.content/1/Lock/Button\n"
                "wait 6\n" // the video
                "wait 4\n" // its end card
                "expect-store UnlcokCats 2\n"
                "expect BlessingPanel.content/1/Lock inactive\n"),
            0)
      << err.str();
  // A video the network cannot fill: the player is told, nothing is unlocked.
  ASSERT_EQ(Run("ad nofill\n"
                "tap BlessingPanel.rightPageBtn\n"
                "frames 2\n"
                "tap BlessingPanel.content/2/Lock/Button\n"
                "wait 2\n"
                "expect TipsPanel shown\n"
                "expect-store UnlcokCats 2\n"
                "expect BlessingPanel.content/2/Lock active\n"
                "tap TipsPanel.closeBtn\n"
                "frames 2\n"),
            0)
      << err.str();
  // The unlocked cat is chosen and dresses the main screen, also in the next run.
  ASSERT_EQ(Run("tap BlessingPanel.leftPageBtn\n"
                "frames 2\n"
                "tap BlessingPanel.content/1/Icon\n"
                "tap BlessingPanel.okBtn\n"
                "frames 2\n"
                "expect BlessingPanel hidden\n"
                "expect-store UsingCatId 2\n"
                "expect GamePanel.cat/Cat2 active\n"
                "restart\n"
                "frames 3\n"
                "expect GamePanel.cat/Cat2 active\n"),
            0)
      << err.str();
}

// The row is all lit when the player pays for a reset: the reset's fresh row is the one played on, and the
// pray button prays instead of leading to the wish screen, which would draw yet another row.
TEST_F(MainGameTest, APaidResetOfALitRowGivesThePrayButtonBackAndKeepsTheNewRow) {
  Boot();
  ASSERT_EQ(Run(kToMainScreen), 0) << err.str();
  ASSERT_EQ(Run("store-set RandomTitles text 福星高照,1|吉祥如意,1|万事如意,1|心想事成,1\n"
                "restart\n"
                "wait 3\n"
                "tap ReadyPanel.closeBtn\n"
                "frames 2\n"
                "expect GamePanel.wishTwin active\n"
                "expect-store Wish 1\n"
                "tap GamePanel.resetBtn\n"
                "frames 2\n"
                "ad complete\n"
                "tap ResetPanel.adBtn\n"
                "wait 6\n"
                "tap RewardVideo/Close\n"
                "frames 2\n"
                "tap ReadyPanel.closeBtn\n"
                "frames 2\n"
                "expect GamePanel.wishTwin inactive\n"
                "expect GamePanel.wishTwinBlock inactive\n"
                "store RandomTitles\n"
                "store BlessingCnt\n"),
            0)
      << err.str();
  const std::string row = Printed("RandomTitles");
  EXPECT_EQ(row.find(",1"), std::string::npos) << row;
  const int points = std::stoi(Printed("BlessingCnt"));
  const std::string kept = "expect-store RandomTitles " + row + "\n";
  ASSERT_EQ(Run("tap GamePanel.goBtn\nframes 2\nexpect WishPanel none\nexpect-store Wish 1\n" + kept +
                "expect-store BlessingCnt " + std::to_string(points + 1) + "\n"),
            0)
      << err.str();
}

TEST_F(MainGameTest, TheAutomaticBlessingTapsByItselfForItsSeconds) {
  // Three seconds of automatic blessing at the shipped rate, so the whole of it plays within the test.
  const std::string consts = std::regex_replace(ReadTable("ConstConfig"), std::regex(R"(\{"id": 1, "value": \d+)"),
                                                R"({"id": 1, "value": 3)");
  ASSERT_NE(consts, ReadTable("ConstConfig"));
  Boot(AssetsWithTable("ConstConfig", consts));
  ASSERT_EQ(Run(kToMainScreen), 0) << err.str();
  ASSERT_EQ(Run("expect GamePanel.hotPotBtn inactive\n"
                "tap GamePanel.blessingBagBtn\n"
                "frames 2\n"
                "expect BlessingBagPanel shown\n"
                "ad complete\n"
                "tap BlessingBagPanel.adBtn\n"
                "wait 6\n" // the video has paid out a second ago; its end card is up
                "expect GamePanel.hotPotBtn inactive\n"
                "store BlessingCnt\n"
                "wait 3.5\n" // the end card has closed: the blessing's seconds start in front of the player
                "expect GamePanel.hotPotBtn active\n"
                "store BlessingCnt\n"),
            0)
      << err.str();
  EXPECT_NE(out.str().find("BlessingCnt = (none)\n"), std::string::npos) << "no tap under the end card";
  const int early = std::stoi(Printed("BlessingCnt"));
  EXPECT_GT(early, 0) << "it taps by itself";
  EXPECT_LT(early, 10);
  ASSERT_EQ(Run("wait 3\nexpect BlessingBagPanel hidden\nexpect GamePanel.hotPotBtn inactive\n"
                "store Level\nstore BlessingCnt\n"),
            0)
      << err.str();
  // Three seconds at five a second: 15 taps, one level of 10 on the way.
  EXPECT_EQ(Printed("Level"), "2");
  EXPECT_EQ(Printed("BlessingCnt"), "5");
  ASSERT_EQ(Run("wait 2\nexpect-store BlessingCnt 5\n"), 0) << "no taps once it ended: " << err.str();
}

} // namespace
} // namespace headlesstest
