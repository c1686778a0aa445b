// The whole game, driven as a player would: pray taps earn a red bag, its title completes the collection in
// the treasure bag, the exchange turns the collection into a wish and a higher tap reward, and all of it
// is in the store after a restart.
#include "GameFixture.h"

#include "engine/headless/ScriptDriver.h"

namespace headlesstest {
namespace {

using engine::ScriptDriver;

// Every title of the table once: "1,1|2,1|...|30,1".
std::string EveryTitleOnce() {
  std::string text;
  for (int id = 1; id <= 30; ++id) text += (id > 1 ? "|" : "") + std::to_string(id) + ",1";
  return text;
}

// After a (re)start of a player who accepted the privacy notice: log in and put the ready notice away.
constexpr const char* kIntoTheGame = "login confirm\n"
                                     "wait 1\n"
                                     "tap ReadyPanel.closeBtn\n"
                                     "wait 1\n";

std::string Repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\n";
  return s;
}

// Nothing here is looked at: a small frame keeps the long run quick.
class TreasureScenarioTest : public GameTest {
protected:
  void Configure(boot::Options& o) override {
    o.width = 270;
    o.height = 480;
  }
};

TEST_F(TreasureScenarioTest, ExchangeOfACollectedSetGivesAWishAndAHigherTapReward) {
  // A returning player who owns one of every title, with a row of random titles that holds only the first
  // title, so the red bag's title is known whatever the draw.
  const std::string setup = "store-set Privacy text ok\n"
                            "store-set HadTitle text " + EveryTitleOnce() + "\n"
                            "store-set RandomTitles text 福星高照,0\n"
                            "restart\n" + std::string(kIntoTheGame);
  ASSERT_EQ(Run(setup), ScriptDriver::kOk) << err.str();

  // Level 1 needs ten points; a tap is worth one.
  const std::string collect = Repeat("tap GamePanel.goBtn", 10) +
                              "expect-store RedBag 1\n"
                              "tap GamePanel.redBag\n"
                              "wait 1\n"
                              "expect GetBlessNamePanel shown\n"
                              "expect GetBlessNamePanel.nameTxt 福星高照\n"
                              "expect GetBlessNamePanel.lightBg active\n"
                              "expect GetBlessNamePanel.normalBg inactive\n"
                              "tap GetBlessNamePanel.closeBtn\n"
                              "wait 1\n"
                              "expect-store RedBag 0\n"
                              "expect-store HadTitle 1,2" + EveryTitleOnce().substr(3) + "\n"
                              // The one-title row is all lit: the main screen pays its wish.
                              "expect-store Wish 1\n";
  ASSERT_EQ(Run(collect), ScriptDriver::kOk) << err.str() << out.str();

  const std::string exchange = "tap GamePanel.trusureBagBtn\n"
                               "wait 0.5\n"
                               "expect TreasureBagPanel shown\n"
                               "expect TreasureBagPanel.LvTitle 祈福值：1\n" // what a tap gives now
                               "expect TreasureBagPanel.redBagCnt 1\n"
                               "expect TreasureBagPanel.content/0/Button/Count 002/1\n"
                               "expect TreasureBagPanel.content/29/Button/Count 001/1\n"
                               "tap TreasureBagPanel.oneKeyBtn\n"
                               "wait 0.5\n"
                               "expect TipsPanel shown\n"
                               "expect-store HadTitle 1,1\n"
                               "expect-store Wish 2\n"
                               "expect-store ClickReward 2\n"
                               "expect TreasureBagPanel.LvTitle 祈福值：2\n"
                               "expect TreasureBagPanel.redBagCnt 2\n"
                               "expect TreasureBagPanel.content/0/Button/Count 001/1\n"
                               "expect TreasureBagPanel.content/29/Button/Count 000/1\n"
                               "tap TipsPanel.closeBtn\n"
                               // Nothing is complete any more: the shortage tip, nothing changes.
                               "tap TreasureBagPanel.oneKeyBtn\n"
                               "wait 0.5\n"
                               "expect-store HadTitle 1,1\n"
                               "expect-store Wish 2\n"
                               "tap TipsPanel.closeBtn\n"
                               "tap TreasureBagPanel.closeBtn\n"
                               "wait 0.5\n"
                               "expect TreasureBagPanel hidden\n";
  ASSERT_EQ(Run(exchange), ScriptDriver::kOk) << err.str() << out.str();

  // A new run reads it all back. The lit row now asks for the wish in place of the pray button, so the
  // next run starts on a fresh row, as if the wish had been made.
  const std::string again = "store-set RandomTitles text 吉祥如意,0|万事如意,0|心想事成,0|平安喜乐,0\n"
                            "restart\n" + std::string(kIntoTheGame) +
                            "expect-store ClickReward 2\n"
                            // A pray tap is now worth the bag level's two points.
                            "tap GamePanel.goBtn\n"
                            "expect-store BlessingCnt 2\n"
                            "tap GamePanel.trusureBagBtn\n"
                            "wait 0.5\n"
                            "expect TreasureBagPanel.redBagCnt 2\n"
                            "expect TreasureBagPanel.content/0/Button/Count 001/1\n"
                            "expect TreasureBagPanel.content/1/Button/Count 000/1\n";
  ASSERT_EQ(Run(again), ScriptDriver::kOk) << err.str() << out.str();
}

} // namespace
} // namespace headlesstest
