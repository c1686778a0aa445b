/*
 * Shows and hides a panel by changing its canvas group, leaving the object active and in place.
 * Awake finds or adds the group, OnEnter and OnExit set its alpha and touch blocking and keep the
 * entered flag, and OnExit finishes with the close action. The back key presses a usable button or
 * falls back to OnExit, and OnDestroy tells the manager to forget the panel.
 */
#include "ui/BasePanel.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Widgets.h"

#include "ui/UIManager.h"
#include <string_view>

void BasePanel::Awake() {
  canvasGroup = GetComponent<engine::CanvasGroup>();
  if (!canvasGroup) {
    // Showing and hiding go through the group; a template without one still works.
    engine::Debug::LogWarning("panel {0} has no CanvasGroup on its root; one is added", gameObject()->name);
    canvasGroup = gameObject()->AddComponent<engine::CanvasGroup>();
  }
}

void BasePanel::OnEnter() {
  entered_ = true;
  if (touchGuard() > 0) engine::UIInput::Get().IgnorePressesFor(touchGuard());
  if (anyEntered) anyEntered(this);
  if (!canvasGroup) return;
  canvasGroup->SetBlocksRaycasts(true);
  canvasGroup->SetAlpha(1);
}

void BasePanel::OnPause() {}
void BasePanel::OnResume() {}
void BasePanel::changeIndex() {}

void BasePanel::OnExit() {
  entered_ = false;
  if (touchGuard() > 0) engine::UIInput::Get().IgnorePressesFor(touchGuard());
  if (canvasGroup) {
    canvasGroup->SetBlocksRaycasts(false);
    canvasGroup->SetAlpha(0);
  }
  if (closeCallback) {
    // A copy: the action may set another close action (or reopen this panel) while it runs.
    auto action = closeCallback;
    action();
  }
}

namespace {
// Depth-first: a match deep inside the first child comes before a later direct child. Branches
// marked destroyed are skipped.
engine::GameObject* FindNamed(engine::GameObject* o, std::string_view name) {
  for (auto& child : o->children()) {
    if (child->destroyed()) continue;
    if (child->name == name) return child.get();
    if (engine::GameObject* found = FindNamed(child.get(), name)) return found;
  }
  return nullptr;
}
} // namespace

void BasePanel::OnBackKey() {
  // cancelBtn has priority wherever it stands in the tree. Just the first match of a name is
  // tried; if it is hidden, disabled or not interactable, the next name follows.
  for (const char* name : {"cancelBtn", "closeBtn"}) {
    engine::GameObject* o = FindNamed(gameObject(), name);
    auto* button = o && o->activeInHierarchy() ? o->GetComponent<engine::Button>() : nullptr;
    if (button && button->enabled() && button->IsInteractable()) {
      button->onClick.Invoke();
      return;
    }
  }
  OnExit();
}

bool BasePanel::visible() const {
  return gameObject() && gameObject()->activeInHierarchy() && (!canvasGroup || canvasGroup->alpha() > 0);
}

void BasePanel::OnDestroy() {
  if (manager_) manager_->ForgetPanel(this);
}
