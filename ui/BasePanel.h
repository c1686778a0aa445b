#pragma once
// Base of every screen panel: a component on the root object of the panel's template, shown and hidden
// through the canvas group of that object. Panels are created once and never destroyed in a run.
#include "engine/Component.h"

#include <functional>

namespace engine {
class CanvasGroup;
}
class UIManager;

class BasePanel : public engine::Component {
public:
  // Runs after every exit of the panel while it is set. Set by whoever opens the panel; the panel never
  // clears it, so it runs again on every later exit until an opener sets another one.
  std::function<void()> closeCallback;

  // Derived panels override these and call the base version first.
  void Awake() override;
  virtual void OnEnter();
  virtual void OnPause();
  virtual void OnResume();
  virtual void OnExit();
  virtual void changeIndex();
  // The phone's back key with this panel on top: what its cancel or close button does (an offer declined
  // by the back key is declined as by its button), else a plain close, unless the panel knows better.
  virtual void OnBackKey();
  // Enter with this panel on top: the panel's main action, if it has one.
  virtual void OnEnterKey() {}
  // Seconds after this panel opens or closes in which presses do nothing: a full-screen panel must not
  // take, or let through to the screen below, the taps the player aimed at what stood there before.
  virtual double touchGuard() const { return 0; }
  // Runs whenever any panel is entered (the game's sound for a panel opening).
  static inline std::function<void(BasePanel*)> anyEntered;

  void OnDestroy() override;

  engine::CanvasGroup* GetCanvasGroup() const { return canvasGroup; }
  // The panel manager that made it (none: made otherwise, or the manager has gone); it tells it when it goes.
  UIManager* manager() const { return manager_; }
  void SetManager(UIManager* manager) { manager_ = manager; }
  // Entered and not exited since.
  bool entered() const { return entered_; }
  // Drawn and taking touches as the player sees it: active, alpha above 0.
  bool visible() const;

protected:
  engine::CanvasGroup* canvasGroup = nullptr;

private:
  bool entered_ = false;
  UIManager* manager_ = nullptr;
};
