#include "panels/BlessAdPanel.h"

#include "core/GameManager.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/OfferPanels.h"
#include "ui/ButtonWiring.h"

void BlessAdPanel::Bind(engine::Binder& b) {
  b.Field("adBtn", adBtn);
  b.Field("cancelBtn", cancelBtn);
  b.Field("content", content);
  b.Field("timeTxt", timeTxt);
}

void BlessAdPanel::Awake() {
  BasePanel::Awake();
  feedbacks = GetComponent<engine::FeedbackPlayer>();
  if (feedbacks)
    feedbacks->Initialization();
  else
    engine::Debug::LogError("BlessAdPanel: 面板上没有 FeedbackPlayer，打开时没有动画");
}

void BlessAdPanel::Init(const std::string& txt, const std::string& count, const Action& clickCall, const Action& adCall,
                        const Action& cancelCall) {
  if (feedbacks) feedbacks->PlayFeedbacks();
  if (content) content->SetText(txt);
  // The lead names the multiplier the table gives, whatever it is.
  if (engine::GameObject* leadObj = gameObject()->Find("Frame/Lead"))
    if (auto* lead = leadObj->GetComponent<engine::Text>()) lead->SetText("观看视频，每次祈福福气×" + txt);
  if (timeTxt) timeTxt->SetText(count);
  // The click action runs before the video is asked for; the reward is handed over after the request and
  // runs when the video pays out. The screen closes whether or not a video could be shown.
  WireButton(adBtn, this, "BlessAdPanel", "adBtn", [this, clickCall, adCall] {
    if (clickCall) clickCall();
    if (auto* gm = Game::Of(*this)) {
      gm->ShowNextRewardAds();
      gm->csjCallback = adCall;
    }
    OnExit();
  });
  WireButton(cancelBtn, this, "BlessAdPanel", "cancelBtn", [this, cancelCall] {
    OnExit();
    if (cancelCall) cancelCall();
  });
}
