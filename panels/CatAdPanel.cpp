/*
 * Shows the points on offer and wires both buttons afresh at each Init, with the actions passed
 * in. Either button closes the screen: the ad button after the click action and the video request,
 * the cancel button before its own action.
 */
#include "panels/CatAdPanel.h"

#include "core/GameManager.h"
#include "engine/Feedback.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/OfferPanels.h"
#include "ui/ButtonWiring.h"

void CatAdPanel::Bind(engine::Binder& b) {
  b.Field("adBtn", adBtn);
  b.Field("cancelBtn", cancelBtn);
  b.Field("content", content);
}

void CatAdPanel::Awake() {
  BasePanel::Awake();
  feedbacks = GetComponent<engine::FeedbackPlayer>();
  if (feedbacks)
    feedbacks->Initialization();
  else
    engine::Debug::LogError("CatAdPanel: 面板上没有 FeedbackPlayer，打开时没有动画");
}

void CatAdPanel::Init(const std::string& txt, const Action& clickCall, const Action& adCall, const Action& cancelCall) {
  if (feedbacks) feedbacks->PlayFeedbacks();
  if (content) content->SetText(txt);
  WireButton(adBtn, this, "CatAdPanel", "adBtn", [this, clickCall, adCall] {
    if (clickCall) clickCall();
    if (auto* gm = Game::Of(*this)) {
      gm->ShowNextRewardAds();
      // Set after the request, replacing whatever action the field held until then.
      gm->csjCallback = adCall;
    }
    OnExit();
  });
  WireButton(cancelBtn, this, "CatAdPanel", "cancelBtn", [this, cancelCall] {
    OnExit();
    if (cancelCall) cancelCall();
  });
}
