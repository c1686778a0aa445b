#pragma once
// What every fixture that runs the game's own screens on a headless front does around a test: the component
// types registered once a program, the engine and the screens cleared, a fresh run whose game has the game's
// screens alone, a fresh player store in a temp directory, the assets and tables read from a given folder,
// and all of it undone after.
#include "ads/AdServices.h"
#include "ads/LocalAdNetwork.h"
#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"
#include "engine/headless/HeadlessFront.h"
#include "fx/FxComponents.h"
#include "panels/ChoiceNotice.h"
#include "panels/OfferPanels.h"
#include "panels/PanelScreens.h"
#include "panels/PanelsComponents.h"
#include "tests/support/TestGame.h"
#include "ui/BasePanel.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace gamerun {

// The engine's, the widgets', the feedback's, the screens' and the panels' types; with the effects too when
// the whole game's set is asked for.
inline void RegisterComponentTypes(bool wholeGame) {
  engine::RegisterWidgetComponents();
  engine::RegisterFeedbackComponents();
  RegisterUIComponents();
  if (wholeGame) RegisterFxComponents();
  RegisterPanelComponents();
}
// Once a program each: the screens' set, and the whole game's.
inline void RegisterScreenComponents() {
  [[maybe_unused]] static const bool once = (RegisterComponentTypes(false), true);
}
inline void RegisterGameComponents() {
  [[maybe_unused]] static const bool once = (RegisterComponentTypes(true), true);
}

// A new directory /tmp/<prefix>-<what>-XXXXXX; empty when it cannot be made.
inline std::string MakeTempDir(const std::string& prefix, const char* what) {
  std::string tmpl = "/tmp/" + prefix + "-" + what + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

// No objects and no screens left from before.
inline void ClearGame() { engine::Engine::Reset(); }

// The run a fixture plays, as the boot makes one: its game, with the game's screens handed over; the objects
// made for the run are made with the game as their context.
struct TestRun : TestGame {
  PanelScreens screens;
  std::unique_ptr<AdLayer> ads;
  OfferScreens offerScreens;
  TestRun() {
    screens.ui = &game.ui;
    game.services.screens = &screens;
    InstallKeyRouting(game);
  }
  ~TestRun() { RemoveKeyRouting(); }
  // The game's rewarded-video providers for the run, over a fresh local network (the manager's creation
  // starts them).
  void UseAds() {
    ads = std::make_unique<AdLayer>(game);
    ads->offerScreens = &offerScreens;
    game.services.ads = ads.get();
  }
};

// The game's screens with the tips caught instead of shown; with closeTips each tip closes at once, as a
// tip the player has read. Use hands them to the run's game in place of the game's.
struct CaughtTips : PanelScreens {
  std::vector<std::string> tips;
  bool closeTips = false;
  void ShowTipsText(BasePanel* panel, const std::string& content) override {
    tips.push_back(content);
    if (closeTips && panel) panel->OnExit();
  }
  void Use(Game& game) {
    ui = &game.ui;
    game.services.screens = this;
  }
};

// The assets and tables from this folder, nothing cached from another.
inline void UseAssets(const std::string& dir) {
  engine::Resources::SetRoot(dir);
  engine::Resources::ClearCache();
  ConfigLoader::Clear();
}

// The start of a run: nothing left of the last one, a fresh run; the store closed until OpenStore.
inline std::unique_ptr<TestRun> BeginRun() {
  ClearGame();
  engine::PlayerPrefs::Close();
  return std::make_unique<TestRun>();
}

// A fresh player store in a new temp directory, put in dataDir; false when either fails.
inline bool OpenStore(const std::string& prefix, std::string& dataDir) {
  dataDir = MakeTempDir(prefix, "data");
  return !dataDir.empty() && engine::PlayerPrefs::Open(dataDir);
}

// The canvas the screens are pushed onto, made for the run.
inline engine::GameObject* MakeCanvas(TestRun& run) {
  auto* canvas = run.Object("Canvas");
  canvas->AddComponent<engine::Canvas>();
  return canvas;
}

// The end of a run: the game cleared, the store closed, the front down, the run's temp directories removed
// (empty names are passed over), and the game's own assets back.
inline void EndRun(engine::HeadlessFront& front, std::unique_ptr<TestRun>& run,
                   std::initializer_list<std::string> dirs) {
  ClearGame();
  run.reset();
  engine::PlayerPrefs::Close();
  front.Shutdown();
  std::error_code ec;
  for (const std::string& dir : dirs)
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  UseAssets(BLESSING_ASSETS_DIR);
}

// A finger on the widget's centre: whatever is topmost there takes it.
inline void TapCentre(engine::HeadlessFront& front, engine::GameObject* widget) {
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(widget->activeInHierarchy()) << widget->Path();
  front.PointerTap(engine::WidgetCenter(widget));
}

// The text of the Text at this path below root, or a note that there is none.
inline std::string TextAt(engine::GameObject* root, const char* path) {
  engine::GameObject* o = root ? root->Find(path) : nullptr;
  auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
  return t ? t->text() : "<no text at " + std::string(path) + ">";
}

} // namespace gamerun
