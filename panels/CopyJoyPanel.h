#pragma once
// Shared joy: a gift of blessing points that can be taken once an hour. The wait survives restarts through
// the stored time of the last gift.
#include "ui/BasePanel.h"

#include <chrono>

namespace engine {
class Button;
class Countdown;
class Text;
} // namespace engine
class Game;

class CopyJoyPanel : public BasePanel {
public:
  static constexpr int kWaitSeconds = 3600;

  // ---- designer-set widgets ----
  engine::Button* closeBtn = nullptr;
  engine::Button* shareBtn = nullptr;
  engine::Text* content = nullptr;
  engine::Text* redBagCnt = nullptr;
  engine::Countdown* countdown = nullptr;
  engine::Text* shareTxt = nullptr;

  int point = 0;
  int leftTime = 0; // seconds until the gift can be taken again; 0 or less: now
  std::chrono::system_clock::time_point lastTime{};
  Game* game = nullptr;

  const char* TypeName() const override { return "CopyJoyPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;
  void OnEnter() override;
  void OnExit() override;

  void UpdateWishCnt();
  void Countdown();
  void OnShare();
  void OnCountdownComplete();

private:
  // "1/1" and a spent-looking button while the gift of this hour has been taken; "0/1" when it can be.
  void ShowTaken(bool taken);
};
