#include "fx/CheckFrame.h"

void CheckFrame::Update() {
  if (frameCnt++ == 1) {
    // The engine has no removal of a single component: switched off, it is gone from the frame loop for good.
    SetEnabled(false);
  }
}
