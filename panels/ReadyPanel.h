#pragma once
// The ready notice over the main screen when the game starts and after every reset. A new player reads what
// the first level needs; a returning player reads where they stand: the points still missing to the next
// level and the red bags waiting.
#include "ui/BasePanel.h"

#include <string>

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

private:
  // The notice's words, as its template gives them for a new player.
  struct Copy {
    std::string title, before, after, note;
  };
  Copy newcomer_;
  engine::Text *title_ = nullptr, *before_ = nullptr, *after_ = nullptr, *note_ = nullptr;
  void Say(const Copy& copy, int points); // points < 0: the number stays as it was
};
