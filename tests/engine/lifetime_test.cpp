// What outlives its owner: timers, keyed listeners and designer-bound events of a destroyed component or
// object never run on it. Run under the address sanitizer, a call into a freed owner fails the test.
#include "engine/Engine.h"
#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/Lifetime.h"
#include "engine/Prefab.h"
#include "engine/Timers.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
int gCalls = 0; // counts calls that reached a live owner

struct Owner : Component {
  int hits = 0;
  void Hit() {
    ++hits; // a use after free under the sanitizer when the owner is gone
    ++gCalls;
  }
};
struct Caller : Component {
  Event<> onDone;
  void Bind(Binder& b) override { b.Field("onDone", onDone); }
};

class LifetimeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ComponentRegistry::Register<Owner>("LifetimeOwner");
    ComponentRegistry::Register<Caller>("LifetimeCaller");
    ComponentRegistry::RegisterMethod("LifetimeOwner.Hit", &Owner::Hit);
  }
  void SetUp() override {
    Engine::Reset();
    gCalls = 0;
  }
  void TearDown() override { Engine::Reset(); }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Engine::Get().Frame(1.0f / 60);
  }
  static Owner* MakeOwner(const char* name) { return GameObject::Create(name)->AddComponent<Owner>(); }
};
} // namespace

TEST_F(LifetimeTest, NamedTimersReplaceAndCancel) {
  Owner* o = MakeOwner("O");
  std::vector<int> fired;
  Timers::Add(o, "cd", 0.2f, [&] { fired.push_back(1); });
  Timers::Add(o, "cd", 0.5f, [&] { fired.push_back(2); }); // replaces the first
  Timers::Add(o, "other", 0.1f, [&] { fired.push_back(3); });
  Timers::Add(o, "gone", 0.1f, [&] { fired.push_back(4); });
  EXPECT_TRUE(Timers::Pending(o, "cd"));
  Timers::Cancel(o, "gone");
  Frames(60);
  EXPECT_EQ(fired, (std::vector<int>{3, 2}));
  EXPECT_FALSE(Timers::Pending(o, "cd"));

  Timers::Add(o, 0.1f, [&] { fired.push_back(5); });
  Timers::Add(o, 0.1f, [&] { fired.push_back(6); }); // unnamed: both stay
  Timers::Add(0.1f, [&] { fired.push_back(7); });    // no owner: CancelAll leaves it
  Timers::CancelAll(o);
  Frames(60);
  EXPECT_EQ(fired, (std::vector<int>{3, 2, 7}));
}

TEST_F(LifetimeTest, ADestroyedOwnersTimersNeverRun) {
  Owner* component = MakeOwner("ByComponent");
  Owner* byObject = MakeOwner("ByObject");
  Owner* survivor = MakeOwner("Survivor");
  Timers::Add(component, "tick", 0.5f, [component] { component->Hit(); });
  Timers::Add(byObject->gameObject(), 0.5f, [byObject] { byObject->Hit(); });
  Timers::Add(survivor, 0.5f, [survivor] { survivor->Hit(); });
  GameObject::Destroy(component->gameObject());
  GameObject::Destroy(byObject->gameObject());
  Frames(60); // both timers were due after their owners went
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(survivor->hits, 1);
  EXPECT_EQ(Timers::pendingCount(), 0);
}

TEST_F(LifetimeTest, AKeyedListenerGoesWithItsOwnerEvenWithinAnInvocation) {
  Event<> outlives;
  Owner* keep = MakeOwner("Keep");
  Owner* gone = MakeOwner("Gone");
  outlives.AddListener(ListenerKey{keep, "hit"}, [keep] { keep->Hit(); });
  outlives.AddListener(ListenerKey{gone, "hit"}, [gone] { gone->Hit(); });
  GameObject::Destroy(gone->gameObject());
  Frames(1);
  EXPECT_EQ(outlives.listenerCount(), 1);
  outlives.Invoke();
  EXPECT_EQ(keep->hits, 1);
  EXPECT_EQ(gCalls, 1);

  // An earlier listener drops the whole scene at once: the later one, already in the invocation's
  // snapshot, must not run on its freed owner.
  Event<> ev;
  Owner* late = MakeOwner("Late");
  ev.AddListener([] { Engine::Reset(); });
  ev.AddListener(ListenerKey{late, "hit"}, [late] { late->Hit(); });
  ev.Invoke();
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(ev.listenerCount(), 1);
}

TEST_F(LifetimeTest, ABoundEventFindsItsTargetGone) {
  auto prefab = ParsePrefab(R"({"name": "Panel",
    "components": [{"type": "LifetimeCaller", "onDone": [{"target": "Body", "method": "LifetimeOwner.Hit"},
                                                       {"target": "Keep", "method": "LifetimeOwner.Hit"}]}],
    "children": [{"name": "Body", "components": [{"type": "LifetimeOwner"}]},
                 {"name": "Keep", "components": [{"type": "LifetimeOwner"}]}]})",
                            "bound.json");
  ASSERT_TRUE(prefab);
  GameObject* root = Instantiate(*prefab);
  ASSERT_TRUE(root);
  auto* caller = root->GetComponent<Caller>();
  caller->onDone.Invoke();
  EXPECT_EQ(gCalls, 2);

  Ref<Owner> body(root->Find("Body")->GetComponent<Owner>());
  ASSERT_TRUE(body);
  GameObject::Destroy(root->Find("Body"));
  Frames(1);
  EXPECT_FALSE(body);
  caller->onDone.Invoke();
  EXPECT_EQ(gCalls, 3); // only Keep
  EXPECT_EQ(caller->onDone.listenerCount(), 1);
}

TEST_F(LifetimeTest, WhileAliveRunsOnlyWhileItsTargetLives) {
  Owner* o = MakeOwner("O");
  auto reward = WhileAlive(o, [o] { o->Hit(); });
  reward();
  GameObject::Destroy(o->gameObject());
  Frames(1);
  reward(); // a video paying out after the scene went
  EXPECT_EQ(gCalls, 1);
}

TEST_F(LifetimeTest, AComponentsAfterAndListenGoWithIt) {
  Owner* keep = MakeOwner("Keep");
  Owner* gone = MakeOwner("Gone");
  Event<int> ev;
  int sum = 0;
  keep->After(0.2f, [keep] { keep->Hit(); });
  gone->After(0.2f, [gone] { gone->Hit(); });
  keep->Listen(ev, [keep, &sum](int v) {
    keep->Hit();
    sum += v;
  });
  gone->Listen(ev, [gone](int) { gone->Hit(); });
  gone->Listen(ev, [gone](int) { gone->Hit(); }); // several of one owner all go
  EXPECT_EQ(ev.listenerCount(), 3);
  GameObject::Destroy(gone->gameObject());
  Frames(60);
  EXPECT_EQ(gCalls, 1); // keep's timer only
  EXPECT_EQ(ev.listenerCount(), 1);
  ev.Invoke(5);
  EXPECT_EQ(gCalls, 2);
  EXPECT_EQ(sum, 5);
  EXPECT_EQ(Timers::pendingCount(), 0);
}
