#include "panels/GetBlessNamePanel.h"

#include "core/GameManager.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/BlessingPanelsDetail.h"
#include "panels/GamePanel.h"
#include "ui/ButtonWiring.h"

using engine::Debug;
using engine::GameObject;

namespace {
constexpr const char* kPanel = "GetBlessNamePanel";
} // namespace

void GetBlessNamePanel::Bind(engine::Binder& b) {
  b.Field("closeBtn", closeBtn);
  b.Field("nameTxt", nameTxt);
  b.Field("normalBg", normalBg);
  b.Field("lightBg", lightBg);
  b.Field("audioes", audioes);
}

void GetBlessNamePanel::Awake() {
  BasePanel::Awake();
  feedbacks = GetComponent<engine::FeedbackPlayer>();
  if (feedbacks)
    feedbacks->Initialization();
  else
    Debug::LogError("{0}: 面板上没有反馈播放器", kPanel);
  WireButton(closeBtn, this, kPanel, "closeBtn", [this] { OnExit(); });
}

void GetBlessNamePanel::Init(const std::string& titelName) {
  if (nameTxt) nameTxt->SetText(titelName);
  Game* gm = Game::Of(*this);
  // Asked before the title is lit, so a title of the row counts whether it was lit already or not.
  const bool inSet = gm && gm->progression.randomTitles.Find(titelName) != nullptr;
  const std::size_t clip = inSet ? 1 : 0;
  auto* sound = feedbacks ? feedbacks->GetFeedback<engine::SoundFeedback>(0) : nullptr;
  if (!sound)
    Debug::LogError("{0}: 第一个反馈不是声音", kPanel);
  else if (clip >= audioes.size())
    Debug::LogError("{0}: audioes 缺少第 {1} 个声音", kPanel, clip);
  else
    sound->clip = audioes[clip];
  if (normalBg) normalBg->SetActive(!inSet);
  if (lightBg) lightBg->SetActive(inSet);
  // A title of the row that was lit before lights nothing new: the note says where it went instead.
  const std::string* lit = inSet ? gm->progression.randomTitles.Find(titelName) : nullptr;
  if (GameObject* noteObj = lightBg ? lightBg->Find("Note") : nullptr)
    if (auto* note = noteObj->GetComponent<engine::Text>()) {
      if (litNote_.empty()) litNote_ = note->text();
      note->SetText(lit && *lit == "1" ? kAlreadyLitNote : litNote_);
    }
  if (feedbacks) feedbacks->PlayFeedbacks();
}

void GetBlessNamePanel::OnExit() {
  // The base exit runs the opener's close action (the red-bag offer roll) before the title is lit.
  BasePanel::OnExit();
  if (GamePanel* main = blessing_detail::MainScreen(*this, kPanel)) main->AfterGetTitle();
}
