/*
 * Drives skeletal animation from keyframe sampling up to whole prefabs. Plain tests check timeline
 * interpolation and the parser's refusals; the fixture builds a small hierarchy with a known rest
 * pose, attaches an animation component and steps the engine in 0.1 s frames. Tests then compare
 * the part transforms with hand-computed offsets from that rest pose, or compare the recorded
 * start, complete and end events with the expected order. Most expected numbers come from the keys
 * in the shared JSON, so changing a key there changes the results of several tests.
 */
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/SkeletonAnimation.h"
#include "engine/Time.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Two parts; "head" sits under "body" so that lookup by name has to search below the first level.
const char* kData = R"({
  "mix": 0,
  "animations": {
    "idle": {"duration": 2, "parts": {
      "head": {"rotate": [{"t": 0, "v": 0}, {"t": 1, "v": 10}, {"t": 2, "v": 0}],
               "translate": [{"t": 0, "v": [0, 0], "ease": "inOut"}, {"t": 2, "v": [0, -20]}]},
      "eyes": {"visible": [{"t": 0, "v": true}, {"t": 1.45, "v": false}, {"t": 1.65, "v": true}]}}},
    "wave": {"duration": 0.5, "parts": {
      "body": {"scale": [{"t": 0, "v": [1, 1]}, {"t": 0.5, "v": [2, 0.5]}]}}}
  }
})";

class SkeletonTest : public ::testing::Test {
protected:
  void SetUp() override {
    Engine::Reset();
    root = GameObject::Create("Cat");
    body = GameObject::Create("body", root);
    head = GameObject::Create("head", body);
    eyes = GameObject::Create("eyes", head);
    // The rest pose is set before the skeleton data is attached. Its values differ from the
    // defaults so that a test can tell an offset from an absolute pose: a key of 10 degrees must
    // show as 12, not 10.
    head->rect.SetAnchoredPosition({5, 7});
    head->rect.SetLocalRotation(2);
    body->rect.SetLocalScale({0.5f, 0.5f});
    anim = root->AddComponent<SkeletonAnimation>();
    data = ParseSkeletonData(kData, "test");
    ASSERT_TRUE(data);
    anim->SetSkeletonData(data);
    // Each event is stored as one string such as "start idle", so a single vector comparison
    // checks both which events came and in what order.
    anim->state().Start.AddListener([this](const TrackEntry& e) { events.push_back("start " + e.animationName); });
    anim->state().Complete.AddListener(
        [this](const TrackEntry& e) { events.push_back("complete " + e.animationName); });
    anim->state().End.AddListener([this](const TrackEntry& e) { events.push_back("end " + e.animationName); });
  }
  void TearDown() override { Engine::Reset(); }
  // Runs frames of 0.1 s game time.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) Engine::Get().Frame(0.1f);
  }

  // Plain pointers into the engine's scene, which the fixture never frees itself; they must not be
  // used after TearDown resets the engine.
  GameObject *root, *body, *head, *eyes;
  SkeletonAnimation* anim;
  std::shared_ptr<const SkeletonData> data;
  std::vector<std::string> events;
};

} // namespace

TEST(SkeletonKeys, InterpolatesEasesAndClamps) {
  // A key's ease shapes the stretch that begins at that key. From 1 to 2 the InOut of the second
  // key applies, so t=1.25 is a quarter of the way from 10 down to 0, eased. The Step key at 2
  // holds 0 right up to 3, where the value jumps to 5.
  std::vector<Keyframe<float>> keys{{0, 0, Ease::Linear}, {1, 10, Ease::InOut}, {2, 0, Ease::Step}, {3, 5}};
  struct Case {
    float t, want;
  } cases[] = {{-1, 0}, {0, 0}, {0.25f, 2.5f}, {1, 10}, {1.5f, 5}, {1.25f, 10 - 10 * ApplyEase(Ease::InOut, 0.25f)},
               {2.5f, 0}, {2.999f, 0}, {3, 5}, {9, 5}};
  // The -1 passed here is the fallback value, not a time. Times before the first key or after the
  // last clamp to that key, so t=-1 gives 0 and t=9 gives 5.
  for (auto c : cases) EXPECT_NEAR(SampleTimeline(keys, c.t, -1.0f), c.want, 1e-4) << "t=" << c.t;
  // With no keys there is nothing to clamp to, so the fallback comes back.
  EXPECT_EQ(SampleTimeline(std::vector<Keyframe<float>>{}, 1, 7.0f), 7.0f);
  EXPECT_NEAR(ApplyEase(Ease::InOut, 0.5f), 0.5f, 1e-5);
  EXPECT_GT(ApplyEase(Ease::OutBack, 0.7f), 1.0f); // overshoots before settling
  EXPECT_NEAR(ApplyEase(Ease::OutBack, 1), 1, 1e-5);
}

