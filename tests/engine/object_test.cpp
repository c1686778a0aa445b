/*
 * Checks the object tree and the frame loop: lookup by path, reparenting, anchored rectangles, and
 * the order in which component callbacks run. In the lifecycle tests Recorder components append a
 * tagged line per callback to a shared vector, and the test compares that vector with the expected
 * sequence after running frames of 1/60 s. The engine is one instance shared by the whole process,
 * so the fixture resets it around each test. Objects belong to the engine; the tests hold plain
 * pointers that go stale once a frame removes the object.
 */
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
struct Recorder : Component {
  std::vector<std::string>* log;
  std::string tag;
  // The log has to arrive through the constructor: Awake runs inside AddComponent, before the
  // caller gets the pointer back, and the callbacks write through log without a null test.
  explicit Recorder(std::vector<std::string>* l = nullptr, std::string t = "r") : log(l), tag(std::move(t)) {}
  void Awake() override { log->push_back(tag + ".Awake"); }
  void Start() override { log->push_back(tag + ".Start"); }
  void Update() override { log->push_back(tag + ".Update"); }
  void OnEnable() override { log->push_back(tag + ".OnEnable"); }
  void OnDisable() override { log->push_back(tag + ".OnDisable"); }
  void OnDestroy() override { log->push_back(tag + ".OnDestroy"); }
  void OnApplicationQuit() override { log->push_back(tag + ".Quit"); }
  void OnApplicationFocus(bool f) override { log->push_back(tag + (f ? ".Focus" : ".Blur")); }
};

struct Spawner : Component {
  std::vector<std::string>* log;
  explicit Spawner(std::vector<std::string>* l = nullptr) : log(l) {}
  void Update() override {
    // The frame number already reads 1 during the first Update after a reset. Testing for it adds
    // a single Recorder; without the test every frame would add another.
    if (Time::frameCount == 1) gameObject()->AddComponent<Recorder>(log, "late");
  }
};

class EngineTest : public ::testing::Test {
protected:
  void SetUp() override { Engine::Reset(); }
  // Components still alive here get their OnDestroy from this reset and write to the log, so a
  // vector local to a test body would already be gone.
  void TearDown() override { Engine::Reset(); }
  void Frame() { Engine::Get().Frame(1.0f / 60); }
  std::vector<std::string> log_; // outlives the scene, which TearDown destroys
};
} // namespace

TEST_F(EngineTest, TreeFindSiblingsAndPaths) {
  auto* root = GameObject::Create("Canvas");
  auto* a = GameObject::Create("A", root);
  auto* b = GameObject::Create("B", root);
  auto* c = GameObject::Create("C", a);
  EXPECT_EQ(root->Find("A/C"), c);
  EXPECT_EQ(root->Find("A/X"), nullptr);
  // Two steps up lead from C over A to Canvas, then down to B. A leading slash starts at the
  // scene's roots instead.
  EXPECT_EQ(c->Resolve("../../B"), b);
  EXPECT_EQ(c->Resolve("/Canvas/B"), b);
  EXPECT_EQ(c->Path(), "Canvas/A/C");
  EXPECT_EQ(a->parent(), root);
  EXPECT_EQ(root->parent(), nullptr);
  EXPECT_EQ(Engine::Get().FindRoot("Canvas"), root);

  // The children go from [A, B] to [B, A]; index 99 below becomes 1, the last place of two.
  b->SetSiblingIndex(0);
  EXPECT_EQ(root->GetChild(0), b);
  EXPECT_EQ(a->GetSiblingIndex(), 1);
  b->SetSiblingIndex(99); // clamped
  EXPECT_EQ(root->GetChild(1), b);
}

TEST_F(EngineTest, ActiveInHierarchyFollowsParents) {
  auto* root = GameObject::Create("Root");
  auto* child = GameObject::Create("Child", root);
  root->SetActive(false);
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  auto* other = GameObject::Create("Other");
  child->SetParent(other);
  EXPECT_TRUE(child->activeInHierarchy());
  EXPECT_EQ(other->GetChild(0), child);
  EXPECT_EQ(root->childCount(), 0);
}

TEST_F(EngineTest, SetParentKeepsWorldPositionOrLocalValues) {
  auto* canvas = GameObject::Create("Canvas");
  canvas->rect.SetSizeDelta({1080, 1920});
  canvas->rect.SetPivot({0, 0});
  auto* p1 = GameObject::Create("P1", canvas);
  p1->rect.SetAnchoredPosition({100, 200});
  auto* p2 = GameObject::Create("P2", canvas);
  p2->rect.SetAnchoredPosition({-50, 0});
  p2->rect.SetLocalScale({2, 2});
  auto* o = GameObject::Create("O", p1);
  o->rect.SetAnchoredPosition({10, 10});
  Vector2 before = o->WorldPosition();
  Vector2 sizeBefore = {o->WorldRect().w, o->WorldRect().h};

  // P2 is scaled by 2 and P1 is not, so O can keep its world position and size only if its local
  // values are recomputed for the new parent.
  o->SetParent(p2, true);
  Vector2 after = o->WorldPosition();
  EXPECT_NEAR(after.x, before.x, 1e-3);
  EXPECT_NEAR(after.y, before.y, 1e-3);
  EXPECT_NEAR(o->WorldRect().w, sizeBefore.x, 1e-3);
  EXPECT_NEAR(o->WorldRect().h, sizeBefore.y, 1e-3);

  o->SetParent(p1, false);
  EXPECT_NE(o->rect.anchoredPosition(), Vector2(10, 10)); // local values kept from under P2
  Vector2 local = o->rect.anchoredPosition();
  o->SetParent(p2, false);
  EXPECT_EQ(o->rect.anchoredPosition(), local);
}

