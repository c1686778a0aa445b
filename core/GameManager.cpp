#include "core/GameManager.h"

#include "config/ConfigLoader.h"
#include "config/TableChecker.h"
#include "config/Util.h"
#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"

#include <utility>

using engine::Debug;
using engine::PlayerPrefsScope;

void GameManager::Bind(engine::Binder& b) {
  b.Field("gameData", gameDataPath_);
  b.Field("soundManager", bound_.soundManager);
  b.Field("soundFeedbacks", bound_.soundFeedbacks);
  b.Field("adEffect", adEffectRef_);
  b.Field("bgmAudio", bound_.bgmAudio);
  b.Field("bgms", bound_.bgms);
}

void GameManager::Awake() {
  Debug::Log("开始游戏");
  game_ = Game::Of(*this);
  if (!game_) {
    own_ = std::make_unique<Game>();
    game_ = own_.get();
  }
  Game& g = *game_;
  g.manager = this;
  if (!g.gameData && !gameDataPath_.empty()) g.gameData = GameData::Load(gameDataPath_);
  g.audio = bound_;
  if (adEffectRef_) {
    AdEffect* scheduler = g.services.ads ? g.services.ads->SchedulerOf(adEffectRef_) : nullptr;
    if (scheduler) g.adEffect = scheduler;
    if (!scheduler) Debug::LogError("GameManager: adEffect 指向的不是广告效果组件");
  }
  // The host flavour plays the host's own videos: the ad network's providers stay unstarted.
  if (!Game::IsWebGL()) InitAdProviders();
  if (g.audio.bgmAudio) g.audio.bgmAudio->Play();
  GameInit();
}

void GameManager::Start() { InitBgmVolumeSet(); }

void GameManager::OnDestroy() {
  if (game_ && game_->manager == this) game_->manager = nullptr;
}

void GameManager::InitAdProviders() {
  if (game_->services.ads) game_->services.ads->InitAdProviders();
}

void GameManager::startGame() {
  // The login with its anti-addiction check is the device flavour's; on the host the host gives the player.
  const bool host = Game::IsWebGL();
  if (game_->services.login && !host) game_->services.login->StartLogin();
  if (host) game_->InitWXSDK();
  if (!host) InitAdProviders();
}

void GameManager::showGameMain() {
  if (game_->audio.bgmAudio) game_->audio.bgmAudio->Play();
  GameInit();
}

bool GameManager::CheckTables() {
  if (!tablesGood_) {
    TableViolations violations = TableChecker::CheckAll();
    tablesGood_ = violations.empty();
    game_->startError = violations.empty() ? std::string() : TableChecker::FormatReport(violations);
  }
  if (*tablesGood_) return true;
  // A broken table would hang (a level that needs no points) or crash a screen later; stop here instead.
  Debug::LogError("配置表有误，游戏无法开始");
  for (const auto& line : Util::Split(game_->startError, '\n'))
    if (!line.empty()) Debug::LogError(line);
  engine::Application::Quit();
  return false;
}

void GameManager::GameInit() {
  if (!CheckTables()) return;
  game_->CatchStoreFailures();
  // The defaults of a first run and its first row of titles are one store operation.
  PlayerPrefsScope scope;
  game_->progression.Load();
  OpenScreen(game_->services, UIPanelType::GamePanel);
  game_->progression.LoadTitleRow();
}
