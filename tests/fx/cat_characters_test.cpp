// The blessing cats as the game ships them: every character template loads, carries the idle and action
// animations the main screen's loop plays, and those animations visibly move the character.
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Resources.h"
#include "engine/SkeletonAnimation.h"
#include "engine/Widgets.h"
#include "fx/FxComponents.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace engine;

namespace {

constexpr const char* kCats[] = {"Cat1", "Cat2", "Cat3", "Cat4"};
// The names the main screen's cat loop asks for.
constexpr const char* kIdle = "idle";
constexpr const char* kAction = "bless";

// A copy of one part's transform, so a sample keeps its values while later frames move the
// character.
struct PartPose {
  Vector2 pos, scale;
  float rotation;
  bool shown;
};

class CatCharacterTest : public ::testing::Test {
protected:
  // The flag is static because registration lasts for the whole process while SetUp runs before
  // each test.
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      registered = true;
      RegisterWidgetComponents();
      RegisterFxComponents();
    }
    Engine::Reset();
    Resources::SetRoot(BLESSING_ASSETS_DIR);
    // Anything cached under another root has to go, so that these tests load the shipped files.
    Resources::ClearCache();
  }
  void TearDown() override { Engine::Reset(); }

  // Samples the parts below the root, not the root itself. The map is keyed by name alone, so two
  // parts with the same name would overwrite each other and part names need to be unique within a
  // character.
  static std::map<std::string, PartPose> Pose(GameObject* root) {
    std::map<std::string, PartPose> out;
    // The lambda receives itself as `self` in order to recurse, and it needs the written return
    // type because it is called before its own body is complete.
    auto walk = [&](auto& self, GameObject* o) -> void {
      out[o->name] = {o->rect.anchoredPosition(), o->rect.localScale(), o->rect.localRotation(), o->activeSelf()};
      for (int i = 0; i < o->childCount(); ++i) self(self, o->GetChild(i));
    };
    for (int i = 0; i < root->childCount(); ++i) walk(walk, root->GetChild(i));
    return out;
  }
  // Parts whose pose differs between two samples by more than a glance would miss.
  static std::set<std::string> Moved(const std::map<std::string, PartPose>& a, const std::map<std::string, PartPose>& b) {
    std::set<std::string> moved;
    for (const auto& [name, p] : a) {
      // `at` throws when a part is absent, so both samples have to come from the same character.
      const PartPose& q = b.at(name);
      const bool differs = std::abs(p.pos.x - q.pos.x) > 1.5f || std::abs(p.pos.y - q.pos.y) > 1.5f ||
                           std::abs(p.rotation - q.rotation) > 1.5f || std::abs(p.scale.x - q.scale.x) > 0.01f ||
                           std::abs(p.scale.y - q.scale.y) > 0.01f || p.shown != q.shown;
      if (differs) moved.insert(name);
    }
    return moved;
  }
  static void RunFor(double seconds) {
    // Rounding keeps a product that falls just under a whole number from losing a frame; 0.3 s
    // becomes 18 frames.
    for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i) Engine::Get().Frame(1.0f / 60);
  }
  static std::string FileText(const std::string& path) { return testsupport::ReadFile(path); }
};

TEST_F(CatCharacterTest, EveryCatLoadsWithBothAnimationsAndLooksAlive) {
  for (const char* cat : kCats) {
    SCOPED_TRACE(cat);
    LogCapture log;
    GameObject* holder = GameObject::Create("cat");
    GameObject* character = Instantiate(std::string("Characters/") + cat, holder);
    ASSERT_NE(character, nullptr);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    auto* anim = character->GetComponent<SkeletonAnimation>();
    ASSERT_NE(anim, nullptr);
    // One frame lets the component start before its data is read.
    Engine::Get().Frame(1.0f / 60);
    ASSERT_NE(anim->state().data(), nullptr);
    for (const char* name : {kIdle, kAction}) {
      const AnimationClip* clip = anim->state().data()->FindAnimation(name);
      ASSERT_NE(clip, nullptr) << name;
      // A timeline is tied to its part by name, so a part renamed in the template but not in the
      // animation would simply stop moving. This catches such a mismatch.
      for (const PartTimeline& part : clip->parts) EXPECT_NE(anim->FindPart(part.part), nullptr) << part.part;
    }

    // Idle: breathing, a head tilt, a swaying tail; over its cycle several parts move.
    anim->state().SetAnimation(0, kIdle, true);
    RunFor(0.3); // past the blend from the rest pose
    const auto idleEarly = Pose(character);
    RunFor(1.0);
    EXPECT_GE(Moved(idleEarly, Pose(character)).size(), 3u);

    // The action: the beckoning paw swings well beyond the idle within one cycle.
    anim->state().SetAnimation(0, kAction, true);
    // No frame has run since the action was set, so this is the last idle pose, and the swing is
    // measured from there.
    const auto before = Pose(character);
    std::set<std::string> moved;
    float swing = 0;
    // 46 frames are about 0.77 s.
    for (int frame = 0; frame < 46; ++frame) {
      Engine::Get().Frame(1.0f / 60);
      const auto now = Pose(character);
      // Movement is gathered over all the frames, so a part that moves and returns before the end
      // still counts. Comparing just the first and last poses could miss it.
      moved.merge(Moved(before, now));
      for (const char* paw : {"paw_left", "paw_right"})
        swing = std::max(swing, std::abs(now.at(paw).rotation - before.at(paw).rotation));
    }
    EXPECT_GE(moved.size(), 3u);
    EXPECT_GT(swing, 20.0f);
    // The character is a child of the holder and goes with it, so the next cat does not share the
    // scene with this one.
    GameObject::Destroy(holder);
    Engine::Get().Frame(1.0f / 60);
  }
}

TEST_F(CatCharacterTest, TheCatsDifferInColourAndMarkings) {
  std::set<std::string> bodies, heads;
  for (const char* cat : kCats) {
    const std::string dir = std::string(BLESSING_ASSETS_DIR) + "/Sprites/Characters/" + cat + "/";
    const std::string body = FileText(dir + "body.svg");
    // A set of texts cannot tell a missing picture from a distinct one, so an empty body is
    // refused before it is counted.
    ASSERT_FALSE(body.empty()) << cat;
    bodies.insert(body);
    heads.insert(FileText(dir + "head.svg"));
  }
  // A set drops duplicates, so four entries for four cats mean that no two files have the same
  // text.
  EXPECT_EQ(bodies.size(), std::size(kCats));
  EXPECT_EQ(heads.size(), std::size(kCats));
}

} // namespace
