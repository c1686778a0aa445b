#pragma once
// The red-bag offer as a screen of its own: its take button runs the reward directly, without a video.
// The scheduler starts the rain without it; the screen completes the set of panels.
#include "ui/BasePanel.h"

#include <functional>

namespace engine {
class Button;
}

class RedBagAdPanel : public BasePanel {
public:
  using Action = std::function<void()>;

  engine::Button* adBtn = nullptr;
  engine::Button* cancelBtn = nullptr;

  const char* TypeName() const override { return "RedBagAdPanel"; }
  void Bind(engine::Binder& b) override;

  void Init(const Action& adCall, const Action& cancelCall);
};