TEST(SkeletonKeys, RejectsBadDataWithOneErrorLine) {
  // In order: text that is not JSON, an array where an object belongs, a missing duration, an
  // unknown timeline name, key times that run backwards, an unknown ease, and a single number
  // where translate needs a pair.
  const char* bad[] = {
      "not json",
      R"({"animations": []})",
      R"({"animations": {"a": {"parts": {}}}})",
      R"({"animations": {"a": {"duration": 1, "parts": {"x": {"spin": []}}}}})",
      R"({"animations": {"a": {"duration": 1, "parts": {"x": {"rotate": [{"t": 1, "v": 0}, {"t": 0, "v": 1}]}}}}})",
      R"({"animations": {"a": {"duration": 1, "parts": {"x": {"rotate": [{"t": 0, "v": 0, "ease": "wobble"}]}}}}})",
      R"({"animations": {"a": {"duration": 1, "parts": {"x": {"translate": [{"t": 0, "v": 3}]}}}}})",
  };
  for (const char* text : bad) {
    // A new capture for each text keeps the count per input, so two errors for one text cannot
    // make up for none for another.
    LogCapture log;
    EXPECT_FALSE(ParseSkeletonData(text, "bad.json")) << text;
    ASSERT_EQ(log.Errors().size(), 1u) << text;
    EXPECT_NE(log.Errors()[0].find("bad.json"), std::string::npos);
  }
}

TEST_F(SkeletonTest, PosesPartsAsOffsetsFromTheRestPose) {
  anim->state().SetAnimation(0, "idle", true);
  Run(10); // 1 s
  // Rotation is added to the rest value: the key at 1 s holds 10 and the rest is 2, giving 12. The
  // translation is half way to -20, so y is 7 - 10 = -3.
  EXPECT_NEAR(head->rect.localRotation(), 2 + 10, 1e-3);
  EXPECT_NEAR(head->rect.anchoredPosition().y, 7 - 10, 1e-3); // inOut at half way is half way
  EXPECT_NEAR(head->rect.anchoredPosition().x, 5, 1e-3);
  EXPECT_TRUE(eyes->activeSelf());
  // The eyes are hidden from 1.45 s until 1.65 s, so the samples at 1.5 s and 1.7 s fall inside
  // and just after the blink.
  Run(5); // 1.5 s: the blink
  EXPECT_FALSE(eyes->activeSelf());
  Run(2);
  EXPECT_TRUE(eyes->activeSelf());
  // The action animation keys only the body: the head goes back to its rest pose.
  anim->state().SetAnimation(0, "wave", false);
  // The data's mix of 0 means no blend, so one frame is enough for the head to be back at rest.
  // Scale multiplies the rest value instead of adding to it: 0.1 s of 0.5 s is a fifth of the way
  // from 1 to 2, so x is 0.5 × 1.2 = 0.6.
  Run(1);
  EXPECT_NEAR(head->rect.localRotation(), 2, 1e-3);
  EXPECT_EQ(head->rect.anchoredPosition(), Vector2(5, 7));
  EXPECT_NEAR(body->rect.localScale().x, 0.5f * 1.2f, 1e-3);
}

TEST_F(SkeletonTest, LoopsWrapAndCompleteEveryCycle) {
  anim->state().SetAnimation(0, "idle", true);
  Run(25); // 2.5 s: one cycle and a quarter
  // 2.5 s wraps to 0.5 s in a 2 s cycle, half way up to the 10 degree key, hence 5 degrees over
  // rest.
  EXPECT_NEAR(anim->state().GetCurrent(0)->AnimationTime(), 0.5f, 1e-3);
  EXPECT_NEAR(head->rect.localRotation(), 2 + 5, 1e-3);
  Run(20);
  // The total is now 4.5 s, so the cycle has ended at 2 s and at 4 s. Looping raises no "end":
  // that comes when another animation takes the track.
  EXPECT_EQ(events, (std::vector<std::string>{"start idle", "complete idle", "complete idle"}));
}

