/*
 * Turns JSON templates into object trees and checks what the tree holds, or what is reported when
 * the template is faulty. ParsePrefab refuses text that is not readable JSON; Instantiate finds
 * wrong types, fields, paths and methods, and then answers null with an empty scene. The Probe and
 * Target components are registered by name once for the suite, since templates refer to them by
 * those names. The engine is reset before and after each test, so the scene starts empty.
 */
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
// Counts its calls, so a test can see that an event bound by name in a template reached this very
// component.
struct Target : Component {
  int taps = 0;
  void Tap() { ++taps; }
};
// Has a field for each kind of value the templates here bind: numbers, text, lists, references by
// path and an event. The pointers refer to objects of the scene and are not owned.
struct Probe : Component {
  int count = 0;
  float speed = 0;
  std::string label;
  std::vector<int> steps;
  GameObject* other = nullptr;
  Target* target = nullptr;
  std::vector<GameObject*> slots;
  Event<> onDone;
  bool awoke = false;
  GameObject* otherAtAwake = nullptr;
  Context* contextAtAwake = nullptr;
  // Copies the reference and the context as they are at this moment; read only after Instantiate,
  // they could not show whether they were set before or after waking.
  void Awake() override {
    awoke = true;
    otherAtAwake = other;
    contextAtAwake = context();
  }
  // The quoted names are the keys a template may use. A key with no matching field here, such as
  // "colour", is a fault and is not skipped.
  void Bind(Binder& b) override {
    b.Field("count", count);
    b.Field("speed", speed);
    b.Field("label", label);
    b.Field("steps", steps);
    b.Field("other", other);
    b.Field("target", target);
    b.Field("slots", slots);
    b.Field("onDone", onDone);
  }
};

class PrefabTest : public ::testing::Test {
protected:
  // The registry keeps its entries across Engine::Reset: SetUp resets after this has run, and the
  // templates still find their types.
  static void SetUpTestSuite() {
    ComponentRegistry::Register<Probe>("Probe");
    ComponentRegistry::Register<Target>("Target");
    ComponentRegistry::RegisterMethod("Target.Tap", &Target::Tap);
  }
  void SetUp() override { Engine::Reset(); }
  void TearDown() override { Engine::Reset(); }
};

// Both "other" and "target" are given as paths, and the type of the field decides what is stored:
// the object itself, or the Target component on it. Body is inactive on purpose, so the lookups
// and the event must also work on an inactive object.
const char* kGood = R"({
  "name": "Panel", "rect": {"fill": true},
  "components": [{"type": "Probe", "count": 3, "speed": 1.5, "label": "祈福", "steps": [1, 2],
                  "other": "Body/Leaf", "target": "Body", "slots": ["Body", "Body/Leaf"],
                  "onDone": [{"target": "Body", "method": "Target.Tap"}]}],
  "children": [{"name": "Body", "active": false, "rect": {"anchor": [0, 0], "pos": [10, 20], "size": [30, 40]},
                "components": [{"type": "Target"}],
                "children": [{"name": "Leaf"}]}]
})";
} // namespace

// A run hands its context to the objects made for it: a root object is made with it, and every object
// made under one takes it, the whole tree of a template included, before anything of the template wakes.
TEST_F(PrefabTest, ObjectsMadeUnderAnObjectOfARunBelongToTheRunBeforeTheyWake) {
  // The contexts are compared by address only: one for the run, one to show that an explicit
  // choice beats the parent's.
  Context run, other;
  GameObject* canvas = GameObject::Create("Canvas", nullptr, &run);
  EXPECT_EQ(GameObject::Create("Loose")->context(), nullptr) << "a root made without one has none";
  EXPECT_EQ(GameObject::Create("Own", canvas, &other)->context(), &other) << "one given at creation wins";
  auto prefab = ParsePrefab(kGood, "good.json");
  ASSERT_NE(prefab, nullptr);
  GameObject* panel = Instantiate(*prefab, canvas);
  ASSERT_NE(panel, nullptr);
  auto* probe = panel->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->contextAtAwake, &run);
  // Leaf lies two levels below the template's root, so the context must be passed all the way down
  // and not just to the root.
  EXPECT_EQ(panel->Find("Body/Leaf")->context(), &run);
  EXPECT_EQ(panel->Find("Body")->GetComponent<Target>()->context(), &run);
}

// Compares each kind of bound value with the template's text, then fires the event to show that
// its target and method were resolved.
TEST_F(PrefabTest, BuildsBindsAndAwakes) {
  auto prefab = ParsePrefab(kGood, "good.json");
  ASSERT_TRUE(prefab);
  GameObject* root = Instantiate(*prefab);
  ASSERT_TRUE(root);
  auto* p = root->GetComponent<Probe>();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->count, 3);
  EXPECT_FLOAT_EQ(p->speed, 1.5f);
  EXPECT_EQ(p->label, "祈福");
  EXPECT_EQ(p->steps, (std::vector<int>{1, 2}));
  EXPECT_EQ(p->other, root->Find("Body/Leaf"));
  EXPECT_EQ(p->otherAtAwake, p->other); // fields are bound before Awake
  ASSERT_TRUE(p->target);
  EXPECT_EQ(p->slots.size(), 2u);
  EXPECT_FALSE(root->Find("Body")->activeSelf());
  EXPECT_EQ(root->Find("Body")->rect.anchoredPosition(), Vector2(10, 20));
  // The one listener comes from the template's "onDone" entry and calls Tap on Body, although Body
  // is inactive.
  p->onDone.Invoke();
  EXPECT_EQ(p->target->taps, 1);
}

