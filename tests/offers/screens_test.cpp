// The offer screens over the local ad network: the order of the watch button's steps, declining, reopening,
// a video that is not ready, and the offers taken end to end through the scheduler.
#include "offers_fixture.h"

#include "ads/RewardAds.h"
#include "ads/UnionAds.h"
#include "panels/AdOfferPanel.h"
#include "panels/RedBagAdPanel.h"

namespace offerstest {
namespace {

// Half a second longer than the local network's video, so one Run of this length carries a test
// past the end of the video and any reward it pays.
constexpr double kVideo = ads::LocalAdNetwork::kVideoSeconds + 0.5;

class ScreensTest : public OffersTest {
protected:
  // Answers null when the panel pushed is not a P, so tests check the pointer before using it. The
  // short run gives the screen a few frames before it is filled or tapped.
  template <class P>
  P* Open(UIPanelType type) {
    auto* panel = dynamic_cast<P*>(run->game.ui.PushPanel(type));
    Run(0.1);
    return panel;
  }
  // The tap goes to the button's place on the screen instead of calling its handler, so a hidden
  // button fails here. A failed ASSERT leaves only this helper; the test itself goes on.
  void Tap(engine::Component* c) {
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->gameObject()->activeInHierarchy()) << c->gameObject()->Path();
    front.PointerTap(engine::WidgetCenter(c->gameObject()));
  }
  // Passing false is how a test reaches the path where the video is not ready: the 0.1 s that Open
  // runs is too short for the first one to load.
  void StartGame(bool waitForVideo = true) {
    UseAssets({});
    if (waitForVideo) Run(1.0); // the providers start and the first video loads
  }
};

TEST_F(ScreensTest, WatchingRunsTheClickActionThenAsksForTheVideoThenHandsOverTheReward) {
  StartGame(/*waitForVideo=*/false); // no video loaded yet
  auto* p = Open<AdOfferPanel>(UIPanelType::BlessAdPanel);
  ASSERT_NE(p, nullptr);
  int rewards = 0;
  // Starts false, so the check below fails both when the click action comes too late and when it
  // never runs.
  bool clickSawNothingYet = false;
  p->Init(
      {"3", "30", ""}, [&] { clickSawNothingYet = tips.empty() && !run->ads->unionAds.rewardPending(); },
      [&] { ++rewards; }, nullptr);
  EXPECT_EQ(p->content->text(), "3");
  EXPECT_EQ(p->timeTxt->text(), "30");
  Tap(p->adBtn);
  EXPECT_TRUE(clickSawNothingYet) << "the click action runs first, before the video is asked for";
  EXPECT_EQ(tips, std::vector<std::string>{"广告还没准备好"});
  EXPECT_FALSE(p->visible()) << "the screen closes whether or not a video could be shown";
  Run(kVideo);
  EXPECT_EQ(rewards, 0) << "no video, no reward";
  ASSERT_TRUE(run->ads->unionAds.rewardPending()) << "the reward went with the request all the same";
  // Plays the part of a video that finishes later: the reward still pending is paid, once.
  run->ads->unionAds.OnRewarAdFinish.Invoke(true);
  EXPECT_EQ(rewards, 1);
}

TEST_F(ScreensTest, DecliningRunsTheCancelActionAfterTheScreenHasClosed) {
  StartGame();
  auto* p = Open<AdOfferPanel>(UIPanelType::CatAdPanel);
  ASSERT_NE(p, nullptr);
  bool closedFirst = false;
  p->Init({.content = "150"}, nullptr, nullptr, [&] { closedFirst = !p->visible(); });
  Tap(p->cancelBtn);
  EXPECT_TRUE(closedFirst);
  EXPECT_TRUE(tips.empty());
  EXPECT_EQ(engine::Engine::Get().FindRoot(ads::kAdOverlayName), nullptr) << "declining shows no video";

  // The back key declines as the button does.
  p = Open<AdOfferPanel>(UIPanelType::CatAdPanel);
  bool declined = false;
  p->Init({.content = "150"}, nullptr, nullptr, [&] { declined = !p->visible(); });
  p->OnBackKey();
  EXPECT_TRUE(declined);
}

TEST_F(ScreensTest, OpeningTheCatOfferTwiceKeepsOnlyTheSecondOpening) {
  StartGame();
  // Records the actions in the order they run; comparing the whole list also proves that no other
  // action ran.
  std::vector<std::string> ran;
  auto* p = Open<AdOfferPanel>(UIPanelType::CatAdPanel);
  ASSERT_NE(p, nullptr);
  p->Init(
      {.content = "120"}, [&] { ran.emplace_back("click1"); }, [&] { ran.emplace_back("reward1"); },
      [&] { ran.emplace_back("cancel1"); });
  // Opened again without closing the first, so the second Init has to replace all three actions of
  // the first.
  p = Open<AdOfferPanel>(UIPanelType::CatAdPanel);
  p->Init(
      {.content = "180"}, [&] { ran.emplace_back("click2"); }, [&] { ran.emplace_back("reward2"); },
      [&] { ran.emplace_back("cancel2"); });
  EXPECT_EQ(p->content->text(), "180");
  Tap(p->adBtn);
  Run(kVideo);
  EXPECT_EQ(ran, (std::vector<std::string>{"click2", "reward2"}));
}

TEST_F(ScreensTest, TheRedBagScreenTakesTheOfferWithoutAVideo) {
  StartGame();
  auto* p = Open<RedBagAdPanel>(UIPanelType::RedBagAdPanel);
  ASSERT_NE(p, nullptr);
  std::vector<std::string> ran;
  // The action notes whether the screen is still up when it runs: here the reward comes before
  // closing, whereas the cancel action of the offer screens comes after it.
  p->Init([&] { ran.emplace_back(p->visible() ? "reward while shown" : "reward after closing"); },
          [&] { ran.emplace_back("cancel"); });
  Tap(p->adBtn);
  EXPECT_EQ(ran, std::vector<std::string>{"reward while shown"});
  EXPECT_FALSE(p->visible());
  EXPECT_EQ(engine::Engine::Get().FindRoot(ads::kAdOverlayName), nullptr);
  p = Open<RedBagAdPanel>(UIPanelType::RedBagAdPanel);
  p->Init(nullptr, nullptr); // none given: nothing to run
  Tap(p->cancelBtn);
  EXPECT_FALSE(p->visible());
}

TEST_F(ScreensTest, TheBlessingOfferTakenThroughItsScreenMultipliesTapsForItsTime) {
  StartGame();
  MakeScheduler();
  // Opens the offer outright, with no roll and no first pray tap needed.
  ads->OpenBlessAd();
  Run(0.1);
  auto* p = dynamic_cast<AdOfferPanel*>(run->game.ui.GetPanel(UIPanelType::BlessAdPanel));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->visible());
  EXPECT_EQ(p->content->text(), "3");
  EXPECT_EQ(p->timeTxt->text(), "30");
  Tap(p->adBtn);
  EXPECT_TRUE(ads->isBlessAdPlaying);
  EXPECT_EQ(ads->offerRules->blessAdRatio, 1) << "nothing before the video has paid out";
  Run(kVideo);
  EXPECT_EQ(ads->offerRules->blessAdRatio, 3);
  EXPECT_FALSE(ads->isBlessAdPlaying);
  EXPECT_TRUE(AdEffect::IsShown(bless));
  EXPECT_TRUE(catEffect->activeSelf());
  // The reward came about half a second before the last run ended, so some 29.5 s of the 30 s
  // effect are left and this run passes its end.
  Run(30);
  EXPECT_EQ(ads->offerRules->blessAdRatio, 1);
  EXPECT_FALSE(catEffect->activeSelf());
}

TEST_F(ScreensTest, AVideoThatIsNotReadyLeavesTheOfferWatching) {
  StartGame(/*waitForVideo=*/false);
  MakeScheduler();
  ads->OpenCatAd();
  Run(0.1);
  auto* p = dynamic_cast<AdOfferPanel*>(run->game.ui.GetPanel(UIPanelType::CatAdPanel));
  ASSERT_NE(p, nullptr);
  Tap(p->adBtn);
  EXPECT_EQ(tips, std::vector<std::string>{"广告还没准备好"});
  Run(kVideo);
  // The click action has already set the flag and dropped the chance to 0. Only a reward would
  // clear the flag and start the cool-down, and only declining would show the cancel countdown, so
  // none of these follows.
  EXPECT_TRUE(ads->isCatAdPlaying);
  EXPECT_FLOAT_EQ(ads->clickCatRatio, 0);
  EXPECT_FALSE(ads->Of(AdEffect::OfferType::Cat).cd);
  EXPECT_FALSE(AdEffect::IsShown(catCancel));
  EXPECT_EQ(gm->game().progression.CurLevel, 1) << "no points";
}

} // namespace
} // namespace offerstest
