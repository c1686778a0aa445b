#pragma once
// The cat offer: a one-off gift of blessing points, paid for with a rewarded video.
#include "ui/BasePanel.h"

#include <functional>
#include <string>

namespace engine {
class Button;
class FeedbackPlayer;
class Text;
} // namespace engine

class CatAdPanel : public BasePanel {
public:
  using Action = std::function<void()>;

  engine::Button* adBtn = nullptr;
  engine::Button* cancelBtn = nullptr;
  engine::Text* content = nullptr; // the points offered
  engine::FeedbackPlayer* feedbacks = nullptr;

  const char* TypeName() const override { return "CatAdPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;

  void Init(const std::string& txt, const Action& clickCall, const Action& adCall, const Action& cancelCall);
};