TEST_F(SkeletonTest, NonLoopingHoldsTheLastPoseAndStopsAskingForFrames) {
  anim->state().SetAnimation(0, "wave", false);
  Run(4);
  EXPECT_TRUE(anim->state().IsAnimating());
  Run(4);
  EXPECT_NEAR(body->rect.localScale().x, 1.0f, 1e-3); // 0.5 × 2
  EXPECT_NEAR(body->rect.localScale().y, 0.25f, 1e-3);
  EXPECT_EQ(events, (std::vector<std::string>{"start wave", "complete wave"}));
  EXPECT_FALSE(anim->state().IsAnimating());
  // The earlier frames left the scene dirty, which would itself ask for a frame. Clearing it first
  // means that a finite delay could come only from what the next frame does.
  Engine::Get().ClearDirty();
  Engine::Get().Frame(0.1f); // the pose holds: nothing to redraw, no frame asked for
  EXPECT_EQ(Engine::Get().NextWakeDelay(), std::numeric_limits<double>::infinity());
}

TEST_F(SkeletonTest, QueuedAnimationsTakeOverWhenThePreviousCompletes) {
  auto& s = anim->state();
  s.SetAnimation(0, "wave", false);
  s.AddAnimation(0, "idle", true);             // after wave's 0.5 s
  // The delay counts from the start of the entry before it, so this wave is due at about 0.5 + 1 =
  // 1.5 s.
  s.AddAnimation(0, "wave", false, 1.0f);      // 1 s after idle started, idle still looping
  Run(4);
  EXPECT_EQ(s.GetCurrent(0)->animationName, "wave");
  Run(2); // 0.6 s: idle has run 0.1 s
  EXPECT_EQ(s.GetCurrent(0)->animationName, "idle");
  // The 0.1 s by which the second frame passes wave's end is carried into idle, so a queued
  // animation does not lose time at the switch.
  EXPECT_NEAR(s.GetCurrent(0)->trackTime, 0.1f, 1e-4);
  Run(10);
  EXPECT_EQ(s.GetCurrent(0)->animationName, "wave");
  // Idle ends without a "complete" because it is cut after 1 s of its 2 s cycle. The old entry's
  // "end" comes before the new entry's "start".
  EXPECT_EQ(events, (std::vector<std::string>{"start wave", "complete wave", "end wave", "start idle", "end idle",
                                              "start wave"}));
  // SetAnimation drops what was queued.
  s.AddAnimation(0, "idle", true);
  s.SetAnimation(0, "wave", false);
  // Two seconds is well past wave's 0.5 s; an idle still in the queue would have taken over by
  // then.
  Run(20);
  EXPECT_EQ(s.GetCurrent(0)->animationName, "wave");
}

TEST_F(SkeletonTest, TimeScaleAndListenersThatReplaceTheAnimation) {
  anim->state().timeScale = 2;
  // A listener may set the next animation from inside the complete event.
  anim->state().Complete.AddListener([this](const TrackEntry& e) {
    if (e.animationName == "wave") anim->state().SetAnimation(0, "idle", true);
  });
  anim->state().SetAnimation(0, "wave", false);
  Run(3); // 0.6 s at double speed: wave (0.5 s) ends in the third frame
  ASSERT_TRUE(anim->state().GetCurrent(0));
  EXPECT_EQ(anim->state().GetCurrent(0)->animationName, "idle");
  // Five frames of 0.1 s at double speed are exactly 1 s, the 10 degree key. An animation set from
  // a listener therefore begins at time 0: carrying over wave's spare 0.1 s would land at 1.1 s
  // and give 9 degrees.
  Run(5); // 1 s of idle at double speed
  EXPECT_NEAR(head->rect.localRotation(), 2 + 10, 1e-3);
}

