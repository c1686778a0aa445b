#pragma once
// The privacy notice: a scene component on the notice's object (not a panel), drawn above the whole game
// and taking every touch until the player answers. Accepted once (the device text "Privacy" = "ok"), it
// never shows again and the game starts on the first frame; refusing quits and stores nothing, so the notice
// comes back at the next start.
#include "engine/Component.h"

class Privacy : public engine::Component {
public:
  static constexpr const char* kStoreKey = "Privacy";
  static constexpr const char* kAccepted = "ok";

  const char* TypeName() const override { return "Privacy"; }
  void Start() override;
  void Agreement();
  void Refuse();

private:
  void StartGame();
  bool started_ = false; // the game starts once per run, however often the agree button is hit
};
