// The offer screens, the rain in its three states and the main screen's offer countdowns, drawn headless over
// the real main screen and compared with committed reference pictures (BLESSING_UPDATE_REFERENCE=1 rewrites
// them; tests/support/ScreenCheck.h). Every frame is also written under <build>/screenshots/offers.
#include "offers_fixture.h"
#include "rain_tables.h"

#include "panels/AdOfferPanel.h"
#include "panels/GamePanel.h"
#include "panels/RedBagAdPanel.h"
#include "panels/RedBagRainPanel.h"

#include "tests/support/ScreenCheck.h"

namespace offerstest {
namespace {

// A rectangle of the frame, in pixels.
struct Area {
  int x = 0, y = 0, w = 0, h = 0; // w 0: the whole frame
};

class LookTest : public OffersTest {
protected:
  // The offer screens over a plain backdrop, so that their pictures follow only their own templates.
  void BootPlain(const std::map<std::string, std::string>& tables = {}) {
    UseAssets(tables, 20261222);
    auto* backdrop = engine::GameObject::Create("Backdrop", canvas);
    backdrop->rect.Fill();
    backdrop->AddComponent<engine::Image>()->SetColor({0.48f, 0.06f, 0.06f, 1});
    MakeScheduler();
    ads->FirstPrayTap(); // as after the run's first pray tap
    Run(1.0);
  }
  // The game as it starts, the ready notice closed, the scheduler on the main screen's widgets.
  void Boot() {
    UseAssets({}, 20261222, /*mainScreen=*/true);
    run->Object("AdEffect")->AddComponent<AdEffect>()->FirstPrayTap();
    front.RunFrames(2);
    if (BasePanel* ready = run->game.ui.FindPanel(UIPanelType::ReadyPanel)) ready->OnExit();
    main = dynamic_cast<GamePanel*>(run->game.ui.FindPanel(UIPanelType::GamePanel));
    ASSERT_NE(main, nullptr);
    ads = gm->game().adEffect;
    ASSERT_NE(ads, nullptr);
    Run(1.0);
  }
  void Tap(engine::Component* c) {
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->gameObject()->activeInHierarchy()) << c->gameObject()->Path();
    front.PointerTap(engine::WidgetCenter(c->gameObject()));
  }

  // Compares the frame (or only an area of it) with the reference picture of that name.
  ::testing::AssertionResult Matches(const std::string& name, Area area = {}) {
    front.RunFrames(1);
    std::vector<screencheck::Region> regions;
    if (area.w > 0) regions.push_back({"area", area.x, area.y, area.w, area.h});
    return screencheck::MatchesReference(front, std::string(BLESSING_SOURCE_DIR) + "/tests/offers/reference", "offers",
                                         name, regions, area.w == 0);
  }

  // The rain opened by its offer, started, tapped, and run out; the result has come in.
  RedBagRainPanel* RainOut(int taps) {
    ads->OpenRedBagAd();
    Run(0.5);
    auto* rain = dynamic_cast<RedBagRainPanel*>(run->game.ui.FindPanel(UIPanelType::RedBagRainPanel));
    if (!rain) return nullptr;
    Tap(rain->startBtn);
    for (int i = 0; i < taps; ++i)
      Tap(rain->getBtn);
    Run(11.0);
    return rain;
  }

  GamePanel* main = nullptr;
};

// The holders of the offers' countdowns, bottom left on the main screen (the rest of the main screen has
// pictures of its own).
constexpr Area kHolders{0, 740, 200, 220};

TEST_F(LookTest, TheOfferScreens) {
  BootPlain();
  ads->OpenBlessAd();
  Run(1.0); // the appearance has played
  EXPECT_TRUE(Matches("bless_offer"));
  Tap(dynamic_cast<AdOfferPanel*>(run->game.ui.FindPanel(UIPanelType::BlessAdPanel))->cancelBtn);

  ads->OpenCatAd();
  Run(1.0);
  EXPECT_TRUE(Matches("cat_offer"));
  Tap(dynamic_cast<AdOfferPanel*>(run->game.ui.FindPanel(UIPanelType::CatAdPanel))->cancelBtn);

  auto* redBagOffer = dynamic_cast<RedBagAdPanel*>(run->game.ui.PushPanel(UIPanelType::RedBagAdPanel));
  ASSERT_NE(redBagOffer, nullptr);
  redBagOffer->Init(nullptr, nullptr);
  Run(1.0);
  EXPECT_TRUE(Matches("redbag_offer"));
}

TEST_F(LookTest, TheOffersOnTheMainScreen) {
  Boot();
  // Both offers declined: they wait as countdown buttons, and the cat glows.
  ads->OpenBlessAd();
  Run(0.5);
  Tap(dynamic_cast<AdOfferPanel*>(run->game.ui.FindPanel(UIPanelType::BlessAdPanel))->cancelBtn);
  ads->OpenCatAd();
  Run(0.5);
  Tap(dynamic_cast<AdOfferPanel*>(run->game.ui.FindPanel(UIPanelType::CatAdPanel))->cancelBtn);
  Run(2.0);
  EXPECT_TRUE(Matches("main_declined", kHolders));

  // The blessing taken from its countdown: the multiplier runs, and a tap floats its larger points.
  Tap(ads->blessCancelCountdown);
  Run(0.5);
  Tap(dynamic_cast<AdOfferPanel*>(run->game.ui.FindPanel(UIPanelType::BlessAdPanel))->adBtn);
  Run(ads::LocalAdNetwork::kVideoSeconds + ads::LocalAdNetwork::kEndCardSeconds + 1.0);
  ASSERT_EQ(ads->offerRules->blessAdRatio, 3);
  Tap(main->goBtn);
  Run(0.1);
  EXPECT_TRUE(Matches("main_blessing_effect", kHolders));
}

TEST_F(LookTest, TheRainInItsThreeStates) {
  BootPlain();
  ads->OpenRedBagAd();
  front.RunFrames(2);
  auto* rain = dynamic_cast<RedBagRainPanel*>(run->game.ui.FindPanel(UIPanelType::RedBagRainPanel));
  ASSERT_NE(rain, nullptr);
  Run(0.5);
  EXPECT_TRUE(Matches("rain_waiting"));
  Tap(rain->startBtn);
  for (int i = 0; i < 12; ++i)
    Tap(rain->getBtn);
  Run(3.0);
  EXPECT_TRUE(Matches("rain_falling"));
  Run(8.0);
  ASSERT_TRUE(rain->resultTran->activeSelf());
  Run(1.0);
  EXPECT_TRUE(Matches("rain_result"));
}

class RainResultLook : public LookTest, public ::testing::WithParamInterface<int> {};

TEST_P(RainResultLook, WithFewAndManyTitles) {
  const int titles = GetParam();
  BootPlain(RainTables(100, 0, FirstTitles(titles)));
  RedBagRainPanel* rain = RainOut(titles == 1 ? 3 : titles * 8);
  ASSERT_NE(rain, nullptr);
  ASSERT_EQ(static_cast<int>(rain->lastResult().size()), titles);
  EXPECT_TRUE(Matches("rain_result_" + std::to_string(titles)));
}

INSTANTIATE_TEST_SUITE_P(Titles, RainResultLook, ::testing::Values(1, 7, 24),
                         [](const auto& c) { return std::to_string(c.param) + "Titles"; });

} // namespace
} // namespace offerstest
