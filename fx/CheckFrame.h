#pragma once
// Lives for two frames: on its second frame it takes itself off its object.
#include "engine/Component.h"

class CheckFrame : public engine::Component {
public:
  const char* TypeName() const override { return "CheckFrame"; }
  int frameCnt = 0; // frames seen
  void Update() override;
};
