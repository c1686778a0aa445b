#include "panels/ChoiceNotice.h"

#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "online/OnlineServices.h"
#include "online/TapTapLogin.h"
#include "panels/Sfx.h"
#include "ui/BasePanel.h"
#include "ui/ButtonWiring.h"
#include "ui/UIManager.h"

using engine::GameObject;

namespace {

ChoiceNotice* g_open = nullptr;

void SetLabel(engine::Button* button, const std::string& label) {
  if (!button) return;
  button->gameObject()->SetActive(!label.empty());
  if (auto* text = button->gameObject()->GetComponentInChildren<engine::Text>(true)) text->SetText(label);
}

// Another layer of its own in front of the panels that has the screen (privacy notice, login sheet, video):
// the back key is theirs to ignore. A layer that lets touches through (the host's view drawn over a screen)
// leaves the back key to the screen.
bool OverlayInFront() {
  for (auto& child : engine::Engine::Get().sceneRoot()->children()) {
    GameObject* o = child.get();
    if (o->destroyed() || !o->activeInHierarchy() || o->name == "Canvas") continue;
    if (!o->GetComponent<engine::Canvas>() || o->GetComponent<ChoiceNotice>()) continue;
    auto* group = o->GetComponent<engine::CanvasGroup>();
    if (group && !group->blocksRaycasts()) continue;
    return true;
  }
  return false;
}

// The topmost screen that is open as the player sees it (the last drawn), the main screen included; none
// before the game has one. The stack's order is not the drawing order: the start-up pushes the main screen
// again over the ready notice.
BasePanel* TopPanel(UIManager& ui) {
  GameObject* canvas = ui.CanvasTransform();
  if (!canvas) return nullptr;
  for (int i = canvas->childCount() - 1; i >= 0; --i) {
    auto* panel = canvas->GetChild(i)->GetComponent<BasePanel>();
    if (panel && panel->entered() && panel->visible()) return panel;
  }
  return nullptr;
}

void AskBeforeQuitting(Game& game) {
  ChoiceNotice* n = ChoiceNotice::Open(game, "退出游戏", "福气都为你存好了，\n确定要离开福猫吗？",
                                       {"继续祈福", nullptr}, {"退出游戏", [] { engine::Application::Quit(); }});
  if (n) n->onBack = [n] { n->Close(); };
}

void OnBackKey(Game& game) {
  if (ChoiceNotice* n = ChoiceNotice::Current()) {
    n->Back();
    return;
  }
  if (OverlayInFront()) return;
  BasePanel* top = TopPanel(game.ui);
  if (!top) return;
  if (top == game.ui.FindPanel(UIPanelType::GamePanel))
    AskBeforeQuitting(game);
  else
    top->OnBackKey();
}

void OnEnterKey(Game& game) {
  if (ChoiceNotice* n = ChoiceNotice::Current()) {
    n->Confirm();
    return;
  }
  if (OverlayInFront()) return;
  if (BasePanel* top = TopPanel(game.ui)) top->OnEnterKey();
}

} // namespace

void ChoiceNotice::Bind(engine::Binder& b) {
  b.Field("title", title);
  b.Field("message", message);
  b.Field("okBtn", okBtn);
  b.Field("otherBtn", otherBtn);
}

ChoiceNotice* ChoiceNotice::Current() { return g_open; }

ChoiceNotice* ChoiceNotice::Open(Game& game, const std::string& titleText, const std::string& messageText, Choice first,
                                 Choice second) {
  ChoiceNotice* n = g_open;
  if (!n) {
    GameObject* o = engine::Instantiate("UI/Notices/ChoiceNotice", nullptr, &game);
    n = o ? o->GetComponent<ChoiceNotice>() : nullptr;
    if (!n) {
      engine::Debug::LogError("ChoiceNotice: the notice template UI/Notices/ChoiceNotice cannot be used");
      if (o) GameObject::Destroy(o);
      return nullptr;
    }
    g_open = n;
    if (BasePanel* ready = game.ui.FindPanel(UIPanelType::ReadyPanel);
        ready && ready->entered() && ready->gameObject()->activeSelf()) {
      ready->gameObject()->SetActive(false);
      n->covered_ = ready;
    }
  }
  n->first_ = std::move(first);
  n->second_ = std::move(second);
  n->onBack = nullptr;
  if (n->title) n->title->SetText(titleText);
  if (n->message) n->message->SetText(messageText);
  SetLabel(n->okBtn, n->first_.label);
  SetLabel(n->otherBtn, n->second_.label);
  WireButton(n->okBtn, n, "ChoiceNotice", "okBtn", [n] { n->Choose(n->first_.action); });
  WireButton(n->otherBtn, n, "ChoiceNotice", "otherBtn", [n] { n->Choose(n->second_.action); });
  if (auto* pop = n->GetComponent<engine::FeedbackPlayer>()) {
    pop->Initialization();
    pop->PlayFeedbacks();
  }
  // The taps that were aimed at what stood here a moment ago do not choose.
  engine::UIInput::Get().IgnorePressesFor(0.3);
  sfx::Play(n->gameObject(), sfx::kPanelOpen);
  engine::Engine::MarkDirty();
  return n;
}

void ChoiceNotice::Choose(const std::function<void()>& action) {
  auto run = action; // the notice and its choices go with Close
  Close();
  if (run) run();
}

void ChoiceNotice::Close() {
  if (g_open == this) g_open = nullptr;
  if (covered_ && covered_->entered()) covered_->gameObject()->SetActive(true);
  covered_ = nullptr;
  gameObject()->SetActive(false);
  GameObject::Destroy(gameObject());
  engine::Engine::MarkDirty();
}

void ChoiceNotice::Back() {
  if (onBack) {
    auto run = onBack;
    run();
  }
}

void ChoiceNotice::Confirm() { Choose(first_.action); }

void ChoiceNotice::OnDestroy() {
  if (g_open == this) g_open = nullptr;
}

void InstallKeyRouting(Game& game) {
  engine::UIInput::Get().backHandler = [&game] { OnBackKey(game); };
  engine::UIInput::Get().enterHandler = [&game] { OnEnterKey(game); };
}

void RemoveKeyRouting() {
  engine::UIInput::Get().backHandler = nullptr;
  engine::UIInput::Get().enterHandler = nullptr;
}

void RegisterChoiceNotice() {
  engine::ComponentRegistry::Register<ChoiceNotice>("ChoiceNotice");
  // A soft pop for a screen opening; the main screen and the rain have their own sounds.
  BasePanel::anyEntered = [](BasePanel* panel) {
    UIManager* ui = Game::ScreensOf(*panel);
    if (!ui || panel == ui->FindPanel(UIPanelType::GamePanel) || panel == ui->FindPanel(UIPanelType::RedBagRainPanel))
      return;
    sfx::Play(panel->gameObject(), sfx::kPanelOpen);
  };
  TapTapLogin::refused = [](TapTapLogin& login, const std::string& reason) {
    ChoiceNotice::Open(login.layer().game(), "温馨提示", reason, {"重新登录", [&login] { login.TapLogin(); }},
                       {"退出游戏", [] { engine::Application::Quit(); }});
  };
}
