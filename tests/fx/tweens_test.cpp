// The widget tweens: a fill that is given a new target mid-way ends there, and a scale set away from rest
// springs back to it, again each time it is set away.
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Widgets.h"
#include "fx/Tweens.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
class TweensTest : public ::testing::Test {
protected:
  void SetUp() override { Engine::Reset(); }
  void TearDown() override { Engine::Reset(); }
  static void Run(float seconds) {
    for (float t = 0; t < seconds; t += 1.0f / 60) Engine::Get().Frame(1.0f / 60);
  }
};
} // namespace

TEST_F(TweensTest, AFillRetargetedMidWayEndsAtTheNewTarget) {
  auto* o = GameObject::Create("Bar");
  auto* image = o->AddComponent<Image>();
  auto* fill = o->AddComponent<FillTween>();
  fill->Play(0.2f, 0.8f);
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.2f);
  Run(0.2f);
  const float midway = image->fillAmount();
  EXPECT_GT(midway, 0.2f);
  EXPECT_LT(midway, 0.8f);
  fill->Retarget(0.5f);
  Run(1);
  EXPECT_FALSE(fill->running());
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.5f);
}

TEST_F(TweensTest, AScaleSetAwayFromRestSpringsBack) {
  auto* o = GameObject::Create("Bag");
  auto* spring = o->AddComponent<ScaleSpring>();
  spring->restScale = {1, 1};
  for (int pop = 0; pop < 2; ++pop) {
    o->rect.SetLocalScale({0.7f, 0.7f});
    Run(0.1f);
    EXPECT_NE(o->rect.localScale().x, 0.7f) << "pop " << pop;
    EXPECT_NE(o->rect.localScale().x, 1.0f) << "pop " << pop;
    Run(1);
    EXPECT_FLOAT_EQ(o->rect.localScale().x, 1.0f) << "pop " << pop;
    EXPECT_FLOAT_EQ(o->rect.localScale().y, 1.0f) << "pop " << pop;
  }
}
