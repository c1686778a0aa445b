/*
 * Covers what game code waits on: coroutines, timers, the engine's wake-up delay, events and
 * seeded random numbers. The fixture resets the engine around each of its tests and steps it by
 * hand in frames of a sixtieth of a second, so waits are counted in frames and no real time
 * passes. Coroutines started on a component move forward inside those frames and leave traces in a
 * log, a counter or a destructor flag, which the tests read between steps. The event and random
 * tests need no engine and use no fixture.
 */
#include "engine/Engine.h"
#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/Timers.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
// Its coroutines use members through `this`, so they depend on the component staying alive while
// they are suspended. Each log entry marks the point reached after a wait.
struct Worker : Component {
  std::vector<std::string> log;
  bool flag = false;
  ~Worker() override = default;
  Task Seconds() {
    log.emplace_back("begin");
    co_await WaitForSeconds{0.5f};
    log.emplace_back("half");
    co_await WaitUntil{[this] { return flag; }};
    log.emplace_back("flag");
    co_await WaitForEndOfFrame{};
    log.emplace_back("end");
  }
  // Counts before it waits, so merely starting it already makes the counter 1.
  Task Forever(int* counter) {
    for (;;) {
      ++*counter;
      co_await NextFrame{};
    }
  }
};

// Lives in the coroutine's frame, so its destructor tells exactly when that frame is destroyed,
// even if the coroutine never gets past its wait.
struct Guard {
  bool* destroyed;
  ~Guard() { *destroyed = true; }
};
struct Holder : Component {
  Task Hold(bool* destroyed) { // NOLINT(readability-non-const-parameter): the guard writes through it
    Guard g{destroyed};
    co_await WaitForSeconds{100};
  }
};

class TaskTest : public ::testing::Test {
protected:
  void SetUp() override { Engine::Reset(); }
  void TearDown() override { Engine::Reset(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Engine::Get().Frame(1.0f / 60);
  }
};
} // namespace

TEST_F(TaskTest, WaitsInGameTime) {
  auto* w = GameObject::Create("W")->AddComponent<Worker>();
  w->StartCoroutine(w->Seconds());
  EXPECT_EQ(w->log, (std::vector<std::string>{"begin"})); // runs at once to its first wait
  // 29 frames are about 0.483 s, just short of the 0.5 s wait. Two more make 31, one beyond the
  // exact 30, so float rounding cannot decide the result.
  Frames(29);
  EXPECT_EQ(w->log.size(), 1u);
  Frames(2);
  EXPECT_EQ(w->log.back(), "half");
  Frames(5);
  EXPECT_EQ(w->log.back(), "half");
  w->flag = true;
  // One frame is enough for both entries: the flag is seen during the frame and the end-of-frame
  // wait finishes in that same frame.
  Frames(1);
  EXPECT_EQ(w->log, (std::vector<std::string>{"begin", "half", "flag", "end"}));
}

TEST_F(TaskTest, StopDestroysTheFrame) {
  bool destroyed = false;
  auto* h = GameObject::Create("H")->AddComponent<Holder>();
  auto id = h->StartCoroutine(h->Hold(&destroyed));
  EXPECT_FALSE(destroyed);
  // The 100 s wait is nowhere near over and no frame is run, so the guard can only fire because
  // stopping destroys the suspended frame at once.
  h->StopCoroutine(id);
  EXPECT_TRUE(destroyed);
}

TEST_F(TaskTest, TasksOfDestroyedOrDeactivatedComponentsNeverResume) {
  int a = 0, b = 0;
  auto* o1 = GameObject::Create("O1");
  auto* w1 = o1->AddComponent<Worker>();
  w1->StartCoroutine(w1->Forever(&a));
  auto* o2 = GameObject::Create("O2");
  auto* w2 = o2->AddComponent<Worker>();
  w2->StartCoroutine(w2->Forever(&b));
  Frames(3);
  // One count when the coroutine starts and one for each of the three frames.
  EXPECT_EQ(a, 4);
  GameObject::Destroy(o1);
  o2->SetActive(false);
  Frames(3);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 4);
  w2->StopAllCoroutines();
}

TEST_F(TaskTest, TimersFireOnceInOrderAndNotInTheFrameTheyWereAdded) {
  std::vector<int> fired;
  Timers::Add(1.0f, [&] { fired.push_back(1); });
  Timers::Add(1.0f, [&] { fired.push_back(2); });
  Timers::Add(0.5f, [&] {
    fired.push_back(0);
    Timers::Add(0, [&] { fired.push_back(9); }); // added while timers run: a later frame
  });
  // 30 frames reach 0.5 s, so the first timer fires here. The zero-delay timer it adds is already
  // due but waits for the next frame, which keeps a timer that adds itself again from looping
  // forever within one frame.
  Frames(30);
  EXPECT_EQ(fired, (std::vector<int>{0}));
  Frames(1);
  EXPECT_EQ(fired, (std::vector<int>{0, 9}));
  // 61 frames in total, just past 1 s. The two timers due at the same time fire in the order they
  // were added.
  Frames(30);
  EXPECT_EQ(fired, (std::vector<int>{0, 9, 1, 2}));
  Frames(100);
  EXPECT_EQ(fired.size(), 4u);
  EXPECT_EQ(Timers::pendingCount(), 0);
}

