#pragma once
// Moves its object back and forth between where it starts and a fixed displacement from there, each leg
// taking mSingleTime seconds of game time, for as long as the object is active.
#include "engine/Component.h"
#include "engine/Math.h"

class Floating : public engine::Component {
public:
  const char* TypeName() const override { return "Floating"; }

  engine::Vector2 MoveDirect;      // displacement of the far end from the starting position
  engine::Vector2 TempPos;         // the far end
  engine::Vector2 RootPos;         // the starting position
  engine::Vector2 StartPos;        // start of the current leg
  engine::Vector2 EndPos;          // end of the current leg
  float mSingleTime = 0;           // seconds per leg; 0 keeps the object where it is
  float mTime = 0;                 // seconds spent in the current leg
  float mRate = 0;                 // progress of the current leg
  bool Direct = true;              // the current leg heads for the far end

  void Start() override;
  void Update() override;
  void OnEnd();
  void Bind(engine::Binder& b) override;
};
