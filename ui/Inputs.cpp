/*
 * Bridges taps on an input field to the host keyboard. A click shows the keyboard and subscribes
 * three handlers, typed text is copied into the field, and leaving the field or destroying the
 * component unsubscribes them. attached_ records whether the handlers are registered, so exit and
 * destroy do nothing without a preceding click.
 */
#include "ui/Inputs.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"

void Inputs::Awake() {
  if (!input) input = GetComponent<engine::InputField>();
}

void Inputs::Bind(engine::Binder& b) { b.Field("input", input); }

bool Inputs::HostFlavour() { return engine::Application::platform() == "host"; }

void Inputs::OnPointerClick(engine::Vector2) {
  if (!HostFlavour() || !hostKeyboard_) return;
  const std::string text = input ? input->text() : std::string();
  const int limit = input ? input->characterLimit() : 0;
  // A limit of 0, as when there is no field, becomes 100; a limit of 12 is passed as 12.
  hostKeyboard_->ShowKeyboard(text, limit > 0 ? limit : 100, false, "done");
  // Keyed, so a second tap registers each handler once.
  hostKeyboard_->onInput.RemoveListener(engine::ListenerKey{this, "Inputs.OnInput"});
  hostKeyboard_->onInput.AddListener(engine::ListenerKey{this, "Inputs.OnInput"}, [this](const std::string& t) { OnInput(t); });
  hostKeyboard_->onConfirm.RemoveListener(engine::ListenerKey{this, "Inputs.OnConfirm"});
  hostKeyboard_->onConfirm.AddListener(engine::ListenerKey{this, "Inputs.OnConfirm"}, [this](const std::string& t) { OnConfirm(t); });
  hostKeyboard_->onComplete.RemoveListener(engine::ListenerKey{this, "Inputs.OnComplete"});
  hostKeyboard_->onComplete.AddListener(engine::ListenerKey{this, "Inputs.OnComplete"}, [this](const std::string& t) { OnComplete(t); });
  attached_ = true;
}

void Inputs::OnPointerExit() {
  if (!HostFlavour() || !hostKeyboard_ || !attached_) return;
  hostKeyboard_->HideKeyboard();
  Detach();
}

void Inputs::Detach() {
  if (!hostKeyboard_) return;
  hostKeyboard_->onInput.RemoveListener(engine::ListenerKey{this, "Inputs.OnInput"});
  hostKeyboard_->onConfirm.RemoveListener(engine::ListenerKey{this, "Inputs.OnConfirm"});
  hostKeyboard_->onComplete.RemoveListener(engine::ListenerKey{this, "Inputs.OnComplete"});
  attached_ = false;
}

void Inputs::OnInput(const std::string& text) {
  // The keyboard is shared through a static pointer, so its text is taken only while this field
  // has the focus.
  if (input && input->isFocused()) input->SetText(text);
}

void Inputs::OnConfirm(const std::string&) {}
void Inputs::OnComplete(const std::string&) {}

void Inputs::OnDestroy() {
  // The handlers capture this, so they must not outlive the component.
  if (attached_) Detach();
}
