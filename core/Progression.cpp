/*
 * Keeps the counters of points, level, tap reward and red bags in step with the store. Load has to
 * run before points are added: it picks the level's row, whose ClickCnt becomes the need that
 * AddBlessingCnt divides by, and each change of level runs InitData again to renew that need. A
 * fresh row of titles clears the mark that PayLitRowWish sets, so every row can pay its wish.
 */
#include "core/Progression.h"

#include "config/ConfigLoader.h"
#include "config/Util.h"
#include "core/PlayerStore.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"

#include <algorithm>

using engine::Debug;
using engine::PlayerPrefsScope;
using S = PlayerStore;

void Progression::Load() {
  const auto* levels = ConfigLoader::GetConfigsList<LevelConfig>();
  levelConfigs = levels ? *levels : decltype(levelConfigs){}; // none: no rows
  CurClickCnt = S::CheckedCounter(StoreKeys::BlessingCnt, S::GetIntData(StoreKeys::BlessingCnt, 0), 0);
  CurLevel = S::GetIntData(StoreKeys::Level, 0);
  // 0 is also what a missing key reads as, so it becomes level 1 without an error; a negative
  // level goes on to CheckedCounter and is reported.
  if (CurLevel == 0) {
    CurLevel = 1;
    S::SaveIntData(StoreKeys::Level, 1);
  }
  CurLevel = S::CheckedCounter(StoreKeys::Level, CurLevel, 1);
  if (S::GetIntData(StoreKeys::UsingCatId, 0) == 0) S::SaveIntData(StoreKeys::UsingCatId, 1);
  CurClickReward = S::GetIntData(StoreKeys::ClickReward, 0);
  if (CurClickReward == 0) {
    CurClickReward = 1;
    S::SaveIntData(StoreKeys::ClickReward, 1);
  }
  CurClickReward = S::CheckedCounter(StoreKeys::ClickReward, CurClickReward, 1);
  CurRedBagCnt = S::CheckedCounter(StoreKeys::RedBag, S::GetIntData(StoreKeys::RedBag, 0), 0);
  InitData();
}

void Progression::LoadTitleRow() {
  LoadRandomTitles();
  if (randomTitles.empty()) SetRandomTitle();
}

// Runs after a failed write, so it clamps in memory only and, unlike Load, stores no corrections.
void Progression::ReadBack() {
  CurClickCnt = std::max(0, S::GetIntData(StoreKeys::BlessingCnt, 0));
  CurLevel = std::max(1, S::GetIntData(StoreKeys::Level, 1));
  CurClickReward = std::max(1, S::GetIntData(StoreKeys::ClickReward, 1));
  CurRedBagCnt = std::max(0, S::GetIntData(StoreKeys::RedBag, 0));
  InitData();
  randomTitles = S::GetDicStringData(StoreKeys::RandomTitles);
}

void Progression::InitData() {
  if (auto row = GetTheLevelConfig(CurLevel)) {
    CurNeedExp = row->ClickCnt;
  } else {
    // CurNeedExp keeps its former value here, 0 on a first load, which AddBlessingCnt catches with
    // its test for a need below 1.
    Debug::LogError("LevelConfig 没有任何等级，等级 {0} 的所需祈福值无法确定", CurLevel);
  }
}

Progression::LevelRow Progression::GetTheLevelConfig(int level) const {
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

bool Progression::AddBlessingCnt(int addVal) {
  const int need = CurNeedExp;
  pointsAdded_ += addVal;
  CurClickCnt += addVal;
  if (CurClickCnt < need) {
    S::SaveIntData(StoreKeys::BlessingCnt, CurClickCnt);
    return false;
  }
  if (need < 1) {
    // Only reachable when the start was refused or the table is missing: never loop on a zero need.
    Debug::LogError("等级 {0} 的所需祈福值 {1} 无效，祈福值只累计不升级", CurLevel, need);
    S::SaveIntData(StoreKeys::BlessingCnt, CurClickCnt);
    return false;
  }
  // Every level gained in one call costs the need of the level held at the start of the call.
  const int gained = CurClickCnt / need;
  // With a need of 10, 35 points give three levels and leave 5 points.
  CurClickCnt %= need;

  PlayerPrefsScope scope;
  CurLevel += gained;
  S::SaveIntData(StoreKeys::Level, CurLevel);
  InitData();
  // Counts on from the stored number, not from the member, so an outdated member cannot overwrite
  // it.
  CurRedBagCnt = S::GetIntData(StoreKeys::RedBag, 0) + gained;
  S::SaveIntData(StoreKeys::RedBag, CurRedBagCnt);
  S::SaveIntData(StoreKeys::BlessingCnt, CurClickCnt);
  return true;
}

void Progression::ChangeRedBagWish(int changeVal) {
  {
    PlayerPrefsScope scope;
    S::SaveIntData(StoreKeys::RedBagWish, S::GetIntData(StoreKeys::RedBagWish, 0) + changeVal);
    // Only a gain sets the new mark and calls the host; a negative change just lowers the count
    // and refreshes the badge.
    if (changeVal > 0) S::SaveIntData(StoreKeys::RedBagWishNew, 1);
  }
  if (changeVal > 0 && services_.host) services_.host->SetUserCloudStorage();
  if (services_.screens) services_.screens->RefreshWishBadge();
}

bool Progression::PayLitRowWish() {
  if (S::GetIntData(StoreKeys::RandomTitlesWished, 0) == 1) return false;
  // The saves return nothing, so success is read from the failure count before and after the
  // block; the scope closes before the comparison, so a failure at its end counts too.
  const auto failures = engine::PlayerPrefs::failures();
  {
    PlayerPrefsScope scope;
    S::SaveIntData(StoreKeys::RandomTitlesWished, 1);
    ChangeRedBagWish(1);
  }
  return engine::PlayerPrefs::failures() == failures; // not saved: not paid, the next redraw tries again
}

void Progression::OnReset() {
  {
    PlayerPrefsScope scope;
    S::SaveIntData(StoreKeys::BlessingCnt, CurClickCnt);
    InitData();
    DrawRandomTitles();
  }
  // Told once the scope has closed, when the new row is already in randomTitles for the redraw.
  if (services_.screens) services_.screens->RandomTitlesDrawn();
}
