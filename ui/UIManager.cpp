/*
 * Opens screen panels by type and keeps them on a stack. PushPanel pauses the top, asks GetPanel
 * for the panel and enters it; GetPanel answers from a dictionary or builds the panel, going from
 * table row to canvas to template. The table is read on first need. Panels and the canvas are held
 * as plain pointers to scene objects, so their destruction is reported through ForgetPanel and
 * ForgetCanvas, and the destructor cuts those links when the manager goes first.
 */
#include "ui/UIManager.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Resources.h"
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
  // Null once the manager has gone, which makes a later OnDestroy do nothing.
  UIManager* manager = nullptr;
  void OnDestroy() override {
    if (manager) manager->ForgetCanvas(gameObject());
  }
};

GameObject* FindNamed(GameObject* o, std::string_view name) {
  // Direct children are checked before deeper levels, so a canvas at the top of the scene wins
  // over one nested in an earlier branch.
  for (auto& ch : o->children())
    if (ch->name == name && !ch->destroyed()) return ch.get();
  for (auto& ch : o->children())
    if (auto* found = FindNamed(ch.get(), name)) return found;
  return nullptr;
}

// Reads the table; answers false (and logs why) when the table cannot be used.
bool ReadTable(std::string_view text, UIManager::UIPanelTypeJson& out) {
  using json = nlohmann::json;
  // With exceptions off, bad text yields a discarded value instead of a throw.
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

UIManager::UIManager() = default;

UIManager::~UIManager() {
  if (panelDict)
    for (auto& [type, panel] : *panelDict)
      if (panel) panel->SetManager(nullptr);
  if (canvasTransform)
    if (auto* link = canvasTransform->GetComponent<CanvasLink>()) link->manager = nullptr;
}

void UIManager::ReadTableOnce() const {
  if (tableRead_) return;
  // Set before parsing, so a missing or refused table is logged once and not read again on later
  // calls.
  tableRead_ = true;
  const_cast<UIManager*>(this)->ParseUIPanelTypeJson();
}

void UIManager::ParseUIPanelTypeJson() {
  tableRead_ = true;
  // Emptied first, so a failure below leaves no path from an earlier read in use.
  panelPathDict.clear();
  auto text = engine::Resources::LoadText("UIPanelType");
  if (!text) return; // the loader has logged the missing resource
  UIPanelTypeJson table;
  if (!ReadTable(*text, table)) {
    Debug::LogError("UIPanelType: the panel table is not used; no panel can be opened");
    return;
  }
  // Filled aside and moved in at the end: a duplicate type found in the last row still leaves no
  // panel to open.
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
  // An object can be marked destroyed while its pointer is still cached, so the mark is checked
  // too.
  if (canvasTransform && !canvasTransform->destroyed()) return canvasTransform;
  canvasTransform = FindNamed(engine::Engine::Get().sceneRoot(), "Canvas");
  if (canvasTransform) {
    auto* link = canvasTransform->GetComponent<CanvasLink>();
    // An existing link is reused, and a later manager takes it over and gets the notice from then
    // on.
    if (!link) link = canvasTransform->AddComponent<CanvasLink>();
    link->manager = this;
  }
  return canvasTransform;
}

BasePanel* UIManager::GetPanel(UIPanelType panelType) {
  ReadTableOnce();
  if (!panelDict) panelDict = std::make_unique<std::map<UIPanelType, BasePanel*>>();
  // A panel already made needs neither table row nor canvas, and is returned without being
  // entered.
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
    // Without this the unusable object would stay on the canvas.
    GameObject::Destroy(object);
    return nullptr;
  }
  (*panelDict)[panelType] = panel;
  // Lets the panel's OnDestroy reach ForgetPanel; otherwise the dictionary would keep a dangling
  // pointer.
  panel->SetManager(this);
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
  // Taken off before OnExit, since the close action run there may push panels of its own; the
  // resume below goes to whatever is on top afterwards.
  panelStack->pop_back();
  top->OnExit();
  if (!panelStack->empty()) panelStack->back()->OnResume();
}

// Never builds a panel or reads the table; null means the panel is not made yet or has gone.
BasePanel* UIManager::FindPanel(UIPanelType panelType) const {
  if (!panelDict) return nullptr;
  auto it = panelDict->find(panelType);
  return it == panelDict->end() ? nullptr : it->second;
}

std::vector<BasePanel*> UIManager::StackContents() const { return panelStack ? *panelStack : std::vector<BasePanel*>{}; }

std::optional<std::string> UIManager::PathOf(UIPanelType panelType) const {
  ReadTableOnce();
  auto it = panelPathDict.find(panelType);
  if (it == panelPathDict.end()) return std::nullopt;
  return it->second;
}

void UIManager::ForgetPanel(BasePanel* panel) {
  if (panelDict)
    for (auto it = panelDict->begin(); it != panelDict->end();)
      it = it->second == panel ? panelDict->erase(it) : std::next(it);
  // Removes each occurrence: {Game, Wish, Wish} becomes {Game} when Wish goes. Neither OnExit nor
  // OnResume is called.
  if (panelStack) panelStack->erase(std::remove(panelStack->begin(), panelStack->end(), panel), panelStack->end());
}

void UIManager::ForgetCanvas(GameObject* canvas) {
  // Another canvas going must not clear the one in use.
  if (canvasTransform == canvas) canvasTransform = nullptr;
}

// False means an unknown name. A known panel not made yet answers true with object null and shown
// false; one fetched by GetPanel but never entered is not shown even if its alpha is above 0.
bool UIManager::LookupPanel(std::string_view name, GameObject*& object, bool& shown) const {
  auto type = ParseUIPanelType(name);
  if (!type) return false;
  BasePanel* panel = FindPanel(*type);
  object = panel ? panel->gameObject() : nullptr;
  shown = panel && panel->entered() && panel->visible();
  return true;
}
