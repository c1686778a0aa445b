#pragma once
// The wish screens on a headless front: the game's own templates and art, a fresh player store, a clock of
// the test's own, tips caught instead of shown, the pictures folder in a temp directory. The main screen is a
// bare stand-in, so that the tests follow these screens and not the main screen's template. The blocked-word
// table is replaced by a small one of the test's own.
#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Application.h"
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
#include "online/HostBridge.h"
#include "panels/CopyJoyPanel.h"
#include "panels/PanelsComponents.h"
#include "panels/WishListPanel.h"
#include "panels/WishPanel.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"
#include "tests/support/FakeServices.h"
#include "tests/support/GameRunFixture.h"
#include "wish_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wishtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stand-in keeps the real screen's four title slots: the row's state (and the wish a lit row pays) is
// the main screen's, and a row with nowhere to show it must not count as lit. It keeps the wish button's
// badge of new wishes too.
inline std::string MainStandIn() {
  std::string slots, paths;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "Slot" + std::to_string(i), sep = i ? "," : "";
    slots += sep + R"({"name": ")" + name + R"(", "children": [{"name": "Name", "components": [{"type": "Text"}]},)" +
             R"( {"name": "Light"}, {"name": "tx_YXYY", "active": false}]})";
    paths += sep + R"("Titles/)" + name + '"';
  }
  return R"({"name": "GamePanel", "rect": {"fill": true},
 "components": [{"type": "GamePanel", "titles": [)" +
         paths + R"(], "wishBtn": "wishBtn"}, {"type": "CanvasGroup", "alpha": 0, "blocksRaycasts": false}],
 "children": [{"name": "bg", "rect": {"fill": true}, "components": [{"type": "Image", "color": "#7a1010ff"}]},
              {"name": "wishBtn", "components": [{"type": "Button"}], "children": [{"name": "New", "active": false}]},
              {"name": "Titles", "children": [)" +
         slots + "]}]}";
}

// Table order matters: a word found in the first pass is taken out before the later words are looked at.
inline const char* kBlockedWords = R"({"info": [
 {"id": 1, "name": "坏人"}, {"id": 2, "name": "傻B"}, {"id": 3, "name": "笨蛋"}, {"id": 4, "name": "讨厌"},
 {"id": 5, "name": "大笨"}]})";

inline std::string MakeTempDir(const char* what) { return gamerun::MakeTempDir("wish", what); }

// Links every entry of `from` into `to` but the names given.
inline void LinkAllBut(const fs::path& from, const fs::path& to, std::initializer_list<const char*> except) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    bool skip = false;
    for (const char* name : except)
      skip = skip || e.path().filename() == name;
    if (!skip) fs::create_symlink(e.path(), to / e.path().filename());
  }
}

// The game's assets with the main screen's template and the blocked-word table replaced.
inline std::string MakeAssets() {
  const fs::path real = BLESSING_ASSETS_DIR;
  const fs::path dir = MakeTempDir("assets");
  LinkAllBut(real, dir, {"UI", "Configs"});
  LinkAllBut(real / "UI", dir / "UI", {"Panels"});
  LinkAllBut(real / "UI" / "Panels", dir / "UI" / "Panels", {"GamePanel.json"});
  std::ofstream(dir / "UI" / "Panels" / "GamePanel.json") << MainStandIn();
  LinkAllBut(real / "Configs", dir / "Configs", {"Json"});
  LinkAllBut(real / "Configs" / "Json", dir / "Configs" / "Json", {"ShieldingConfig.json"});
  std::ofstream(dir / "Configs" / "Json" / "ShieldingConfig.json") << kBlockedWords;
  return dir.string();
}

// 2026-12-22 12:00:00 UTC.
inline const GameManager::TimePoint kStart{std::chrono::seconds(1797940800)};

class WishTest : public ::testing::Test {
protected:
  void SetUp() override {
    gamerun::RegisterScreenComponents();
    run = gamerun::BeginRun();
    ASSERT_TRUE(gamerun::OpenStore("wish", dataDir_));
    assetsDir_ = MakeAssets();
    homeDir_ = MakeTempDir("home");
    engine::Application::SetPersistentDataPath(dataDir_);
    gamerun::UseAssets(assetsDir_);
    engine::AudioDevice::Install(engine::MakeNullAudioDevice());
    engine::Random::Seed(20261222);
    env_.Set("HOME", homeDir_);
    env_.Set("XDG_PICTURES_DIR", homeDir_ + "/Pictures");
    env_.Set("XDG_CONFIG_HOME", homeDir_ + "/.config");
    now = kStart;
    ASSERT_TRUE(front.Init(540, 960));
    canvas = gamerun::MakeCanvas(*run);
    screens_.Use(run->game);
    run->game.services.clock = &clock_;
    hostBridge_ = std::make_unique<HostBridgeService>(run->game);
    run->game.services.host = hostBridge_.get(); // the device's capture and album
    gm = run->Manager();
    front.RunFrames(2);
    // The main screen greets with the ready notice; these screens are looked at without it.
    if (BasePanel* ready = run->game.ui.FindPanel(UIPanelType::ReadyPanel)) ready->OnExit();
    front.RunFrames(1);
  }

  void TearDown() override {
    gamerun::EndRun(front, run, {dataDir_, assetsDir_, homeDir_});
    env_.Restore();
  }

  template <class T> T* Push(UIPanelType type) {
    auto* panel = dynamic_cast<T*>(run->game.ui.PushPanel(type));
    EXPECT_NE(panel, nullptr) << "no panel of type " << static_cast<int>(type);
    front.RunFrames(2);
    return panel;
  }

  // A finger on the widget's centre: whatever is topmost there takes it.
  void Tap(engine::GameObject* widget) { gamerun::TapCentre(front, widget); }
  void Tap(engine::Component* c) {
    ASSERT_NE(c, nullptr);
    Tap(c->gameObject());
  }

  // Keyboard text into the field, as the player types it.
  void Type(engine::InputField* field, const std::string& text) {
    ASSERT_NE(field, nullptr);
    field->ActivateInputField();
    front.TypeText(text);
  }

  // Writes a look at the screen for a person to check (not compared with anything).
  void Shot(const std::string& name) {
    const fs::path dir = fs::path(BLESSING_BUILD_DIR) / "screenshots" / "wishes";
    std::error_code ec;
    fs::create_directories(dir, ec);
    front.Screenshot((dir / (name + ".png")).string());
  }

  static int Stored(const std::string& key) { return PlayerStore::GetIntData(key, 0); }
  static std::string StoredText(const std::string& key) { return PlayerStore::GetStringData(key, "(none)"); }
  static int64_t Unix(GameManager::TimePoint t) { return GameManager::ConvertToUnixOfTime(t); }

  engine::HeadlessFront front;
  engine::GameObject* canvas = nullptr;
  std::unique_ptr<gamerun::TestRun> run;
  std::unique_ptr<HostBridgeService> hostBridge_;
  GameManager* gm = nullptr;
  FixedClock clock_;
  GameManager::TimePoint& now = clock_.now;
  gamerun::CaughtTips screens_;
  std::vector<std::string>& tips = screens_.tips;
  std::string dataDir_, assetsDir_, homeDir_;
  wishpng::ScopedEnv env_;
};

} // namespace wishtest