TEST_F(EngineTest, AnchorsStretchAndPivot) {
  auto* canvas = GameObject::Create("Canvas");
  canvas->rect.SetSizeDelta({1000, 2000});
  canvas->rect.SetPivot({0, 0});
  auto* bar = GameObject::Create("Bar", canvas);
  bar->rect.SetAnchors({0, 1}, {1, 1}); // along the bottom edge
  bar->rect.SetPivot({0.5f, 1});
  bar->rect.SetSizeDelta({-100, 50});
  // Across, the anchors span 1000 and the size delta takes 100 off, leaving 900; the pivot at 0.5
  // centres it, so x = 500 - 450 = 50. Down, both anchors sit at 1, so the span is 0 and the
  // height is the delta, 50; the pivot at 1 puts the lower edge at 2000 and y at 1950.
  Rect r = bar->WorldRect();
  EXPECT_FLOAT_EQ(r.x, 50);
  EXPECT_FLOAT_EQ(r.w, 900);
  EXPECT_FLOAT_EQ(r.y, 1950);
  EXPECT_FLOAT_EQ(r.h, 50);
}

TEST_F(EngineTest, LifecycleOrder) {
  auto& log = log_;
  auto* o = GameObject::Create("O");
  o->AddComponent<Recorder>(&log, "a");
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  log.clear();
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a.Start", "a.Update"}));
  log.clear();
  o->SetActive(false);
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a.OnDisable"})); // inactive: no Update
  log.clear();
  o->SetActive(true);
  Engine::Get().ApplicationFocus(false);
  Engine::Get().ApplicationQuit();
  GameObject::Destroy(o);
  // Quit is still the last entry, so Destroy itself runs no callback: neither OnDisable nor
  // OnDestroy has been logged, and o may still be read until the next frame ends.
  EXPECT_EQ(log.back(), "a.Quit");
  EXPECT_TRUE(o->destroyed());
  EXPECT_EQ(Engine::Get().sceneRoot()->childCount(), 1); // still in the tree until the frame ends
  log.clear();
  Frame(); // marked at once, so no Update in its last frame; removed at the frame's end
  EXPECT_EQ(log, (std::vector<std::string>{"a.OnDestroy"}));
  EXPECT_EQ(Engine::Get().sceneRoot()->childCount(), 0);
}

TEST_F(EngineTest, ComponentAddedDuringFrameStartsNextFrame) {
  auto& log = log_;
  auto* o = GameObject::Create("O");
  o->AddComponent<Spawner>(&log);
  // The Recorder is added from within an Update, so Awake and OnEnable follow at once, while Start
  // and Update wait for the next frame.
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
  log.clear();
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"late.Start", "late.Update"}));
}

TEST_F(EngineTest, StartWaitsUntilActive) {
  auto& log = log_;
  auto* o = GameObject::Create("O");
  o->SetActive(false);
  o->AddComponent<Recorder>(&log, "a");
  Frame();
  // Awake does not depend on the object being active, but OnEnable and Start do. Activation later
  // does not repeat Awake.
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake"}));
  o->SetActive(true);
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update"}));
}

TEST_F(EngineTest, DestroyOfParentAndChildInOneFrame) {
  auto& log = log_;
  auto* p = GameObject::Create("P");
  auto* c = GameObject::Create("C", p);
  c->AddComponent<Recorder>(&log, "c");
  p->AddComponent<Recorder>(&log, "p");
  GameObject::Destroy(c);
  // C is now marked twice over, by itself and as part of P's subtree, yet its OnDestroy must run
  // exactly once. The order between the two is not checked.
  GameObject::Destroy(p);
  EXPECT_TRUE(c->destroyed());
  log.clear();
  Frame();
  EXPECT_EQ(std::count(log.begin(), log.end(), "c.OnDestroy"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "p.OnDestroy"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "c.Update"), 0);
}

// A component may speak to another tree in its OnDestroy while both go in the same frame (a screen to the
// scene's manager when a run ends): every OnDestroy runs before any object is freed, in the order destroyed.
TEST_F(EngineTest, OnDestroyStillReachesAnotherTreeGoingInTheSameFrame) {
  struct Neighbour : Component {
    Recorder* other = nullptr;
    std::vector<std::string>* log = nullptr;
    void OnDestroy() override { log->push_back("neighbour sees " + other->tag); }
  };
  auto& log = log_;
  auto* a = GameObject::Create("A");
  auto* b = GameObject::Create("B");
  auto* rec = b->AddComponent<Recorder>(&log, "b");
  auto* n = a->AddComponent<Neighbour>();
  n->other = rec;
  n->log = &log;
  log.clear();
  // B goes first, so its own OnDestroy has already run when A's Neighbour reads the tag through
  // its plain pointer.
  GameObject::Destroy(b);
  GameObject::Destroy(a);
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"b.OnDestroy", "neighbour sees b"}));
  log.clear();
  auto* c = GameObject::Create("C");
  c->AddComponent<Recorder>(&log, "c");
  auto* d = GameObject::Create("D");
  d->AddComponent<Recorder>(&log, "d");
  log.clear();
  // Reset runs the pending OnDestroy calls itself, with no frame needed.
  Engine::Reset();
  EXPECT_EQ(log, (std::vector<std::string>{"c.OnDestroy", "d.OnDestroy"})) << "a new run ends the old in scene order";
}

TEST_F(EngineTest, TimeAdvancesByFixedDelta) {
  for (int i = 0; i < 60; ++i) Frame();
  // Time is static, so these totals hold only because SetUp's reset starts it from zero again.
  EXPECT_NEAR(Time::time, 1.0, 1e-6);
  EXPECT_EQ(Time::frameCount, 60);
  EXPECT_FLOAT_EQ(Time::deltaTime, 1.0f / 60);
}
