/*
 * Plays the panel's feedback and wires the two buttons to the actions passed to Init. The click
 * handlers keep copies of the actions, so the caller's own need not outlive the call.
 */
#include "panels/RedBagAdPanel.h"

#include "engine/Feedback.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/OfferPanels.h"
#include "ui/ButtonWiring.h"

void RedBagAdPanel::Bind(engine::Binder& b) {
  b.Field("adBtn", adBtn);
  b.Field("cancelBtn", cancelBtn);
}

void RedBagAdPanel::Init(const Action& adCall, const Action& cancelCall) {
  if (auto* player = GetComponent<engine::FeedbackPlayer>()) {
    player->Initialization();
    player->PlayFeedbacks();
  }
  // No video here: taking the offer runs the reward at once.
  WireButton(adBtn, this, "RedBagAdPanel", "adBtn", [this, adCall] {
    // The reward runs while the panel is still open, and the panel closes after it.
    if (adCall) adCall();
    OnExit();
  });
  // The other way round from taking the offer: the panel exits first, so the cancel action runs
  // after OnExit has returned.
  WireButton(cancelBtn, this, "RedBagAdPanel", "cancelBtn", [this, cancelCall] {
    OnExit();
    if (cancelCall) cancelCall();
  });
}
