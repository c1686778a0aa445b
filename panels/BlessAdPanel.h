#pragma once
// The blessing offer: every pray tap is worth a multiple of its points for a while, paid for with a
// rewarded video. The scheduler pushes the screen and calls Init with the texts and its three actions.
#include "ui/BasePanel.h"

#include <functional>
#include <string>

namespace engine {
class Button;
class FeedbackPlayer;
class Text;
} // namespace engine

class BlessAdPanel : public BasePanel {
public:
  using Action = std::function<void()>;

  engine::Button* adBtn = nullptr;
  engine::Button* cancelBtn = nullptr;
  engine::Text* content = nullptr; // the multiplier
  engine::Text* timeTxt = nullptr; // seconds the effect lasts
  engine::FeedbackPlayer* feedbacks = nullptr; // the appearance, on the panel's own object

  const char* TypeName() const override { return "BlessAdPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;

  // Every opening replaces the texts and the buttons' actions of the one before; actions may be empty.
  void Init(const std::string& txt, const std::string& count, const Action& clickCall, const Action& adCall,
            const Action& cancelCall);
};