// Each template has a single fault and is valid JSON, so parsing succeeds and the error must come
// from Instantiate. A fault in a child names the node by its path from the root, as 'A/B'.
TEST_F(PrefabTest, FaultsAnswerNoneWithOneErrorNamingFileNodeAndProblem) {
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"({"name": "A", "components": [{"type": "Nope"}]})", "unknown component type \"Nope\""},
      {R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Probe", "other": "X/Y"}]}]})",
       "node 'A/B': field \"other\": no object at path \"X/Y\""},
      {R"({"name": "A", "components": [{"type": "Probe", "colour": 1}]})", "has no field \"colour\""},
      {R"({"name": "A", "components": [{"type": "Probe", "count": "three"}]})", "field \"count\" must be an integer"},
      {R"({"name": "A", "components": [{"type": "Probe", "onDone": [{"target": ".", "method": "Target.Nope"}]}]})",
       "method \"Target.Nope\" is not registered"},
      {R"({"name": "A", "rect": {"pos": [1]}})", "rect.pos is not [x, y]"},
  };
  for (const auto& c : cases) {
    // A new capture for each template, so that exactly one error can be demanded of it.
    LogCapture log;
    auto prefab = ParsePrefab(c.json, "bad.json");
    ASSERT_TRUE(prefab);
    EXPECT_EQ(Instantiate(*prefab), nullptr) << c.json;
    auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u) << c.json;
    EXPECT_NE(errors[0].find("bad.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
    // No parent was given, so a half-built tree would show up as a child of the scene root.
    EXPECT_EQ(Engine::Get().sceneRoot()->childCount(), 0) << "nothing is left behind";
  }
}

TEST_F(PrefabTest, TextThatDoesNotParseIsReported) {
  // The first text is cut short. The second is complete, but 1e999 is too large for a double, so
  // it already fails in the parser.
  for (const char* text : {"{\"name\": ", R"({"name": "A", "rect": {"pos": [1e999, 0]}})"}) {
    LogCapture log;
    EXPECT_EQ(ParsePrefab(text, "broken.json"), nullptr) << text;
    ASSERT_EQ(log.Errors().size(), 1u) << text;
    EXPECT_NE(log.Errors()[0].find("broken.json"), std::string::npos);
  }
}

// Values of the wrong kind where the loader used to trust the text: each is one error naming the file and
// the node, the load answers none and nothing is left behind (they ended the game before).
TEST_F(PrefabTest, WrongKindsAndRangesAreFaultsNotCrashes) {
  // These are all valid JSON, so the fault shows only when a value meets the place it is meant
  // for. 3000000000 is above the int limit of 2147483647, and 1e300 fits a double but not a float,
  // whose limit is about 3.4e38.
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"({"name": 7})", "\"name\" is not a text"},
      {R"({"name": "A", "children": [{"name": ["B"]}]})", "node 'A': a node's \"name\" is not a text"},
      {R"({"name": "A", "components": [{"type": 3}]})", "node 'A': a component entry needs a \"type\" that is a text"},
      {R"({"name": "A", "components": [{"count": 3}]})", "needs a \"type\""},
      {R"({"name": "A", "components": [{"type": "Probe", "count": 3000000000}]})", "field \"count\" must be an integer"},
      {R"({"name": "A", "components": [{"type": "Probe", "speed": 1e300}]})", "field \"speed\" must be a number"},
      {R"({"name": "A", "components": [{"type": "Probe", "steps": [1, 2.5]}]})", "field \"steps\""},
      {R"({"name": "A", "components": [{"type": "Probe", "onDone": [{"target": 5, "method": "Target.Tap"}]}]})",
       "node 'A'"},
      {R"({"name": "A", "rect": {"size": [1e300, 1]}})", "rect.size is not [x, y]"},
      {R"({"name": "A", "children": [{"prefab": 3}]})", "nested prefab \"\" cannot be loaded"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    auto prefab = ParsePrefab(c.json, "kinds.json");
    ASSERT_TRUE(prefab) << c.json;
    EXPECT_EQ(Instantiate(*prefab), nullptr) << c.json;
    auto errors = log.Errors();
    // More than one error is allowed here, but the last must name both the file and the fault.
    ASSERT_FALSE(errors.empty()) << c.json;
    EXPECT_NE(errors.back().find("kinds.json"), std::string::npos) << errors.back();
    EXPECT_NE(errors.back().find(c.expected), std::string::npos) << errors.back();
    EXPECT_EQ(Engine::Get().sceneRoot()->childCount(), 0) << c.json;
  }
}
