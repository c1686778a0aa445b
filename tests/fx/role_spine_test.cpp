#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SkeletonAnimation.h"
#include "engine/Time.h"
#include "engine/Widgets.h"
#include "fx/RoleSpineMgr.h"

#include <gtest/gtest.h>

#include <set>

using namespace engine;

namespace {

std::shared_ptr<const SkeletonData> CatData() {
  return ParseSkeletonData(R"({"animations": {
      "idle": {"duration": 2.6, "parts": {"head": {"rotate": [{"t": 0, "v": 0}, {"t": 1.3, "v": 4}, {"t": 2.6, "v": 0}]}}},
      "wave": {"duration": 0.767, "parts": {"paw": {"rotate": [{"t": 0, "v": 0}, {"t": 0.4, "v": -30}, {"t": 0.767, "v": 0}]}}}}})",
                           "cat");
}

// The main screen's cat holder: the animation driver, the cat button and a feedback player whose first
// feedback is a sound, with the character as first child.
class RoleSpineTest : public ::testing::Test {
protected:
  void SetUp() override {
    Engine::Reset();
    AudioDevice::ClearRecorded();
    holder = GameObject::Create("cat");
    mgr = holder->AddComponent<RoleSpineMgr>();
    mgr->idleAnimationName = "idle";
    mgr->targetAnimationName = "wave";
    button = holder->AddComponent<Button>();
    player = holder->AddComponent<FeedbackPlayer>();
    player->AddFeedback<SoundFeedback>();
    first = MakeCharacter("Cat1");
  }
  void TearDown() override { Engine::Reset(); }

  SkeletonAnimation* MakeCharacter(const std::string& name) {
    GameObject* c = GameObject::Create(name, holder);
    GameObject::Create("head", c);
    GameObject::Create("paw", c);
    auto* anim = c->AddComponent<SkeletonAnimation>();
    anim->SetSkeletonData(CatData());
    anim->state().Start.AddListener([this, name](const TrackEntry& e) {
      starts.push_back({name + " " + e.animationName, Time::time});
    });
    return anim;
  }
  void Frame() { Engine::Get().Frame(1.0f / 60); }
  void RunFor(double seconds) {
    double end = Time::time + seconds;
    while (Time::time < end - 1e-9) Frame();
  }

  struct Started {
    std::string what;
    double at;
  };
  GameObject* holder;
  RoleSpineMgr* mgr;
  Button* button;
  FeedbackPlayer* player;
  SkeletonAnimation* first;
  std::vector<Started> starts;
};

} // namespace

TEST_F(RoleSpineTest, LoopsIdleThenActionInGameTime) {
  Frame(); // the first frame: StartSpine; the idle animation starts at that frame's end
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].what, "Cat1 idle");
  EXPECT_EQ(mgr->skeletonGraphic, first);
  EXPECT_EQ(mgr->spineAnimationState, &first->state());
  RunFor(11); // three cycles and more
  ASSERT_GE(starts.size(), 7u);
  const double frame = 1.0 / 60;
  for (size_t i = 1; i < starts.size(); ++i) {
    bool action = i % 2 == 1;
    EXPECT_EQ(starts[i].what, action ? "Cat1 wave" : "Cat1 idle") << i;
    double gap = starts[i].at - starts[i - 1].at;
    double want = action ? mgr->idleDuration : mgr->targetDuration;
    EXPECT_GE(gap, want - 1e-4) << i;
    EXPECT_LT(gap, want + frame + 1e-4) << i;
  }
  // Both loop while they play.
  EXPECT_TRUE(first->state().GetCurrent(0)->loop);
}

TEST_F(RoleSpineTest, TwoRestartsInOneFrameLeaveOneLoop) {
  Frame();
  RunFor(1);
  mgr->StartSpine();
  mgr->StartSpine();
  Frame();
  starts.clear();
  RunFor(2.6 + 0.767 + 0.1);
  ASSERT_EQ(starts.size(), 2u); // one loop: one action, one idle, no doubles
  EXPECT_EQ(starts[0].what, "Cat1 wave");
  EXPECT_EQ(starts[1].what, "Cat1 idle");
}

TEST_F(RoleSpineTest, SwappedCharacterIsDrivenFromTheEndOfTheFrame) {
  Frame();
  RunFor(1);
  // As the main screen swaps the cat: the old one goes, the new one is instantiated and the loop restarted.
  GameObject::Destroy(first->gameObject());
  SkeletonAnimation* second = MakeCharacter("Cat2");
  mgr->StartSpine();
  starts.clear();
  Frame();
  EXPECT_EQ(mgr->skeletonGraphic, second);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].what, "Cat2 idle");
  EXPECT_EQ(holder->childCount(), 1);
  RunFor(3);
  EXPECT_EQ(starts.back().what, "Cat2 wave");
}

TEST_F(RoleSpineTest, LoopEndsQuietlyWhenTheCharacterGoesWithoutRestart) {
  Frame();
  GameObject::Destroy(first->gameObject());
  LogCapture log;
  RunFor(6); // no dangling use of the destroyed character (the sanitizer build watches)
  EXPECT_EQ(mgr->spineAnimationState, nullptr);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(RoleSpineTest, EachTapPlaysARandomCatSoundOnce) {
  for (const char* n : {"Audio/Cat/Meow1", "Audio/Cat/Meow2", "Audio/Cat/Purr"}) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = n;
    clip->length = 0.5f;
    mgr->catAudioes.push_back(clip);
  }
  Random::Seed(7);
  Frame();
  // Registered exactly once, even after restarts.
  mgr->StartSpine();
  Frame();
  std::set<std::string> heard;
  for (int round = 0; round < 10; ++round) {
    AudioDevice::ClearRecorded();
    for (int i = 0; i < 3; ++i) button->onClick.Invoke();
    ASSERT_EQ(AudioDevice::Recorded().size(), 3u);
    for (auto& s : AudioDevice::Recorded()) {
      EXPECT_TRUE(s.clip.rfind("Audio/Cat/", 0) == 0) << s.clip;
      heard.insert(s.clip);
    }
    Frame();
  }
  EXPECT_EQ(heard.size(), 3u); // every sound can come up
}

TEST_F(RoleSpineTest, TapWithoutSoundsOrASoundFeedbackIsLoggedAndSkipped) {
  Frame();
  LogCapture log;
  button->onClick.Invoke(); // no cat sounds set
  EXPECT_EQ(log.Errors().size(), 1u);
  auto clip = std::make_shared<AudioClip>();
  clip->name = "Audio/Cat/Meow1";
  mgr->catAudioes.push_back(clip);
  player->LoadFeedbacks(R"([{"kind": "scale", "from": [1, 1], "to": [1.1, 1.1], "duration": 0.2}])");
  button->onClick.Invoke();
  EXPECT_EQ(log.Errors().size(), 2u);
  EXPECT_TRUE(AudioDevice::Recorded().empty());
}

TEST_F(RoleSpineTest, ZeroDurationsStillAdvanceFrameByFrame) {
  mgr->idleDuration = 0;
  mgr->targetDuration = 0;
  Frame();
  Frame();
  Frame();
  // One step a frame: the loop cannot spin inside a frame.
  EXPECT_LE(starts.size(), 4u);
  EXPECT_GE(starts.size(), 3u);
}
