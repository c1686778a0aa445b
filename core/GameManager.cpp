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
#include "ui/UIManager.h"

#include <algorithm>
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
  b.Field("soundManager", soundManager);
  b.Field("soundFeedbacks", soundFeedbacks);
  b.Field("adEffect", adEffectRef_);
  b.Field("bgmAudio", bgmAudio);
  b.Field("bgms", bgms);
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
  if (bgmAudio) bgmAudio->Play();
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
  if (bgmAudio) bgmAudio->Play();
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
    if (auto* m = engine::Engine::Get().FindObjectOfType<GameManager>()) m->OnStoreFailed(diskFull);
  });
  const auto* levels = ConfigLoader::GetConfigsList<LevelConfig>();
  levelConfigs = levels ? *levels : decltype(levelConfigs){}; // none: no rows
  // The defaults of a first run and its first row of titles are one store operation.
  PlayerPrefsScope scope;
  {
    CurClickCnt = CheckedCounter(keyBlessingCnt, GetIntData(keyBlessingCnt, 0), 0);
    CurLevel = GetIntData(keyLevel, 0);
    if (CurLevel == 0) {
      CurLevel = 1;
      SaveIntData(keyLevel, 1);
    }
    CurLevel = CheckedCounter(keyLevel, CurLevel, 1);
    if (GetIntData(keyUsingCatId, 0) == 0) SaveIntData(keyUsingCatId, 1);
    CurClickReward = GetIntData(keyClickReward, 0);
    if (CurClickReward == 0) {
      CurClickReward = 1;
      SaveIntData(keyClickReward, 1);
    }
    CurClickReward = CheckedCounter(keyClickReward, CurClickReward, 1);
    CurRedBagCnt = CheckedCounter(keyRedBag, GetIntData(keyRedBag, 0), 0);
    InitData();
  }
  Push(UIPanelType::GamePanel);
  LoadRandomTitles();
  if (randomTitles.empty()) SetRandomTitle();
}

void GameManager::InitData() {
  if (auto row = GetTheLevelConfig(CurLevel)) {
    CurNeedExp = row->ClickCnt;
  } else {
    Debug::LogError("LevelConfig 没有任何等级，等级 {0} 的所需祈福值无法确定", CurLevel);
  }
}

GameManager::LevelRow GameManager::GetTheLevelConfig(int level) const {
  for (const auto& row : levelConfigs) {
    auto range = Util::ParseStringToIntList(row->LevelRange);
    if (range.size() != 2) {
      Debug::LogError("LevelConfig 等级区间配置错误");
      continue;
    }
    if (range[0] <= level && level <= range[1]) return row;
  }
  return levelConfigs.empty() ? nullptr : levelConfigs.back();
}

bool GameManager::AddBlessingCnt(int addVal) {
  const int need = CurNeedExp;
  pointsAdded_ += addVal;
  CurClickCnt += addVal;
  if (CurClickCnt < need) {
    SaveIntData(keyBlessingCnt, CurClickCnt);
    return false;
  }
  if (need < 1) {
    // Only reachable when the start was refused or the table is missing: never loop on a zero need.
    Debug::LogError("等级 {0} 的所需祈福值 {1} 无效，祈福值只累计不升级", CurLevel, need);
    SaveIntData(keyBlessingCnt, CurClickCnt);
    return false;
  }
  // Every level gained in one call costs the need of the level held at the start of the call.
  const int gained = CurClickCnt / need;
  CurClickCnt %= need;

  PlayerPrefsScope scope;
  CurLevel += gained;
  SaveIntData(keyLevel, CurLevel);
  InitData();
  CurRedBagCnt = GetIntData(keyRedBag, 0) + gained;
  SaveIntData(keyRedBag, CurRedBagCnt);
  SaveIntData(keyBlessingCnt, CurClickCnt);
  return true;
}

void GameManager::ChangeRedBagWish(int changeVal) {
  {
    PlayerPrefsScope scope;
    SaveIntData(keyRedBagWish, GetIntData(keyRedBagWish, 0) + changeVal);
    if (changeVal > 0) SaveIntData(keyRedBagWishNew, 1);
  }
  if (changeVal > 0 && gServices.host) gServices.host->SetUserCloudStorage();
  if (gServices.screens) gServices.screens->RefreshWishBadge();
}

bool GameManager::PayLitRowWish() {
  if (GetIntData(keyRandomTitlesWished, 0) == 1) return false;
  const auto failures = engine::PlayerPrefs::failures();
  {
    PlayerPrefsScope scope;
    SaveIntData(keyRandomTitlesWished, 1);
    ChangeRedBagWish(1);
  }
  return engine::PlayerPrefs::failures() == failures; // not saved: not paid, the next redraw tries again
}

void GameManager::OnReset() {
  {
    PlayerPrefsScope scope;
    SaveIntData(keyBlessingCnt, CurClickCnt);
    InitData();
    DrawRandomTitles();
  }
  if (gServices.screens) gServices.screens->RandomTitlesDrawn();
}

void GameManager::OnStoreFailed(bool diskFull) {
  CurClickCnt = std::max(0, GetIntData(keyBlessingCnt, 0));
  CurLevel = std::max(1, GetIntData(keyLevel, 1));
  CurClickReward = std::max(1, GetIntData(keyClickReward, 1));
  CurRedBagCnt = std::max(0, GetIntData(keyRedBag, 0));
  InitData();
  randomTitles = GetDicStringData(keyRandomTitles);
  if (gServices.screens) gServices.screens->StoreResynced();
  if (storeFailureTold_) return;
  storeFailureTold_ = true;
  ShowTips(diskFull ? kDiskFullTip : kStoreFailedTip);
}

BasePanel* GameManager::Push(UIPanelType type) {
  if (gServices.screens) return gServices.screens->PushPanel(type);
  return UIManager::Instance()->PushPanel(type);
}

void GameManager::ShowTips(const std::string& content) {
  BasePanel* panel = Push(UIPanelType::TipsPanel);
  if (gServices.screens) gServices.screens->ShowTipsText(panel, content);
}

bool GameManager::IsWebGL() const { return engine::Application::platform() == "host"; }

// ---- audio ----

engine::SoundManager* GameManager::Sounds() const {
  return soundManager ? soundManager : engine::SoundManager::Instance();
}

void GameManager::InitBgmVolumeSet() {
  UpdateAudio(GetIntData(keyAudioOpen, 1) == 1);
  UpdateBGM(GetIntData(keyBGMOpen, 1) == 1);
}

void GameManager::UpdateAudio(bool audioOpen) {
  if (auto* s = Sounds()) s->sfxVolume = audioOpen ? 1.0f : 0.0f;
}

void GameManager::UpdateBGM(bool bgmOpen) {
  if (bgmAudio) bgmAudio->SetVolume(bgmOpen ? 1.0f : 0.0f);
}

void GameManager::PlaySound(const std::shared_ptr<engine::AudioClip>& clip) {
  auto* first = soundFeedbacks ? soundFeedbacks->GetFeedback<engine::SoundFeedback>(0) : nullptr;
  if (!first) {
    // No feedback player in the scene (tests, tools): the sound manager plays it at the same volume.
    engine::SoundManager::PlaySound(clip);
    return;
  }
  first->clip = clip;
  soundFeedbacks->PlayFeedbacks();
}

void GameManager::ChangeBgm(const std::shared_ptr<engine::AudioClip>& clip) {
  if (!bgmAudio) return;
  bgmAudio->Stop();
  bgmAudio->clip = clip;
  bgmAudio->Play();
}
