#pragma once
// The offers paid for with a rewarded video, one screen under two templates: the blessing offer (every pray
// tap worth a multiple of its points for a while: the multiplier and the seconds it lasts) and the cat offer
// (a one-off gift of points). The scheduler pushes the screen and calls Init with the texts and its three
// actions.
#include "ui/BasePanel.h"

#include <functional>
#include <string>

namespace engine {
class Button;
class FeedbackPlayer;
class Text;
} // namespace engine

class AdOfferPanel : public BasePanel {
public:
  using Action = std::function<void()>;

  struct Texts {
    std::string content; // the multiplier, or the points offered
    std::string time;    // the seconds the blessing lasts (the cat offer has no time)
    std::string lead;    // the line under the title; empty keeps the template's
  };

  engine::Button* adBtn = nullptr;
  engine::Button* cancelBtn = nullptr;
  engine::Text* content = nullptr;
  engine::Text* timeTxt = nullptr; // only in the blessing offer's template
  engine::FeedbackPlayer* feedbacks = nullptr; // the appearance, on the panel's own object

  // The panel's object carries its template's (and its registered type's) name.
  const char* TypeName() const override;
  void Bind(engine::Binder& b) override;
  void Awake() override;

  // Every opening replaces the texts and the buttons' actions of the one before; actions may be empty.
  void Init(const Texts& texts, const Action& clickCall, const Action& adCall, const Action& cancelCall);
};
