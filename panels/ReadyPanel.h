#pragma once
// The ready notice over the main screen when the game starts and after every reset: the points that level 1
// needs. Its close action (set by the main screen) shows the row of titles again.
#include "ui/BasePanel.h"

namespace engine {
class Button;
class Text;
} // namespace engine

class ReadyPanel : public BasePanel {
public:
  engine::Button* closeBtn = nullptr;
  engine::Text* content = nullptr;

  const char* TypeName() const override { return "ReadyPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void OnEnter() override;
};
