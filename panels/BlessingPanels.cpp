/*
 * Holds the lookups shared by the blessing screens and registers those screens by name. A helper
 * that finds nothing writes an error line and returns null or changes nothing, so callers test the
 * result and carry on with the rest of the screen. Registration ties each type name to its class,
 * and for some panels also ties method names to member functions.
 */
#include "panels/BlessingPanels.h"

#include "core/GameManager.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/BlessingBagPanel.h"
#include "panels/BlessingPanel.h"
#include "panels/BlessingPanelsDetail.h"
#include "panels/GamePanel.h"
#include "panels/GetBlessNamePanel.h"
#include "panels/InfoPanel.h"
#include "panels/TreasureBagPanel.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"

using engine::ComponentRegistry;
using engine::Debug;

namespace blessing_detail {

engine::GameObject* SlotAt(engine::GameObject* content, int index, const std::shared_ptr<engine::Prefab>& slotPrefab,
                           std::string_view panel) {
  if (!content) {
    Debug::LogError("{0}: content 未设置", panel);
    return nullptr;
  }
  const std::string name = std::to_string(index);
  // Names are compared as whole strings, so index 1 finds "1" but neither "01" nor "10".
  for (const auto& child : content->children())
    if (child->name == name) return child.get();
  if (!slotPrefab) {
    Debug::LogError("{0}: 缺少格子 {1}，且没有格子模板可用", panel, name);
    return nullptr;
  }
  engine::GameObject* slot = engine::Instantiate(*slotPrefab, content);
  if (!slot) {
    Debug::LogError("{0}: 无法创建格子 {1}", panel, name);
    return nullptr;
  }
  // The name is what the search above goes by: the next call with this index finds this slot
  // instead of building a second one.
  slot->name = name;
  return slot;
}

void SetChildActive(engine::GameObject* slot, std::string_view child, bool active) {
  // A null slot passes without an error line, so callers can hand on a failed lookup unchecked.
  // The child may also be a path, such as "Lock/Button".
  if (!slot) return;
  engine::GameObject* o = slot->Find(child);
  if (!o) {
    Debug::LogError("{0} 下没有 {1}", slot->Path(), child);
    return;
  }
  o->SetActive(active);
}

GamePanel* MainScreen(const engine::Component& from, std::string_view caller) {
  GamePanel* main = GamePanel::Existing(Game::ScreensOf(from));
  if (!main) Debug::LogError("{0}: 主界面不存在", caller);
  return main;
}

} // namespace blessing_detail

void RegisterBlessingPanels() {
  RegisterPanelType<BlessingPanel>("BlessingPanel");
  // The compiler checks the member pointer but not the string. When a method is renamed, keep its
  // string unless the data that refers to it changes as well.
  ComponentRegistry::RegisterMethod<BlessingPanel>("BlessingPanel.OnClickOk", &BlessingPanel::OnClickOk);
  ComponentRegistry::RegisterMethod<BlessingPanel>("BlessingPanel.OnLeftPage", &BlessingPanel::OnLeftPage);
  ComponentRegistry::RegisterMethod<BlessingPanel>("BlessingPanel.OnRightPage", &BlessingPanel::OnRightPage);

  RegisterPanelType<BlessingBagPanel>("BlessingBagPanel");
  ComponentRegistry::RegisterMethod<BlessingBagPanel>("BlessingBagPanel.OnClickAd", &BlessingBagPanel::OnClickAd);

  RegisterPanelType<GetBlessNamePanel>("GetBlessNamePanel");

  RegisterPanelType<InfoPanel>("InfoPanel");
  ComponentRegistry::RegisterMethod<InfoPanel>("InfoPanel.OnClickLeftPage", &InfoPanel::OnClickLeftPage);
  ComponentRegistry::RegisterMethod<InfoPanel>("InfoPanel.OnClickRightPage", &InfoPanel::OnClickRightPage);

  RegisterPanelType<TreasureBagPanel>("TreasureBagPanel");
  ComponentRegistry::RegisterMethod<TreasureBagPanel>("TreasureBagPanel.OnOneKey", &TreasureBagPanel::OnOneKey);
  ComponentRegistry::RegisterMethod<TreasureBagPanel>("TreasureBagPanel.OnLeftPage", &TreasureBagPanel::OnLeftPage);
  ComponentRegistry::RegisterMethod<TreasureBagPanel>("TreasureBagPanel.OnRightPage", &TreasureBagPanel::OnRightPage);
}
