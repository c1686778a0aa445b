#pragma once
// The main screen on a headless front with the game's own template, tables, cats and art, a fresh player
// store and the recording sound device. The game manager is the plain one (no scene): no ad scheduler unless
// a test gives it one, sounds through the sound manager.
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
#include "engine/SkeletonAnimation.h"
#include "engine/Time.h"
#include "engine/Widgets.h"
#include "engine/headless/HeadlessFront.h"
#include "fx/FxComponents.h"
#include "fx/RoleSpineMgr.h"
#include "panels/GamePanel.h"
#include "panels/PanelsComponents.h"
#include "ui/BasePanel.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"
#include "tests/support/GameRunFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace maintest {

namespace fs = std::filesystem;

class MainScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    gamerun::RegisterGameComponents();
    run = gamerun::BeginRun();
    ASSERT_TRUE(gamerun::OpenStore("main", dataDir_));
    gamerun::UseAssets(BLESSING_ASSETS_DIR);
    engine::AudioDevice::Install(engine::MakeNullAudioDevice());
    engine::AudioDevice::ClearRecorded();
    engine::Random::Seed(20261222);
    ASSERT_TRUE(front.Init(540, 960));
    canvas = gamerun::MakeCanvas(*run);
    screens_.Use(run->game);
  }

  void TearDown() override { gamerun::EndRun(front, run, {dataDir_}); }

  // The game starts on the store as seeded: the manager pushes the main screen, whose first frame opens the
  // ready notice; the player closes it.
  GamePanel* Boot() {
    gm = run->Manager();
    front.RunFrames(2);
    if (BasePanel* ready = run->game.ui.FindPanel(UIPanelType::ReadyPanel)) ready->OnExit();
    front.RunFrames(1);
    main = dynamic_cast<GamePanel*>(run->game.ui.FindPanel(UIPanelType::GamePanel));
    engine::AudioDevice::ClearRecorded();
    return main;
  }

  // A scheduler, and the tap multiplier the test sets; it rolls no offers while its countdowns are not
  // handed over.
  AdEffect* GiveAdEffect(int ratio) {
    auto* fx = run->Object("AdEffect")->AddComponent<AdEffect>();
    gm->game().offers.blessAdRatio = ratio;
    gm->game().adEffect = fx;
    return fx;
  }

  void Tap(engine::Component* c) {
    ASSERT_NE(c, nullptr);
    gamerun::TapCentre(front, c->gameObject());
  }
  void Tap(engine::GameObject* o) { gamerun::TapCentre(front, o); }

  // Game time without drawing: for long stretches where only the logic matters.
  static void Simulate(double seconds) {
    const double end = engine::Time::time + seconds;
    while (engine::Time::time < end - 1e-9) engine::Engine::Get().Frame(1.0f / 60);
  }

  // How often the recording device was asked to play the clip since the last clear.
  static int Played(const std::shared_ptr<engine::AudioClip>& clip) {
    if (!clip) return -1;
    const auto& all = engine::AudioDevice::Recorded();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](auto& s) { return s.clip == clip->name; }));
  }
  static bool Shown(engine::GameObject* o) { return o && o->activeInHierarchy(); }
  static bool Shown(engine::Component* c) { return c && c->gameObject()->activeInHierarchy(); }
  static std::string TextOf(engine::GameObject* root, const char* path) { return gamerun::TextAt(root, path); }
  // The floating point texts now on screen.
  std::vector<engine::Text*> Floating() const {
    std::vector<engine::Text*> out;
    for (int i = 0; i < main->addParent->childCount(); ++i)
      if (engine::GameObject* c = main->addParent->GetChild(i); c->activeSelf())
        out.push_back(c->GetComponentInChildren<engine::Text>(true));
    return out;
  }
  // The row as the slots show it: name and lit mark of every shown slot.
  std::string ShownRow() const {
    std::string row;
    for (engine::GameObject* slot : main->titles) {
      if (!slot->activeInHierarchy()) continue;
      if (!row.empty()) row += '|';
      row += TextOf(slot, "Name") + (Shown(slot->Find("tx_YXYY")) ? ",1" : ",0");
    }
    return row;
  }
  // The character shown in the cat holder (the holder's first child that is not on its way out).
  engine::GameObject* Character() const {
    for (int i = 0; i < main->cat->childCount(); ++i)
      if (engine::GameObject* c = main->cat->GetChild(i); !c->destroyed()) return c;
    return nullptr;
  }
  // The name of the title table's row at this index.
  static std::string TitleName(std::size_t index) {
    auto rows = ConfigLoader::GetConfigsList<TitleConfig>();
    return rows && index < rows->size() ? (*rows)[index]->Name : std::string("<no title row>");
  }
  // A stored row of the table's first titles, lit as given ("1" or "0" each, in order).
  static void StoreRow(const std::vector<const char*>& lit) {
    std::string row;
    for (std::size_t i = 0; i < lit.size(); ++i)
      row += (i ? "|" : "") + TitleName(i) + "," + lit[i];
    engine::PlayerPrefs::SetString("RandomTitles", row);
  }

  engine::HeadlessFront front;
  engine::GameObject* canvas = nullptr;
  std::unique_ptr<gamerun::TestRun> run;
  GameManager* gm = nullptr;
  GamePanel* main = nullptr;
  gamerun::CaughtTips screens_;
  std::vector<std::string>& tips = screens_.tips;
  std::string dataDir_;
};

} // namespace maintest