TEST_F(SkeletonTest, UnknownAnimationLeavesTheTrackAlone) {
  anim->state().SetAnimation(0, "idle", true);
  LogCapture log;
  // An unknown name gives null from both calls and one error from each, and idle keeps playing.
  EXPECT_EQ(anim->state().SetAnimation(0, "dance", true), nullptr);
  EXPECT_EQ(anim->state().AddAnimation(0, "dance", true), nullptr);
  EXPECT_EQ(log.Errors().size(), 2u);
  EXPECT_TRUE(log.Contains("dance"));
  EXPECT_EQ(anim->state().GetCurrent(0)->animationName, "idle");
}

TEST_F(SkeletonTest, BlendsIntoANewAnimationFromThePoseOnScreen) {
  // The fixture's data is shared and const, so a copy is changed and attached in its place.
  auto mixed = std::make_shared<SkeletonData>(*data);
  mixed->defaultMix = 0.4f;
  anim->SetSkeletonData(mixed);
  anim->state().SetAnimation(0, "idle", true);
  Run(10); // head at +10 degrees
  anim->state().SetAnimation(0, "wave", false);
  Run(2); // half way through the blend back to rest
  // Wave has no keys for the head, so the blend's target is the rest pose. After 0.2 s of 0.4 s
  // the head is about half way from 12 back to 2, that is near 7.
  EXPECT_NEAR(head->rect.localRotation(), 2 + 5, 0.6f);
  Run(2);
  EXPECT_NEAR(head->rect.localRotation(), 2, 1e-3);
}

TEST_F(SkeletonTest, LoadsFromAPrefabAndStartsItsAnimation) {
  RegisterSkeletonComponents();
  // A missing data file is an error naming the path; the character stays as authored.
  LogCapture log;
  auto prefab = ParsePrefab(R"({"name": "C", "components": [{"type": "SkeletonAnimation",
      "skeletonData": "Characters/Skeletons/NoSuchCat", "animationName": "idle", "loop": true, "timeScale": 1.5}],
      "children": [{"name": "head"}]})",
                            "c.json");
  ASSERT_TRUE(prefab);
  GameObject* c = Instantiate(*prefab);
  ASSERT_TRUE(c);
  auto* sa = c->GetComponent<SkeletonAnimation>();
  ASSERT_TRUE(sa);
  // The entry's other fields still apply although its data file is missing.
  EXPECT_FLOAT_EQ(sa->state().timeScale, 1.5f);
  EXPECT_TRUE(log.Contains("Characters/Skeletons/NoSuchCat"));
  // These frames let the component start and try its "idle"; without data, track 0 has to stay
  // empty.
  Run(2);
  EXPECT_EQ(sa->state().GetCurrent(0), nullptr);
}

TEST_F(SkeletonTest, InlineAnimationsInThePrefabEntry) {
  RegisterSkeletonComponents();
  auto prefab = ParsePrefab(R"({"name": "C", "components": [{"type": "SkeletonAnimation", "mix": 0,
      "animationName": "nod", "loop": true,
      "animations": {"nod": {"duration": 1, "parts": {"head": {"rotate": [{"t": 0, "v": 0}, {"t": 1, "v": 10}]}}}}}],
      "children": [{"name": "body", "children": [{"name": "head", "rect": {"rot": 1}}]}]})",
                            "c.json");
  ASSERT_TRUE(prefab);
  GameObject* c = Instantiate(*prefab);
  ASSERT_TRUE(c);
  Run(5); // Start sets the animation on the first frame, before that frame's step
  // Five frames are 0.5 s of a 1 s clip that turns from 0 to 10, so 5 degrees on top of the
  // authored 1. The head sits under "body", yet the clip names it without a path.
  EXPECT_NEAR(c->Find("body/head")->rect.localRotation(), 1 + 5, 1e-3);

  // Broken inline data is one error line naming the object; nothing moves.
  LogCapture log;
  // The clip has no duration, so its data is refused, but the object itself is still created.
  auto bad = ParsePrefab(R"({"name": "D", "components": [{"type": "SkeletonAnimation",
      "animations": {"nod": {"parts": {}}}}]})",
                         "d.json");
  ASSERT_TRUE(bad);
  ASSERT_TRUE(Instantiate(*bad));
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find('D'), std::string::npos);
}
