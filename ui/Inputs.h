#pragma once
// Connects an input field to the host's on-screen keyboard in the host flavour. In the device flavour the
// field takes the keyboard directly and this component does nothing.
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Widgets.h"

#include <string>

// The host's keyboard as the input bridge sees it; the host integration provides one.
class HostKeyboard {
public:
  virtual ~HostKeyboard() = default;
  virtual void ShowKeyboard(const std::string& defaultValue, int maxLength, bool multiple,
                            const std::string& confirmType) = 0;
  virtual void HideKeyboard() = 0;
  // Each carries the text typed so far.
  engine::Event<const std::string&> onInput, onConfirm, onComplete;
};

class Inputs : public engine::Component, public engine::IPointerClickHandler, public engine::IPointerExitHandler {
public:
  engine::InputField* input = nullptr;

  static void SetHostKeyboard(HostKeyboard* keyboard) { hostKeyboard_ = keyboard; }
  static HostKeyboard* hostKeyboard() { return hostKeyboard_; }

  void Awake() override;
  void Bind(engine::Binder& b) override;
  void OnDestroy() override;

  void OnPointerClick(engine::Vector2 canvasPos) override;
  void OnPointerExit() override;
  void OnInput(const std::string& text);
  void OnConfirm(const std::string& text);
  void OnComplete(const std::string& text);

private:
  static bool HostFlavour();
  void Detach();
  static inline HostKeyboard* hostKeyboard_ = nullptr;
  bool attached_ = false;
};
