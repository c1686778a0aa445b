#include "fx/Floating.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/Time.h"

using engine::Vector2;

void Floating::Bind(engine::Binder& b) {
  b.Field("MoveDirect", MoveDirect);
  b.Field("mSingleTime", mSingleTime);
}

void Floating::Start() {
  Vector2 here = rect().anchoredPosition();
  TempPos = here + MoveDirect;
  RootPos = here;
  StartPos = here;
  EndPos = TempPos;
  Direct = true;
  mTime = 0;
}

void Floating::Update() {
  mTime += engine::Time::deltaTime;
  if (mSingleTime == 0) {
    mRate = 1;
    OnEnd();
    return;
  }
  // The turning frame sets no position, so nothing may be redrawn then: keep the loop awake explicitly (unless
  // nothing of it can be seen).
  if (!gameObject()->hiddenOnScreen()) engine::Engine::RequestAmbientFrame();
  mRate = mTime / mSingleTime;
  if (mRate < 1)
    rect().SetAnchoredPosition(StartPos + (EndPos - StartPos) * mRate);
  else
    OnEnd();
}

void Floating::OnEnd() {
  if (Direct) {
    StartPos = TempPos;
    EndPos = RootPos;
    Direct = false;
  } else {
    StartPos = RootPos;
    EndPos = TempPos;
    Direct = true;
  }
  mTime = 0;
}
