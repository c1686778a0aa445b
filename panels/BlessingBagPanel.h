#pragma once
// The blessing bag: a rewarded video buys the automatic blessing, during which the main screen taps the pray
// button by itself for the seconds shown here.
#include "ui/BasePanel.h"

namespace engine {
class Button;
class Text;
} // namespace engine

class BlessingBagPanel : public BasePanel {
public:
  engine::Text* tipTxt = nullptr; // the seconds of the automatic blessing
  engine::Button* adBtn = nullptr;
  engine::Button* closeBtn = nullptr;
  engine::Button* cancelBtn = nullptr;

  const char* TypeName() const override { return "BlessingBagPanel"; }
  void Bind(engine::Binder& b) override;
  void Start() override;
  void OnEnter() override;

  void OnClickAd();

private:
  void StartWhenVideoGone();
};
