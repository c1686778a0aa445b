#pragma once
// A notice in the game's own style with a message and two choices, standing in front of everything else
// (the privacy notice and the panels included). It asks before the game quits and tells why a login did not
// let the player in. One is open at a time; opening another replaces its texts and choices.
#include "engine/Component.h"

#include <functional>
#include <string>

namespace engine {
class Button;
class Text;
} // namespace engine

class BasePanel;

class Game;

class ChoiceNotice : public engine::Component {
public:
  struct Choice {
    std::string label;
    std::function<void()> action; // runs after the notice has closed
  };

  // ---- designer-set ----
  engine::Text* title = nullptr;
  engine::Text* message = nullptr;
  engine::Button* okBtn = nullptr;    // the first choice
  engine::Button* otherBtn = nullptr; // the second choice

  // What the back key does with the notice open: none keeps it (the player must choose).
  std::function<void()> onBack;

  const char* TypeName() const override { return "ChoiceNotice"; }
  void Bind(engine::Binder& b) override;

  static ChoiceNotice* Open(Game& game, const std::string& titleText, const std::string& messageText, Choice first,
                            Choice second);
  // The open notice, or none.
  static ChoiceNotice* Current();
  void Close();
  void Back();
  // The first choice, as Enter chooses it.
  void Confirm();

  void OnDestroy() override;

private:
  void Choose(const std::function<void()>& action);
  Choice first_, second_;
  // The ready notice that this one stands in for while it is open: one notice at a time on the screen.
  BasePanel* covered_ = nullptr;
};

// The back key and Enter of the run's screens as a phone's back key and a dialog's default button: the open
// notice first, then the topmost screen; on the main screen the back key asks before quitting. The run
// installs it at its start and removes it at its end.
void InstallKeyRouting(Game& game);
void RemoveKeyRouting();
// Registers the notice, the panels' opening sound and the answer to a login that lets nobody in: a notice
// with the reason, a new login, or quitting.
void RegisterChoiceNotice();
