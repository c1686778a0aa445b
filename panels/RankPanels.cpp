/*
 * Connects the ranking screens to the rest of the game. Registration ties panel types and two
 * named handlers to the strings they are looked up by, while the AreaRank helpers read the player
 * store and province table or forward to Game. The helpers keep no state, so each call reads the
 * stored or configured value afresh.
 */
#include "panels/RankPanels.h"

#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "panels/FriendsRankPanel.h"
#include "panels/RankPanel.h"
#include "panels/SelectAreaPanel.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"

void RegisterRankPanels() {
  RegisterPanelType<RankPanel>("RankPanel");
  engine::ComponentRegistry::RegisterMethod<RankPanel>("RankPanel.OnCheat", &RankPanel::OnCheat);
  RegisterPanelType<SelectAreaPanel>("SelectAreaPanel");
  engine::ComponentRegistry::RegisterMethod<SelectAreaPanel>("SelectAreaPanel.OnChange", &SelectAreaPanel::OnChange);
  RegisterPanelType<FriendsRankPanel>("FriendsRankPanel");
}

namespace AreaRank {

void RefreshUserInfo(const UIManager& ui) {
  // A null or differently typed panel fails the cast and is skipped, so either screen refreshes
  // without the other.
  if (auto* area = dynamic_cast<SelectAreaPanel*>(ui.FindPanel(UIPanelType::SelectAreaPanel))) area->ShowUser();
  if (auto* rank = dynamic_cast<RankPanel*>(ui.FindPanel(UIPanelType::RankPanel))) rank->ShowAvatar();
}

std::string ProvinceName(int areaId) {
  if (areaId < 1) return "未知";
  auto row = ConfigLoader::GetConfig<ProvinceConfig>(areaId);
  return row ? row->Province : std::string("未知");
}

int StoredArea() { return PlayerStore::GetIntData(StoreKeys::UserArea, 0); }

void CallSetAreaRank(const Game* game, std::function<void()> done) {
  // With a null game, done is dropped without running, so callers cannot rely on it for cleanup.
  if (game) game->CallSetAreaRank(std::move(done));
}

void CallGetAreaRank(const Game* game, std::function<void(std::optional<std::vector<RankData>>)> callback) {
  if (game) game->CallGetAreaRank(std::move(callback));
}

} // namespace AreaRank
