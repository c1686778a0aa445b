#pragma once
// The paid reset: for a rewarded video, a fresh row of random titles and a fixed bonus of points. Level,
// points, red bags, titles and wishes stay.
#include "ui/BasePanel.h"

namespace engine {
class Button;
class Text;
} // namespace engine
class Game;

class ResetPanel : public BasePanel {
public:
  engine::Button* closeBtn = nullptr;
  engine::Button* cancleBtn = nullptr;
  engine::Button* adBtn = nullptr;
  engine::Text* text = nullptr;     // the explanation, set in the template
  engine::Text* pointTxt = nullptr; // optional: the bonus, "+100 祈福值"
  int point = 0;                // the bonus points, read from the constants table on the first frame
  Game* game = nullptr;

  const char* TypeName() const override { return "ResetPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;

  void OnAd();
  // What the video pays for; the ad provider runs it once the video has been watched.
  void ResetReward();
};
