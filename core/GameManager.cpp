#include "core/GameManager.h"

#include "config/ConfigLoader.h"
#include "config/TableChecker.h"
#include "config/Util.h"
#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Feedback.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"

#include <utility>

using engine::Debug;
using engine::PlayerPrefsScope;

namespace {
GameServices gServices;
void InitAdProviders() {
  if (gServices.ads) gServices.ads->InitAdProviders();
}
} // namespace

GameServices GameManager::UseServices(GameServices services) { return std::exchange(gServices, services); }
const GameServices& GameManager::services() { return gServices; }

void GameManager::Bind(engine::Binder& b) {
  b.Field("gameData", gameDataPath_);
  b.Field("soundManager", audio.soundManager);
  b.Field("soundFeedbacks", audio.soundFeedbacks);
  b.Field("adEffect", adEffectRef_);
  b.Field("bgmAudio", audio.bgmAudio);
  b.Field("bgms", audio.bgms);
}

void GameManager::Awake() {
  Debug::Log("开始游戏");
  if (!gameData && !gameDataPath_.empty()) gameData = GameData::Load(gameDataPath_);
  if (adEffectRef_ && !adEffect) {
    adEffect = gServices.ads ? gServices.ads->SchedulerOf(adEffectRef_) : nullptr;
    if (!adEffect) Debug::LogError("GameManager: adEffect 指向的不是广告效果组件");
  }
  // The host flavour plays the host's own videos: the ad network's providers stay unstarted.
  if (!IsWebGL()) InitAdProviders();
  if (audio.bgmAudio) audio.bgmAudio->Play();
  GameInit();
}

void GameManager::Start() { InitBgmVolumeSet(); }

void GameManager::startGame() {
  // The login with its anti-addiction check is the device flavour's; on the host the host gives the player.
  if (gServices.login && !IsWebGL()) gServices.login->StartLogin();
  if (IsWebGL()) InitWXSDK();
  if (!IsWebGL()) InitAdProviders();
}

void GameManager::showGameMain() {
  if (audio.bgmAudio) audio.bgmAudio->Play();
  GameInit();
}

bool GameManager::CheckTables() {
  if (!tablesGood_) {
    TableViolations violations = TableChecker::CheckAll();
    tablesGood_ = violations.empty();
    startError = violations.empty() ? std::string() : TableChecker::FormatReport(violations);
  }
  if (*tablesGood_) return true;
  // A broken table would hang (a level that needs no points) or crash a screen later; stop here instead.
  Debug::LogError("配置表有误，游戏无法开始");
  for (const auto& line : Util::Split(startError, '\n'))
    if (!line.empty()) Debug::LogError(line);
  engine::Application::Quit();
  return false;
}

void GameManager::GameInit() {
  if (!CheckTables()) return;
  // Found afresh at each failure: the handler outlives this run's manager.
  engine::PlayerPrefs::SetFailureHandler([](const std::string&, bool diskFull) {
    if (auto* m = engine::Engine::Get().FindObjectOfType<GameManager>()) m->store.OnStoreFailed(diskFull);
  });
  // The defaults of a first run and its first row of titles are one store operation.
  PlayerPrefsScope scope;
  progression.Load();
  OpenScreen(services(), UIPanelType::GamePanel);
  progression.LoadTitleRow();
}

void GameManager::ShowTips(const std::string& content) { ::ShowTips(gServices, content); }

bool GameManager::IsWebGL() const { return engine::Application::platform() == "host"; }
