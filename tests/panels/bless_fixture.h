#pragma once
// The blessing screens and the treasure bag on a headless front: the game's own templates and art, a fresh
// player store, the local ad network, tips caught instead of shown. The main screen is a small stand-in with
// just what these screens touch (the cat pictures, the automatic blessing, the title row), so that the tests
// follow these screens and not the main screen's own template.
#include "ads/AdServices.h"
#include "ads/LocalAdNetwork.h"
#include "ads/RewardAds.h"
#include "ads/UnionAdsService.h"
#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"
#include "engine/headless/HeadlessFront.h"
#include "panels/BlessingPanels.h"
#include "panels/GamePanel.h"
#include "panels/PanelsComponents.h"
#include "ui/BasePanel.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"
#include "tests/support/GameRunFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace blesstest {

namespace fs = std::filesystem;

// The main screen's stand-in: the cat pictures, the automatic blessing's countdown and indicator, and a row
// of four title slots.
inline const char* kMainStandIn = R"({
 "name": "GamePanel", "rect": {"fill": true},
 "components": [{"type": "GamePanel", "bg": "bg", "titleImg": "titleImg", "countDown": "countDown",
                 "hotPotBtn": "hotPot", "titles": ["Titles/0", "Titles/1", "Titles/2", "Titles/3"]},
                {"type": "CanvasGroup", "alpha": 0, "blocksRaycasts": false}],
 "children": [
  {"name": "bg", "rect": {"fill": true}, "components": [{"type": "Image", "color": "#7a1010ff"}]},
  {"name": "titleImg", "components": [{"type": "Image"}]},
  {"name": "countDown", "components": [{"type": "Countdown", "CountdownFrom": 1,
     "floors": [{"interval": 0.2, "onFloor": [{"target": "..", "method": "GamePanel.OnClickGo"}]}],
     "onComplete": [{"target": "../hotPot", "method": "ObjectSwitch.Hide"}]}]},
  {"name": "hotPot", "active": false, "components": [{"type": "ObjectSwitch"}]},
  {"name": "Titles", "children": [
   {"name": "0", "children": [{"name": "Name", "components": [{"type": "Text"}]}, {"name": "Light"}, {"name": "tx_YXYY"}]},
   {"name": "1", "children": [{"name": "Name", "components": [{"type": "Text"}]}, {"name": "Light"}, {"name": "tx_YXYY"}]},
   {"name": "2", "children": [{"name": "Name", "components": [{"type": "Text"}]}, {"name": "Light"}, {"name": "tx_YXYY"}]},
   {"name": "3", "children": [{"name": "Name", "components": [{"type": "Text"}]}, {"name": "Light"}, {"name": "tx_YXYY"}]}
  ]}
 ]})";

inline std::string MakeTempDir(const char* what) { return gamerun::MakeTempDir("bless", what); }

// The game's assets, linked entry by entry, with the main screen's template replaced by the stand-in.
inline std::string MakeAssets() {
  const fs::path real = BLESSING_ASSETS_DIR;
  const fs::path dir = MakeTempDir("assets");
  for (const auto& e : fs::directory_iterator(real))
    if (e.path().filename() != "UI") fs::create_directory_symlink(e.path(), dir / e.path().filename());
  fs::create_directories(dir / "UI");
  for (const auto& e : fs::directory_iterator(real / "UI"))
    if (e.path().filename() != "Panels") fs::create_symlink(e.path(), dir / "UI" / e.path().filename());
  fs::create_directories(dir / "UI" / "Panels");
  for (const auto& e : fs::directory_iterator(real / "UI" / "Panels"))
    if (e.path().filename() != "GamePanel.json") fs::create_symlink(e.path(), dir / "UI" / "Panels" / e.path().filename());
  std::ofstream(dir / "UI" / "Panels" / "GamePanel.json") << kMainStandIn;
  return dir.string();
}

class PanelsTest : public ::testing::Test {
protected:
  void SetUp() override {
    gamerun::RegisterScreenComponents();
    run = gamerun::BeginRun();
    run->UseAds();
    ASSERT_TRUE(gamerun::OpenStore("bless", dataDir_));
    assetsDir_ = MakeAssets();
    gamerun::UseAssets(assetsDir_);
    engine::AudioDevice::Install(engine::MakeNullAudioDevice());
    engine::Random::Seed(20261222);
    ASSERT_TRUE(front.Init(540, 960));
    canvas = gamerun::MakeCanvas(*run);
    // Caught, and the tip panel closed at once, as a tip the player has read.
    screens_.closeTips = true;
    screens_.Use(run->game);
  }

  void TearDown() override { gamerun::EndRun(front, run, {dataDir_, assetsDir_}); }

  // The game starts: the manager reads the store and pushes the main screen; the first video loads. The
  // ready notice that the main screen opens is closed, as the player does first.
  GameManager* Boot() {
    gm = run->Manager();
    front.RunSeconds(1.0);
    if (BasePanel* ready = run->game.ui.FindPanel(UIPanelType::ReadyPanel)) ready->OnExit();
    front.RunFrames(1);
    return gm;
  }

  template <class T>
  T* Push(UIPanelType type) {
    auto* panel = dynamic_cast<T*>(run->game.ui.PushPanel(type));
    EXPECT_NE(panel, nullptr) << "panel " << static_cast<int>(type) << " was not opened";
    front.RunFrames(2);
    return panel;
  }

  template <class T> T* Main() const { return dynamic_cast<T*>(run->game.ui.FindPanel(UIPanelType::GamePanel)); }

  // A finger on the widget's centre: whatever is topmost there takes it.
  void Tap(engine::GameObject* widget) { gamerun::TapCentre(front, widget); }
  void Tap(engine::Component* c) {
    ASSERT_NE(c, nullptr);
    Tap(c->gameObject());
  }

  // Entered and not exited since: drawn and taking touches.
  static bool IsOpen(const BasePanel* panel) {
    const engine::CanvasGroup* g = panel ? panel->GetCanvasGroup() : nullptr;
    return g && g->alpha() > 0.99f && g->blocksRaycasts();
  }

  static bool Shown(engine::GameObject* root, const char* path) {
    engine::GameObject* o = root ? root->Find(path) : nullptr;
    return o && o->activeInHierarchy();
  }
  static std::string TextOf(engine::GameObject* root, const char* path) { return gamerun::TextAt(root, path); }

  // Game time without drawing each frame: a playing video redraws every frame, and nothing here looks at it.
  static void RunUndrawn(double seconds) {
    const auto frames = std::lround(seconds / engine::HeadlessFront::kFrameTime);
    for (int i = 0; i < frames; ++i) engine::Engine::Get().Frame(engine::HeadlessFront::kFrameTime);
  }
  static void WatchVideoToTheEnd(engine::HeadlessFront&) { RunUndrawn(ads::LocalAdNetwork::kVideoSeconds + 0.5); }
  // The end card closes itself; the next video loads.
  static void CloseEndCard(engine::HeadlessFront& f) {
    RunUndrawn(ads::LocalAdNetwork::kEndCardSeconds + 1.0);
    f.RunFrames(1);
  }

  engine::HeadlessFront front;
  engine::GameObject* canvas = nullptr;
  std::unique_ptr<gamerun::TestRun> run;
  GameManager* gm = nullptr;
  gamerun::CaughtTips screens_;
  std::vector<std::string>& tips = screens_.tips;
  std::string dataDir_, assetsDir_;
};

} // namespace blesstest
