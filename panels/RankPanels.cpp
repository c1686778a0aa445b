#include "panels/RankPanels.h"

#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "panels/FriendsRankPanel.h"
#include "panels/RankPanel.h"
#include "panels/SelectAreaPanel.h"
#include "ui/UIComponents.h"

void RegisterRankPanels() {
  RegisterPanelType<RankPanel>("RankPanel");
  engine::ComponentRegistry::RegisterMethod<RankPanel>("RankPanel.OnCheat", &RankPanel::OnCheat);
  RegisterPanelType<SelectAreaPanel>("SelectAreaPanel");
  engine::ComponentRegistry::RegisterMethod<SelectAreaPanel>("SelectAreaPanel.OnChange", &SelectAreaPanel::OnChange);
  RegisterPanelType<FriendsRankPanel>("FriendsRankPanel");
}

namespace AreaRank {

std::string ProvinceName(int areaId) {
  if (areaId < 1) return "未知";
  auto row = ConfigLoader::GetConfig<ProvinceConfig>(areaId);
  return row ? row->Province : std::string("未知");
}

int StoredArea() {
  return GameManager::GetIntData(StoreKeys::UserArea, 0);
}

void CallSetAreaRank() {
  // The host flavour sends {"content": ProvinceName(StoredArea())} to the cloud function "setRankData" of
  // the mini-game host. No host cloud is reachable from the device flavour, so nothing goes out and nothing
  // is pretended to have gone.
  engine::DebugManager::Log("setRankData " + ProvinceName(StoredArea()));
}

void CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback) {
  // The host flavour asks the cloud function "getRank" (content "haha") and hands the rows of its "data" to
  // the callback. No host cloud is reachable from the device flavour: like a failed call, the callback
  // does not run and the list stays as it is.
  (void)callback;
}

} // namespace AreaRank
