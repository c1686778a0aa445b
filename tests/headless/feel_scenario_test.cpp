// How the game answers the player, through the driver: the rain's result does not give way to the taps that
// were meant for the catch button, a pray tap sounds, points that come in one lump rise over the bar as it
// fills, a wish made is seen going, and the back key and Enter behave as on a phone.
#include "main_fixture.h"

#include "core/GameManager.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "panels/GamePanel.h"
#include "panels/RedBagRainPanel.h"
#include "ui/BasePanel.h"
#include "ui/UIManager.h"

#include <fmt/format.h>

#include <set>

namespace headlesstest {
namespace {

class FeelScenario : public MainGameTest {
protected:
  void SetUp() override {
    MainGameTest::SetUp();
    Boot();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can take a
    // reached main screen for granted.
    ASSERT_EQ(Run(kToMainScreen), 0) << err.str();
  }
  GameManager* Gm() const { return game->run()->game.manager; }
  GamePanel* Main() const { return GamePanel::Existing(&game->run()->game.ui); }
  // The screens the player has open besides the main screen.
  std::vector<std::string> OpenPanels() const {
    std::vector<std::string> open;
    // Null entries and panels not yet entered are passed over, and the main screen is left out by
    // pointer, not by name.
    for (BasePanel* p : game->run()->game.ui.StackContents())
      if (p && p->entered() && p != Main()) open.push_back(p->gameObject()->name);
    return open;
  }
  // The caller notes the size of the record before an action and passes it here: with 5 clips
  // before and 7 now, entries 5 and 6 are returned. Clearing the record in between would make the
  // index meaningless.
  static std::vector<std::string> PlayedSince(std::size_t from) {
    std::vector<std::string> clips;
    const auto& all = engine::AudioDevice::Recorded();
    for (std::size_t i = from; i < all.size(); ++i)
      clips.push_back(all[i].clip);
    return clips;
  }
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

// One spot is tapped in three stretches: around the rain's end, right after the result is closed,
// and half a second later. Only the last may earn points.
TEST_F(FeelScenario, TappingOnPastTheRainsEndNeitherClosesTheResultNorReachesTheMainScreen) {
  auto* rain = dynamic_cast<RedBagRainPanel*>(game->run()->game.ui.PushPanel(UIPanelType::RedBagRainPanel));
  ASSERT_NE(rain, nullptr);
  ASSERT_EQ(Run("wait 0.5\ntap RedBagRainPanel.startBtn\n"), 0) << err.str();
  // The centre is kept as plain coordinates, so that later taps land on the same spot whatever
  // lies there by then, as a player's finger would.
  const engine::Vector2 at = engine::WidgetCenter(rain->getBtn->gameObject());
  const std::string tapCatch = fmt::format("tap-at {} {}\nframes 3\n", at.x, at.y);
  const int points = Gm()->game().progression.CurClickCnt;
  // The player keeps tapping where the catch button is, well past the end of the rain.
  std::string taps = "wait 9\n";
  // Forty taps with three frames after each cover 120 frames, so the result screen is tried at
  // many moments and not just as it appears.
  for (int i = 0; i < 40; ++i)
    taps += tapCatch;
  ASSERT_EQ(Run(taps + "expect RedBagRainPanel shown\nexpect RedBagRainPanel.resultTran active\n"), 0) << err.str();
  EXPECT_EQ(OpenPanels(), std::vector<std::string>{"RedBagRainPanel"});
  EXPECT_EQ(Gm()->game().progression.CurClickCnt, points) << "no tap went through to the pray button below";

  // Closed on purpose, the taps that follow at once still reach nothing below.
  ASSERT_EQ(Run("tap RedBagRainPanel.okBtn\nexpect RedBagRainPanel hidden\n" + tapCatch + tapCatch), 0) << err.str();
  EXPECT_TRUE(OpenPanels().empty());
  EXPECT_EQ(Gm()->game().progression.CurClickCnt, points);
  // A moment later the main screen is the player's again.
  ASSERT_EQ(Run("wait 0.5\n" + tapCatch), 0) << err.str();
  // This also shows that the spot does lie over something that earns points; without it, the
  // unchanged counts above would prove nothing.
  EXPECT_GT(Gm()->game().progression.CurClickCnt, points);
}

TEST_F(FeelScenario, APrayTapSoundsOneOfItsVariants) {
  std::set<std::string> variants;
  // Twelve taps leave room for the sounds to differ. Two distinct names are enough, so the test
  // depends neither on the number of variants nor on their order.
  for (int i = 0; i < 12; ++i) {
    const std::size_t before = engine::AudioDevice::Recorded().size();
    ASSERT_EQ(Run("tap GamePanel.goBtn\n"), 0) << err.str();
    for (const std::string& clip : PlayedSince(before))
      if (clip.rfind("Audio/Sfx/pray_tap_", 0) == 0) variants.insert(clip);
  }
  EXPECT_GE(variants.size(), 2u) << "the taps do not all sound the same";
  // The floating points of quick taps rise from different places.
  std::set<std::pair<float, float>> places;
  // The set merges equal positions, so its size is the number of different places, and inactive
  // children are not counted.
  for (int i = 0; i < Main()->addParent->childCount(); ++i)
    if (engine::GameObject* c = Main()->addParent->GetChild(i); c->activeSelf())
      places.insert({c->rect.anchoredPosition().x, c->rect.anchoredPosition().y});
  EXPECT_GE(places.size(), 3u);
}

TEST_F(FeelScenario, ButtonsThatStartOrCloseSomethingSound) {
  struct Case {
    const char* open;
    const char* tap;
    const char* clip;
  };
  const Case cases[] = {
      {"tap GamePanel.settingBtn\nwait 0.5\n", "tap SettingPanel.Frame/Done\n", "Audio/Sfx/button_click"},
      {"", "tap RedBagRainPanel.startBtn\n", "Audio/Sfx/redbag_open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tap);
    // The rain panel is pushed from code instead of being opened by a tap, which is why its case
    // has an empty open script and only the half-second wait runs.
    if (std::string(c.tap).find("RedBagRainPanel") != std::string::npos)
      game->run()->game.ui.PushPanel(UIPanelType::RedBagRainPanel);
    ASSERT_EQ(Run(std::string(c.open) + "wait 0.5\n"), 0) << err.str();
    // Counted after the screen has opened, so that a sound made by opening it cannot pass for the
    // one expected from the tap.
    const std::size_t before = engine::AudioDevice::Recorded().size();
    ASSERT_EQ(Run(c.tap), 0) << err.str();
    EXPECT_TRUE(Has(PlayedSince(before), c.clip));
  }
}

TEST_F(FeelScenario, PointsInOneLumpRiseOverTheBarAsItFills) {
  ASSERT_EQ(Run("tap GamePanel.goBtn\ntap GamePanel.goBtn\ntap GamePanel.goBtn\n"), 0) << err.str();
  // Both baselines are taken after the three pray taps, so neither their sounds nor their points
  // count towards the lump.
  const std::size_t before = engine::AudioDevice::Recorded().size();
  const long long pointsBefore = Gm()->game().progression.PointsAdded();
  ASSERT_EQ(Run("tap GamePanel.copyJoyBtn\nframes 2\ntap CopyJoyPanel.shareBtn\nframes 2\n"
                "expect GamePanel.Top/Level/LumpText active\nprint GamePanel.Top/Level/LumpText/Label\n"
                "print GamePanel.LvFill\n"),
            0)
      << err.str();
  // Read before the next Run, which starts with fresh output and prints the same fill again once
  // it has settled.
  const float shownAtOnce = std::stof(Printed("GamePanel.LvFill"));
  EXPECT_EQ(Printed("GamePanel.Top/Level/LumpText/Label"),
            fmt::format("+{}", Gm()->game().progression.PointsAdded() - pointsBefore))
      << "the lump shows what it added";
  EXPECT_TRUE(Has(PlayedSince(before), "Audio/Sfx/coin"));
  ASSERT_EQ(Run("wait 1.5\nprint GamePanel.LvFill\nexpect GamePanel.Top/Level/LumpText inactive\n"), 0) << err.str();
  const float settled = std::stof(Printed("GamePanel.LvFill"));
  // The bar should rest at the share of needed points reached, for example 30 of 120 gives 0.25. A
  // need of zero counts as a full bar, which also avoids dividing by zero.
  const float truth = Gm()->game().progression.CurNeedExp ? static_cast<float>(Gm()->game().progression.CurClickCnt) /
                                                                static_cast<float>(Gm()->game().progression.CurNeedExp)
                                                          : 1.0f;
  EXPECT_NEAR(settled, truth, 1e-4);
  EXPECT_LT(shownAtOnce, settled) << "the bar fills over a moment rather than jumping";
}

TEST_F(FeelScenario, TheResetsBonusRisesOnceTheReadyNoticeOverItCloses) {
  // Taken before the reset begins, so the label is compared with everything added from here on, ad
  // and notice included.
  const long long pointsBefore = Gm()->game().progression.PointsAdded();
  // The lump is checked twice: it must stay inactive while the ready notice is shown, and be
  // active two frames after the notice closes. The first check catches a lump that plays out
  // unseen beneath the notice.
  ASSERT_EQ(Run("tap GamePanel.resetBtn\nframes 2\nad complete\ntap ResetPanel.adBtn\nwait 6\n"
                "tap RewardVideo/Close\nframes 3\nexpect ReadyPanel shown\n"
                "expect GamePanel.Top/Level/LumpText inactive\n"
                "tap ReadyPanel.closeBtn\nframes 2\nexpect GamePanel.Top/Level/LumpText active\n"
                "print GamePanel.Top/Level/LumpText/Label\n"),
            0)
      << err.str();
  // Points must really have been added, or a label of +0 would satisfy the comparison below.
  EXPECT_GT(Gm()->game().progression.PointsAdded(), pointsBefore);
  EXPECT_EQ(Printed("GamePanel.Top/Level/LumpText/Label"),
            fmt::format("+{}", Gm()->game().progression.PointsAdded() - pointsBefore));
}

TEST_F(FeelScenario, AWishMadeWithEnterIsSeenGoingIntoTheWishList) {
  // The store is given exactly one wish, so that spending it shows as 1 going to 0. The saved text
  // is the typed one behind a prefix, and the celebration must be up within two frames of Enter.
  ASSERT_EQ(Run("store-set Wish int 1\ntap GamePanel.wishBtn\nframes 2\nexpect WishPanel shown\n"
                "type WishPanel.inputField 岁岁平安\nkey enter\nframes 2\n"
                "expect-store Wish 0\nexpect-store BlessingContents 愿望：岁岁平安\n"
                "expect WishPanel.inputField/Celebration/Text 心愿已收进愿望单\n"),
            0)
      << err.str();
  ASSERT_EQ(Run("wait 2\n"), 0) << err.str();
  EXPECT_EQ(Main()->gameObject()->parent()->Find("WishPanel/Frame/inputField/Celebration"), nullptr) << "it goes away";
}

TEST_F(FeelScenario, TheBackKeyClosesTheTopScreenThenAsksBeforeQuitting) {
  // The back key is pressed three times with different effects: it closes the settings, then
  // raises the question because no other screen is open, then dismisses that question.
  ASSERT_EQ(Run("tap GamePanel.settingBtn\nframes 2\nexpect SettingPanel shown\nkey back\nframes 1\n"
                "expect SettingPanel hidden\nkey back\nwait 0.5\nexpect ChoiceNotice.Frame/okBtn/Text 继续祈福\n"
                "key back\nframes 2\n"),
            0)
      << err.str();
  // The question is a root object of its own, so it is looked up in the engine rather than among
  // the open panels.
  EXPECT_EQ(engine::Engine::Get().FindRoot("ChoiceNotice"), nullptr) << "back on the question keeps playing";
  // The question was dismissed above, so back has to raise it again before its other button can be
  // tapped. Quitting is read as a request held by the engine; the test process itself runs on.
  ASSERT_EQ(Run("key back\nwait 0.5\ntap ChoiceNotice.Frame/otherBtn\nframes 1\n"), 0) << err.str();
  EXPECT_TRUE(engine::Engine::Get().quitRequested());
}

} // namespace
} // namespace headlesstest
