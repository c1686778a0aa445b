#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "fx/CheckFrame.h"
#include "fx/Floating.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
class FloatingTest : public ::testing::Test {
protected:
  void SetUp() override {
    Engine::Reset();
    obj = GameObject::Create("Cloud");
    obj->rect.SetAnchoredPosition({100, 50});
  }
  void TearDown() override { Engine::Reset(); }
  void Run(int frames, float dt = 0.1f) {
    for (int i = 0; i < frames; ++i) Engine::Get().Frame(dt);
  }
  GameObject* obj;
};
} // namespace

TEST_F(FloatingTest, RisesAndSinksBackLegAfterLeg) {
  auto* f = obj->AddComponent<Floating>();
  f->MoveDirect = {0, 20};
  f->mSingleTime = 1;
  // Frame times chosen to be exact in binary, so that leg ends fall on known frames.
  const float dt = 0.125f;
  Run(4, dt);
  EXPECT_EQ(obj->rect.anchoredPosition(), Vector2(100, 60)); // half way up
  EXPECT_TRUE(f->Direct);
  Run(3, dt);
  EXPECT_EQ(obj->rect.anchoredPosition(), Vector2(100, 67.5f));
  Run(1, dt); // the turning frame: the leg ends, the position is not set in it
  EXPECT_FALSE(f->Direct);
  EXPECT_EQ(f->mTime, 0);
  EXPECT_EQ(obj->rect.anchoredPosition(), Vector2(100, 67.5f));
  EXPECT_EQ(f->StartPos, Vector2(100, 70));
  EXPECT_EQ(f->EndPos, Vector2(100, 50));
  Run(4, dt);
  EXPECT_EQ(obj->rect.anchoredPosition(), Vector2(100, 60)); // half way down
  Run(4, dt); // back at the start: the next leg heads up again
  EXPECT_TRUE(f->Direct);
  EXPECT_EQ(f->TempPos, Vector2(100, 70));
  EXPECT_EQ(f->RootPos, Vector2(100, 50));
  Run(2, dt);
  EXPECT_EQ(obj->rect.anchoredPosition(), Vector2(100, 55));
}

TEST_F(FloatingTest, ZeroLegTimeNeverMoves) {
  auto* f = obj->AddComponent<Floating>();
  f->MoveDirect = {30, 30};
  f->mSingleTime = 0;
  Run(10);
  EXPECT_EQ(obj->rect.anchoredPosition(), Vector2(100, 50));
  EXPECT_EQ(f->mRate, 1);
}

TEST_F(FloatingTest, KeepsTheFrameLoopAwakeWhileItMoves) {
  auto* f = obj->AddComponent<Floating>();
  f->MoveDirect = {0, 20};
  f->mSingleTime = 0.25f;
  for (int i = 0; i < 10; ++i) {
    Engine::Get().Frame(0.125f);
    Engine::Get().ClearDirty();
    EXPECT_EQ(Engine::Get().NextWakeDelay(), 0) << "frame " << i; // turning frames included
  }
}

TEST(CheckFrameTest, LeavesTheFrameLoopOnItsSecondFrame) {
  Engine::Reset();
  auto* o = GameObject::Create("Probe");
  auto* c = o->AddComponent<CheckFrame>();
  Engine::Get().Frame(0.1f);
  EXPECT_EQ(c->frameCnt, 1);
  EXPECT_TRUE(c->enabled());
  Engine::Get().Frame(0.1f);
  EXPECT_EQ(c->frameCnt, 2);
  EXPECT_FALSE(c->enabled());
  Engine::Get().Frame(0.1f);
  EXPECT_EQ(c->frameCnt, 2);
  Engine::Reset();
}
