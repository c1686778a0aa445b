#pragma once
// The notice screens in the whole game, booted headless on a fresh data directory: the real scene, the main
// screen, the local ad network and login service. A finger taps whatever is topmost at a widget's centre.
#include "ads/AdServices.h"
#include "ads/LocalAdNetwork.h"
#include "app/boot/GameBoot.h"
#include "core/GameManager.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Widgets.h"
#include "online/OnlineServices.h"
#include "panels/PanelScreens.h"
#include "panels/TipsPanel.h"
#include "ui/BasePanel.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace noticetest {

class NoticesTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = "/tmp/notices-data-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dataDir = tmpl;
    boot::RegisterAll();
  }
  void TearDown() override {
    game.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }

  // Writes to the store before the game opens it.
  void Seed(const std::function<void()>& fn) {
    if (engine::PlayerPrefs::isOpen()) engine::PlayerPrefs::Close();
    ASSERT_TRUE(engine::PlayerPrefs::Open(dataDir));
    fn();
    engine::PlayerPrefs::Close();
  }

  // Starts the game. With `known`, the notice was accepted and the player logged in on an earlier run, so
  // the main game shows at once; the ready notice is closed as the player does first.
  void Boot(bool known = true) {
    if (known)
      Seed([] {
        engine::PlayerPrefs::SetString("Privacy", "ok");
        engine::PlayerPrefs::SetString("playerId", "notices-test-player");
      });
    boot::Options o;
    o.dataDir = dataDir;
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.seed = 11;
    o.logLevel = "warning";
    o.width = width;
    o.height = height;
    game = std::make_unique<boot::HeadlessGame>(o);
    ASSERT_TRUE(game->Start()) << game->error();
    gm = engine::Engine::Get().FindObjectOfType<GameManager>();
    ASSERT_NE(gm, nullptr);
    if (!known) return;
    game->front().RunSeconds(1.0);
    if (BasePanel* ready = game->run()->game.ui.FindPanel(UIPanelType::ReadyPanel)) ready->OnExit();
    Frames(1);
  }

  template <class T>
  T* Push(UIPanelType type) {
    auto* panel = dynamic_cast<T*>(game->run()->game.ui.PushPanel(type));
    Frames(2);
    return panel;
  }
  template <class T> T* Find(UIPanelType type) const { return dynamic_cast<T*>(game->run()->game.ui.FindPanel(type)); }

  void Tap(const engine::GameObject* widget) {
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->activeInHierarchy()) << widget->Path();
    game->front().PointerTap(engine::WidgetCenter(widget));
    Frames(1);
  }
  void Tap(const engine::Component* c) {
    ASSERT_NE(c, nullptr);
    Tap(c->gameObject());
  }
  // A line of the headless driver: how the local ad network or login service answers next.
  void Steer(const std::string& line) {
    std::ostringstream out, err;
    ASSERT_EQ(game->RunScript(line + "\n", out, err), 0) << err.str();
  }
  void Frames(int n) { game->front().RunFrames(n); }
  void Seconds(double s) { game->front().RunSeconds(s); }

  static bool Shown(const engine::Component* c) { return c && c->gameObject()->activeInHierarchy(); }
  // Entered and not exited since: drawn and taking touches.
  static bool IsOpen(const BasePanel* panel) {
    const engine::CanvasGroup* g = panel ? panel->GetCanvasGroup() : nullptr;
    return g && g->alpha() > 0.99f && g->blocksRaycasts();
  }

  // No test here looks at pictures; a small frame keeps the runs cheap.
  int width = 180, height = 320;
  std::string dataDir;
  std::unique_ptr<boot::HeadlessGame> game;
  GameManager* gm = nullptr;
};

} // namespace noticetest
