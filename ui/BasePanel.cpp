#include "ui/BasePanel.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Widgets.h"
#include "ui/UIManager.h"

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

bool BasePanel::visible() const {
  return gameObject() && gameObject()->activeInHierarchy() && (!canvasGroup || canvasGroup->alpha() > 0);
}

void BasePanel::OnDestroy() { UIManager::ForgetPanel(this); }
