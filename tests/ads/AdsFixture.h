#pragma once
// A game manager on a fresh store with the ad providers wired, tips caught instead of shown.
#include "ads/AdServices.h"
#include "ads/LocalAdNetwork.h"
#include "ads/RewardAds.h"
#include "ads/UnionAds.h"
#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Timers.h"
#include "engine/Widgets.h"
#include "tests/support/FakeServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class AdsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    engine::Engine::Reset();
    game = std::make_unique<Game>();
    game->services.screens = &screens;
    UseNetwork(nullptr);
    RegisterAdServices([this] { return adLayer.get(); }); // the driver's "ad" steers this test's network
    engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
    dir_ = std::filesystem::temp_directory_path() /
           ("blessing-ads-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir_.string()));
    engine::AudioDevice::Install(engine::MakeNullAudioDevice());
  }
  // The run's providers over this network (none: a fresh local one).
  void UseNetwork(std::shared_ptr<ads::AdNetwork> network) {
    adLayer = std::make_unique<AdLayer>(*game, std::move(network));
    game->services.ads = adLayer.get();
  }
  // Steers the run's local network.
  void SetNextAdMode(ads::AdMode mode) { adLayer->localNetwork()->SetNextAdMode(mode); }
  void TearDown() override {
    engine::Engine::Reset();
    adLayer.reset();
    game.reset();
    engine::PlayerPrefs::Close();
    std::filesystem::remove_all(dir_);
  }

  // Creates the manager (its creation starts the providers) and lets the first video load.
  GameManager* StartGame(bool waitForVideo = true) {
    GameManager* gm = engine::GameObject::Create("GameManager", nullptr, game.get())->AddComponent<GameManager>();
    if (waitForVideo) Run(1.0f);
    return gm;
  }
  static void Run(float seconds) {
    const auto frames = std::lround(seconds * 60);
    for (int i = 0; i < frames; ++i) engine::Engine::Get().Frame(1.0f / 60);
  }
  static engine::GameObject* Overlay() { return engine::Engine::Get().FindRoot(ads::kAdOverlayName); }
  static void Tap(const char* path) {
    engine::GameObject* overlay = Overlay();
    ASSERT_NE(overlay, nullptr);
    engine::GameObject* target = overlay->Find(path);
    ASSERT_NE(target, nullptr) << path;
    ASSERT_TRUE(target->activeInHierarchy()) << path;
    engine::Vector2 p = engine::WidgetCenter(target);
    engine::UIInput::Get().PointerDown(p);
    engine::UIInput::Get().PointerUp(p);
    engine::Engine::Get().Frame(1.0f / 60);
  }

  RecordingScreens screens;
  std::unique_ptr<Game> game; // the test's run
  std::unique_ptr<AdLayer> adLayer;
  // Refers to the list inside screens, so it must be declared after it.
  std::vector<std::string>& tips = screens.tips;
  std::filesystem::path dir_;
};
