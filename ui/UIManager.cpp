#include "ui/UIManager.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Resources.h"
#include "engine/Singleton.h"
#include "ui/BasePanel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

using engine::Debug;
using engine::GameObject;

namespace {

// Rides on the canvas object so that the cached canvas is dropped when the object goes.
class CanvasLink : public engine::Component {
public:
  void OnDestroy() override { UIManager::ForgetCanvas(gameObject()); }
};

GameObject* FindNamed(GameObject* o, std::string_view name) {
  for (auto& ch : o->children())
    if (ch->name == name && !ch->destroyed()) return ch.get();
  for (auto& ch : o->children())
    if (auto* found = FindNamed(ch.get(), name)) return found;
  return nullptr;
}

// Reads the table; answers false (and logs why) when the table cannot be used.
bool ReadTable(std::string_view text, UIManager::UIPanelTypeJson& out) {
  using json = nlohmann::json;
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    Debug::LogError("UIPanelType: the panel table is not a JSON object");
    return false;
  }
  auto list = root.find("infoList");
  if (list == root.end() || !list->is_array()) {
    Debug::LogError("UIPanelType: the panel table has no list \"infoList\"");
    return false;
  }
  int index = 0;
  for (const json& row : *list) {
    auto typeIt = row.is_object() ? row.find("panelTypeString") : row.end();
    auto pathIt = row.is_object() ? row.find("path") : row.end();
    if (!row.is_object() || typeIt == row.end() || !typeIt->is_string() || pathIt == row.end() ||
        !pathIt->is_string()) {
      Debug::LogError("UIPanelType: row {0} needs the texts \"panelTypeString\" and \"path\"", index);
      return false;
    }
    UIPanelInfo info;
    info.panelTypeString = typeIt->get<std::string>();
    info.path = pathIt->get<std::string>();
    auto type = ParseUIPanelType(info.panelTypeString);
    if (!type) {
      Debug::LogError("UIPanelType: row {0}: \"{1}\" is not a panel type", index, info.panelTypeString);
      return false;
    }
    info.panelType = *type;
    out.infoList.push_back(std::move(info));
    ++index;
  }
  return true;
}

} // namespace

UIManager* UIManager::Instance() {
  if (!_instance) {
    static bool hooked = (engine::AddRunResetHook(&UIManager::ResetInstance), true);
    (void)hooked;
    _instance.reset(new UIManager());
  }
  return _instance.get();
}

void UIManager::ResetInstance() { _instance.reset(); }

UIManager::UIManager() { ParseUIPanelTypeJson(); }
UIManager::~UIManager() = default;

void UIManager::ParseUIPanelTypeJson() {
  panelPathDict.clear();
  auto text = engine::Resources::LoadText("UIPanelType");
  if (!text) return; // the loader has logged the missing resource
  UIPanelTypeJson table;
  if (!ReadTable(*text, table)) {
    Debug::LogError("UIPanelType: the panel table is not used; no panel can be opened");
    return;
  }
  std::map<UIPanelType, std::string> dict;
  for (const UIPanelInfo& info : table.infoList) {
    if (!dict.emplace(info.panelType, info.path).second) {
      Debug::LogError("UIPanelType: {0} has two rows; the panel table is not used", info.panelTypeString);
      return;
    }
  }
  panelPathDict = std::move(dict);
}

GameObject* UIManager::CanvasTransform() {
  if (canvasTransform && !canvasTransform->destroyed()) return canvasTransform;
  canvasTransform = FindNamed(engine::Engine::Get().sceneRoot(), "Canvas");
  if (canvasTransform && !canvasTransform->GetComponent<CanvasLink>()) canvasTransform->AddComponent<CanvasLink>();
  return canvasTransform;
}

