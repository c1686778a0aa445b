#include "panels/AdOfferPanel.h"

#include "core/Game.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "ui/ButtonWiring.h"

const char* AdOfferPanel::TypeName() const { return gameObject() ? gameObject()->name.c_str() : "AdOfferPanel"; }

void AdOfferPanel::Bind(engine::Binder& b) {
  b.Field("adBtn", adBtn);
  b.Field("cancelBtn", cancelBtn);
  b.Field("content", content);
  b.Field("timeTxt", timeTxt);
}

void AdOfferPanel::Awake() {
  BasePanel::Awake();
  feedbacks = GetComponent<engine::FeedbackPlayer>();
  if (feedbacks)
    feedbacks->Initialization();
  else
    engine::Debug::LogError("{0}: 面板上没有 FeedbackPlayer，打开时没有动画", TypeName());
}

void AdOfferPanel::Init(const Texts& texts, const Action& clickCall, const Action& adCall, const Action& cancelCall) {
  if (feedbacks) feedbacks->PlayFeedbacks();
  if (content) content->SetText(texts.content);
  if (timeTxt) timeTxt->SetText(texts.time);
  if (!texts.lead.empty())
    if (engine::GameObject* leadObj = gameObject()->Find("Frame/Lead"))
      if (auto* lead = leadObj->GetComponent<engine::Text>()) lead->SetText(texts.lead);
  // The click action runs before the video is asked for; the reward goes with the request and runs when
  // the video pays out. The screen closes whether or not a video could be shown.
  WireButton(adBtn, this, TypeName(), "adBtn", [this, clickCall, adCall] {
    if (clickCall) clickCall();
    if (const Game* game = Game::Of(*this)) game->ShowNextRewardAds(adCall);
    OnExit();
  });
  WireButton(cancelBtn, this, TypeName(), "cancelBtn", [this, cancelCall] {
    OnExit();
    if (cancelCall) cancelCall();
  });
}
