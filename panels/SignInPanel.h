#pragma once
// The seven-day sign-in: the week's days (claimed, today, to come; day 7 the big one), the days claimed in a
// row and the claim button. A claim pays at once, with a burst over the day claimed; the points rise on the
// main screen's bar when the player goes back to it.
#include "core/SignIn.h"
#include "ui/BasePanel.h"

#include <memory>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Text;
} // namespace engine

class SignInPanel : public BasePanel {
public:
  // ---- designer-set widgets ----
  engine::Button* closeBtn = nullptr;
  engine::Button* claimBtn = nullptr;
  engine::Text* claimTxt = nullptr;
  engine::Text* streakTxt = nullptr;
  // The seven days, each with "Ring" (today), "Card", "Name", "Bag", "Gift" and "Stamp" (claimed).
  std::vector<engine::GameObject*> days;

  const char* TypeName() const override { return "SignInPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void OnEnter() override;
  void OnExit() override;
  void OnEnterKey() override { OnClaim(); }
  void OnDestroy() override;
  void Update() override;

  void OnClaim();
  // Shows the week as the store and the clock say now.
  void Refresh();

private:
  void OnClaimed(const signin::Outcome& outcome);

  // The service may answer after this panel is gone (the run ended): the answer then only pays.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int shownDay_ = -1;         // the day the week was drawn for
  unsigned shownChanges_ = 0; // signin::Changes() when it was drawn
  bool asking_ = false;       // a claim waits for the service
  bool paidNow_ = false;      // points were paid since the panel opened: the main screen shows them on close
};

// On the main screen's sign-in button: shows its child "New" while a claim waits today.
class SignInBadge : public engine::Component {
public:
  const char* TypeName() const override { return "SignInBadge"; }
  void Start() override;
  void Update() override;

private:
  void Show();
  int day_ = -1;
  unsigned seen_ = 0;
};

void RegisterSignInPanel();
