#pragma once
// A short message with a close button: the game's only way of telling the player about a failure or a
// result (Game::ShowTips). The panel manager puts it above the other panels.
#include "ui/BasePanel.h"

#include <string>

namespace engine {
class Button;
class Text;
} // namespace engine

class TipsPanel : public BasePanel {
public:
  engine::Button* closeBtn = nullptr;
  engine::Text* text = nullptr;

  const char* TypeName() const override { return "TipsPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Init(const std::string& txt);
};
