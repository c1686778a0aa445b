/*
 * Checks the helpers of Extensions for scene objects, numbers and lists. The object tests use
 * SceneTest because they need a scene, and ActiveProbe counts enable and disable calls so that a
 * real state change can be told from a call that did nothing. The number and list tests need no
 * scene.
 */
#include "Fixture.h"
#include "engine/Random.h"
#include "ui/Extensions.h"

#include <algorithm>

using namespace engine;

namespace {

struct ActiveProbe : Component {
  int enables = 0, disables = 0;
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
};

TEST_F(SceneTest, SetActiveProTouchesOnlyAChangedState) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child", parent);
  auto* probe = child->AddComponent<ActiveProbe>();
  parent->SetActive(false);
  // The child's own state is already "on": nothing to do, even though it is hidden by its parent.
  Extensions::SetActivePro(child, true);
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  // Sampled after the parent came back, since that may itself count as an enable; the repeated
  // call alone is measured.
  int enables = probe->enables;
  Extensions::SetActivePro(child, true);
  EXPECT_EQ(probe->enables, enables);
  int disables = probe->disables;
  // Given a component, the helper switches its whole object, which is why the child's own state
  // turns false.
  Extensions::SetActive(probe, false);
  EXPECT_FALSE(child->activeSelf());
  EXPECT_EQ(probe->disables, disables + 1);

  LogCapture log;
  Extensions::SetActive(static_cast<GameObject*>(nullptr), true);
  Extensions::SetActive(static_cast<Component*>(nullptr), true);
  EXPECT_EQ(Extensions::GetOrAddComponent<ActiveProbe>(nullptr), nullptr);
  EXPECT_EQ(std::count_if(log.Lines().begin(), log.Lines().end(),
                          [](const LogCapture::Line& l) { return l.text.find("tran is null") != std::string::npos; }),
            3);
}

TEST_F(SceneTest, ComponentHelpers) {
  GameObject* go = GameObject::Create("holder");
  auto* added = Extensions::TryAddComponent<ActiveProbe>(go);
  EXPECT_EQ(Extensions::TryAddComponent<ActiveProbe>(go), added);
  EXPECT_EQ(Extensions::GetOrAddComponent<ActiveProbe>(go), added);

  // ActiveProbe has no registered name here, so the child is named by the part of the C++ type
  // name after the last "::".
  auto* child = Extensions::AddChildComponent<ActiveProbe>(go);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->gameObject()->parent(), go);
  EXPECT_EQ(child->gameObject()->name, "ActiveProbe");
  EXPECT_NE(child, added);

  Extensions::RemoveComponent<ActiveProbe>(go);
  EXPECT_FALSE(added->enabled());
}

TEST(ExtensionsTest, Numbers) {
  EXPECT_EQ(Extensions::Max(2.5f, -1), 2.5f);
  EXPECT_EQ(Extensions::Min(2.5f, -1), -1);
  // The cast cuts toward zero: about 1234.5 gives 1234 and 0.9 gives 0.
  EXPECT_EQ(Extensions::ToMillisecond(1.2345f), 1234);
  EXPECT_EQ(Extensions::ToMillisecond(0.0009f), 0);
}

TEST(ExtensionsTest, ShuffleAnswersAPermutedCopy) {
  EXPECT_TRUE(Extensions::InsideOutAlgorithm(std::vector<int>{}).empty());
  EXPECT_EQ(Extensions::InsideOutAlgorithm(std::vector<int>{4}), std::vector<int>{4});
  // A fixed seed makes the draws repeatable. One shuffle may still return the original order, so a
  // single differing round out of 20 is enough.
  Random::Seed(3);
  const std::vector<int> original{1, 2, 3, 4, 5, 6, 7, 8};
  bool moved = false;
  for (int round = 0; round < 20; ++round) {
    auto shuffled = Extensions::InsideOutAlgorithm(original);
    EXPECT_TRUE(std::is_permutation(shuffled.begin(), shuffled.end(), original.begin()));
    moved = moved || shuffled != original;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(original, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  // Every position is reachable by the last element: the draw covers 0..i inclusive.
  std::vector<int> seenAtFront(3, 0);
  // About 100 hits per value are expected. Were i left out of the draw, 0 could never stay in
  // front and its count would be 0.
  for (int round = 0; round < 300; ++round)
    ++seenAtFront[static_cast<size_t>(Extensions::InsideOutAlgorithm(std::vector<int>{0, 1, 2})[0])];
  for (int count : seenAtFront) EXPECT_GT(count, 50);
}

TEST(ExtensionsTest, MoveLastMovesTheFirstEqualElement) {
  // The first 2 is at index 1; rotating {2, 3, 2} left by one gives {3, 2, 2}. Moving the last 2
  // instead would leave the list as it was.
  std::vector<int> v{1, 2, 3, 2};
  EXPECT_EQ(&Extensions::MoveLast(v, 2), &v);
  EXPECT_EQ(v, (std::vector<int>{1, 3, 2, 2}));
  Extensions::MoveLast(v, 9);
  EXPECT_EQ(v, (std::vector<int>{1, 3, 2, 2}));
}

} // namespace
