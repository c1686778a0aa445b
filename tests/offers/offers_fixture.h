#pragma once
// The ad offers on a headless front: the game's own assets with some tables replaced, a fresh player store,
// the local ad network, a game manager without a main screen, and the scheduler with five countdown
// holders and a cat effect of the test's own.
#include "ads/AdEffect.h"
#include "ads/AdServices.h"
#include "ads/LocalAdNetwork.h"
#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Audio.h"
#include "engine/Countdown.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Time.h"
#include "engine/Widgets.h"
#include "engine/headless/HeadlessFront.h"
#include "fx/FxComponents.h"
#include "panels/OfferPanels.h"
#include "panels/PanelsComponents.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"

#include "assets_mirror.h"
#include "tests/support/GameRunFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace offerstest {

class OffersTest : public ::testing::Test {
protected:
  void SetUp() override {
    gamerun::RegisterGameComponents();
    run = gamerun::BeginRun();
    ASSERT_TRUE(gamerun::OpenStore("offers", dataDir_));
    engine::AudioDevice::Install(engine::MakeNullAudioDevice());
    run->UseAds();
    ASSERT_TRUE(front.Init(540, 960));
  }

  void TearDown() override { gamerun::EndRun(front, run, {dataDir_, assetsDir_}); }

  // The tables (paths under the assets folder) the test replaces; then the canvas and the game manager,
  // whose start-up pushes no main screen here (unless mainScreen is set).
  void UseAssets(const std::map<std::string, std::string>& replaced, uint64_t seed = 7, bool mainScreen = false) {
    assetsDir_ = AssetsWith(replaced);
    gamerun::UseAssets(assetsDir_);
    engine::Random::Seed(seed);
    canvas = gamerun::MakeCanvas(*run);
    screens_.mainScreen = mainScreen;
    screens_.Use(run->game);
    gm = run->Manager();
    ASSERT_TRUE(run->game.startError.empty()) << run->game.startError;
  }

  // The scheduler with holders of its own: each countdown is the child "Time" of a holder; the holders of
  // the cancel countdowns are buttons.
  AdEffect* MakeScheduler() {
    auto* object = run->Object("AdEffect");
    ads = object->AddComponent<AdEffect>();
    auto* main = engine::GameObject::Create("Main", canvas);
    main->rect.Fill();
    auto holder = [&](const char* name, bool button, float y) {
      auto* h = engine::GameObject::Create(name, main);
      h->rect.SetAnchoredPosition({0, y});
      h->rect.SetSizeDelta({200, 100});
      h->AddComponent<engine::Image>();
      if (button) h->AddComponent<engine::Button>();
      auto* t = engine::GameObject::Create("Time", h);
      t->AddComponent<engine::Text>();
      return t->AddComponent<engine::Countdown>();
    };
    bless = holder("BlessEffect", false, -600);
    redBag = holder("RedBagEffect", false, -450);
    blessCancel = holder("BlessCancel", true, -300);
    catCancel = holder("CatCancel", true, -150);
    redBagCancel = holder("RedBagCancel", true, 0);
    catEffect = engine::GameObject::Create("CatEffect", main);
    ads->Init(bless, redBag, blessCancel, catCancel, redBagCancel, catEffect);
    catEffect->SetActive(false); // as the main screen does right after
    return ads;
  }

  // The game's screens with the tips caught; the main screen (and the ready notice it opens) only when asked.
  struct TestScreens final : gamerun::CaughtTips {
    bool mainScreen = false;
    BasePanel* PushPanel(UIPanelType type) override {
      if (!mainScreen && (type == UIPanelType::GamePanel || type == UIPanelType::ReadyPanel)) return nullptr;
      return CaughtTips::PushPanel(type);
    }
  };

  // Catches what the scheduler opens instead of showing screens.
  struct Catcher final : AdEffect::Screens {
    OffersTest& t;
    explicit Catcher(OffersTest& test) : t(test) {}
    void OpenBlessAd(UIManager&, const std::string& txt, const std::string& count, AdEffect::OfferActions a) override {
      t.blessOpened.push_back(txt + "/" + count);
      t.last = std::move(a);
    }
    void OpenCatAd(UIManager&, const std::string& txt, AdEffect::OfferActions a) override {
      t.catOpened.push_back(std::stoi(txt));
      t.last = std::move(a);
    }
    void OpenRedBagRain(UIManager&) override { ++t.rainsOpened; }
    void RefreshMainScreen(UIManager& ui) override {
      ++t.mainScreenRefreshed;
      if (real) real->RefreshMainScreen(ui);
    }
    AdEffect::Screens* real = nullptr; // the game's, which still redraws the main screen
  };
  void CatchOffers() {
    if (run->ads->offerScreens != &catcher_) catcher_.real = run->ads->offerScreens;
    run->ads->offerScreens = &catcher_;
  }

  // Game time without drawing (a video's overlay would be redrawn every frame); a screenshot draws.
  static void Run(double seconds) {
    const auto frames = std::lround(seconds * 60);
    for (int i = 0; i < frames; ++i) engine::Engine::Get().Frame(1.0f / 60);
  }
  static void Press(engine::Countdown* held) {
    AdEffect::Holder(held)->GetComponent<engine::Button>()->onClick.Invoke();
  }

  engine::HeadlessFront front;
  engine::GameObject* canvas = nullptr;
  std::unique_ptr<gamerun::TestRun> run;
  GameManager* gm = nullptr;
  AdEffect* ads = nullptr;
  engine::Countdown *bless = nullptr, *redBag = nullptr, *blessCancel = nullptr, *catCancel = nullptr,
                    *redBagCancel = nullptr;
  engine::GameObject* catEffect = nullptr;
  std::vector<std::string> blessOpened;
  std::vector<int> catOpened;
  int rainsOpened = 0;
  int mainScreenRefreshed = 0;
  AdEffect::OfferActions last;
  TestScreens screens_;
  std::vector<std::string>& tips = screens_.tips;
  std::string dataDir_, assetsDir_;
  Catcher catcher_{*this};
};

} // namespace offerstest