TEST_F(TaskTest, NextWakeDelayLetsAnIdleLoopSleep) {
  Frames(1);
  EXPECT_EQ(Engine::Get().NextWakeDelay(), 0); // the first frame marked the scene dirty
  Engine::Get().ClearDirty();
  // Infinity means nothing is scheduled, so a loop may sleep until something outside wakes it.
  EXPECT_TRUE(std::isinf(Engine::Get().NextWakeDelay()));
  Timers::Add(2.0f, [] {});
  EXPECT_NEAR(Engine::Get().NextWakeDelay(), 2.0, 1e-6);
}

// A looping animation that asks for ambient frames: full rate while the player is active, the slower pace
// after a while without input, and full rate again with the next input.
struct Breathing : Component {
  void Update() override { Engine::RequestAmbientFrame(); }
};

TEST_F(TaskTest, AmbientFramesSlowDownWithoutInputAndComeBackAtOnce) {
  GameObject::Create("Cat")->AddComponent<Breathing>();
  auto delayAfterAFrame = [] {
    Engine::Get().Frame(1.0f / 60);
    // A dirty scene would force the delay to 0 and hide the pace, so it is cleared before asking.
    Engine::Get().ClearDirty();
    return Engine::Get().NextWakeDelay();
  };
  EXPECT_EQ(delayAfterAFrame(), 0) << "without a pace every ambient frame comes at once";
  Engine::Get().SetAmbientPace(5, 20);
  Engine::NoteInput();
  EXPECT_EQ(delayAfterAFrame(), 0) << "just after input";
  // 300 frames are 5 s without input, the first number given to SetAmbientPace; the second, 20
  // frames a second, gives the expected delay of 1/20 s.
  for (int i = 0; i < 5 * 60; ++i) Engine::Get().Frame(1.0f / 60);
  EXPECT_NEAR(delayAfterAFrame(), 1.0 / 20, 1e-6) << "five seconds without input";
  const double before = Time::time;
  Engine::Get().Frame(0.05f); // the slow frame: game time moves on by what passed
  EXPECT_NEAR(Time::time - before, 0.05, 1e-6);
  Engine::NoteInput();
  EXPECT_EQ(Engine::Get().NextWakeDelay(), 0) << "a tap brings the full rate back at once";
  Engine::Get().SetAmbientPace(0, 0);
}

TEST(EventTest, KeyedRegistrationAndSnapshotInvoke) {
  Event<int> ev;
  int owner = 0;
  std::vector<int> got;
  // Removing a key that was never added does nothing, so callers can remove and then add without
  // checking first.
  ev.RemoveListener(ListenerKey{&owner, "tap"});
  ev.AddListener({&owner, "tap"}, [&](int v) { got.push_back(v); });
  ev.RemoveListener(ListenerKey{&owner, "tap"});
  ev.AddListener({&owner, "tap"}, [&](int v) { got.push_back(v); });
  ev.Invoke(1);
  EXPECT_EQ(got, (std::vector<int>{1})); // remove-then-add: exactly once

  // Declared ahead of the listener that captures it by reference; its real value arrives only when
  // the second listener is added below.
  ListenerHandle second = 0;
  ev.AddListener([&](int v) {
    got.push_back(v * 10);
    ev.AddListener([&](int x) { got.push_back(x * 100); }); // runs from the next invocation
    ev.RemoveListener(second);                            // does not run again, not even now
  });
  second = ev.AddListener([&](int v) { got.push_back(-v); });
  got.clear();
  ev.Invoke(2);
  // The keyed listener pushes 2 and the next one 20. The last would push -2 but was removed during
  // this very call, and the listener added during it stays silent until the next.
  EXPECT_EQ(got, (std::vector<int>{2, 20}));
  got.clear();
  ev.Invoke(3);
  // The listener added during the previous call now pushes 300. Another one is added during this
  // call and has to wait in turn.
  EXPECT_EQ(got, (std::vector<int>{3, 30, 300}));
  ev.RemoveAllListeners();
  EXPECT_EQ(ev.listenerCount(), 0);
}

TEST(RandomTest, SeededAndInRange) {
  Random::Seed(42);
  std::vector<int> a;
  for (int i = 0; i < 20; ++i) a.push_back(Random::Range(0, 3));
  Random::Seed(42);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::Range(0, 3), a[i]);
  for (int i = 0; i < 1000; ++i) {
    float p = Random::Percent();
    ASSERT_GE(p, 0.0f);
    ASSERT_LT(p, 100.0f);
    // The upper bound is excluded for integers: Range(5, 7) gives 5 or 6, never 7.
    int r = Random::Range(5, 7);
    ASSERT_TRUE(r == 5 || r == 6);
  }
  // An empty range returns its lower bound.
  EXPECT_EQ(Random::Range(4, 4), 4);
}
