#pragma once
// The friends' ranking. The mini-game host draws it itself over the body of the screen; the device flavour
// has no host, and the body says where the friends' ranking can be seen.
#include "ui/BasePanel.h"

namespace engine {
class Button;
class GameObject;
class RawImage;
} // namespace engine
class Game;

class FriendsRankPanel : public BasePanel {
public:
  engine::RawImage* rankBody = nullptr;      // where the host draws the friends' ranking
  engine::GameObject* rankContent = nullptr; // not filled by the game
  engine::Button* closeBtn = nullptr;
  Game* game = nullptr;

  const char* TypeName() const override { return "FriendsRankPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void OnEnter() override;
  // However the panel closes (its X, "知道了", the back key), the host's ranking goes with it.
  void OnExit() override;

  // Asks the host to show its friends' ranking over rankBody. The device flavour has no host: nothing to ask.
  void ShowRankWX();
};