BasePanel* UIManager::GetPanel(UIPanelType panelType) {
  if (!panelDict) panelDict = std::make_unique<std::map<UIPanelType, BasePanel*>>();
  if (auto it = panelDict->find(panelType); it != panelDict->end() && it->second) return it->second;

  std::string_view name = UIPanelTypeName(panelType);
  auto pathIt = panelPathDict.find(panelType);
  if (pathIt == panelPathDict.end()) {
    Debug::LogError("UIManager: panel {0} has no row in the panel table UIPanelType", name);
    return nullptr;
  }
  GameObject* canvas = CanvasTransform();
  if (!canvas) {
    Debug::LogError("UIManager: the scene has no object named \"Canvas\"; panel {0} cannot be placed", name);
    return nullptr;
  }
  auto prefab = engine::Resources::LoadPrefab(pathIt->second);
  if (!prefab) {
    Debug::LogError("UIManager: the template \"{0}\" of panel {1} cannot be loaded", pathIt->second, name);
    return nullptr;
  }
  // Built as the canvas's last child with its local layout, so it draws above the panels made before it.
  GameObject* object = engine::Instantiate(*prefab, canvas);
  if (!object) {
    Debug::LogError("UIManager: the template \"{0}\" of panel {1} cannot be instantiated", pathIt->second, name);
    return nullptr;
  }
  auto* panel = object->GetComponent<BasePanel>();
  if (!panel) {
    Debug::LogError("UIManager: the template \"{0}\" of panel {1} has no panel component on its root",
                    pathIt->second, name);
    GameObject::Destroy(object);
    return nullptr;
  }
  (*panelDict)[panelType] = panel;
  return panel;
}

BasePanel* UIManager::PushPanel(UIPanelType panelType) {
  if (!panelStack) panelStack = std::make_unique<std::vector<BasePanel*>>();
  if (!panelStack->empty()) panelStack->back()->OnPause();
  BasePanel* panel = GetPanel(panelType);
  if (!panel) return nullptr;
  // The tip draws above the panels: with 22 children or fewer position 21 is the last one.
  if (panelType == UIPanelType::TipsPanel) panel->gameObject()->SetSiblingIndex(21);
  panel->OnEnter();
  panelStack->push_back(panel);
  return panel;
}

void UIManager::PopPanel() {
  if (!panelStack) panelStack = std::make_unique<std::vector<BasePanel*>>();
  if (panelStack->empty()) return;
  BasePanel* top = panelStack->back();
  panelStack->pop_back();
  top->OnExit();
  if (!panelStack->empty()) panelStack->back()->OnResume();
}

BasePanel* UIManager::FindPanel(UIPanelType panelType) const {
  if (!panelDict) return nullptr;
  auto it = panelDict->find(panelType);
  return it == panelDict->end() ? nullptr : it->second;
}

std::vector<BasePanel*> UIManager::StackContents() const { return panelStack ? *panelStack : std::vector<BasePanel*>{}; }

std::optional<std::string> UIManager::PathOf(UIPanelType panelType) const {
  auto it = panelPathDict.find(panelType);
  if (it == panelPathDict.end()) return std::nullopt;
  return it->second;
}

void UIManager::ForgetPanel(BasePanel* panel) {
  if (!_instance) return;
  if (auto& dict = _instance->panelDict)
    for (auto it = dict->begin(); it != dict->end();)
      it = it->second == panel ? dict->erase(it) : std::next(it);
  if (auto& stack = _instance->panelStack) stack->erase(std::remove(stack->begin(), stack->end(), panel), stack->end());
}

void UIManager::ForgetCanvas(GameObject* canvas) {
  if (_instance && _instance->canvasTransform == canvas) _instance->canvasTransform = nullptr;
}

bool UIManager::LookupPanel(std::string_view name, GameObject*& object, bool& shown) {
  auto type = ParseUIPanelType(name);
  if (!type) return false;
  BasePanel* panel = _instance ? _instance->FindPanel(*type) : nullptr;
  object = panel ? panel->gameObject() : nullptr;
  shown = panel && panel->entered() && panel->visible();
  return true;
}
