#pragma once
// Two pages of information: how to play, and about the game. The screen keeps the page it was left on.
#include "ui/BasePanel.h"

namespace engine {
class Button;
class GameObject;
class Text;
} // namespace engine

class InfoPanel : public BasePanel {
public:
  engine::Button* closeBtn = nullptr;
  engine::GameObject* content1 = nullptr;
  engine::GameObject* content2 = nullptr;
  engine::Text* pageTxt = nullptr;
  engine::Text* versionTxt = nullptr; // the about line, which names the program's version
  engine::Button* leftPageBtn = nullptr;
  engine::Button* rightPageBtn = nullptr;

  const char* TypeName() const override { return "InfoPanel"; }
  void Bind(engine::Binder& b) override;
  void Start() override;

  void OnClickLeftPage();
  void OnClickRightPage();
};
