/*
 * Checks what runs over time: Countdown with its floors and end event, FeedbackPlayer with its
 * tweens and sounds, and the easing curves. Time passes only through Frames, so the expected
 * ticks, texts and positions follow from the number of frames run. Objects are built in code or
 * from prefab JSON, whose events name a target path and a method that KitTest registers
 * beforehand. Sounds are checked through the plays that AudioDevice records.
 */
#include "Fixture.h"
#include "engine/Audio.h"
#include "engine/Countdown.h"
#include "engine/Feedback.h"
#include "engine/Time.h"

using namespace engine;

namespace {

// The receiver for events bound in a prefab, where a lambda cannot be given.
struct Counter : Component {
  int ticks = 0, done = 0;
  void Tick() { ++ticks; }
  void Done() { ++done; }
};

class KitTest : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The registration runs in the first test's set-up only and serves the later tests of the
    // program. The names given here are the ones the JSON uses for the type and its methods.
    static bool registered = [] {
      ComponentRegistry::Register<Counter>("Counter");
      ComponentRegistry::RegisterMethod<Counter>("Counter.Tick", &Counter::Tick);
      ComponentRegistry::RegisterMethod<Counter>("Counter.Done", &Counter::Done);
      return true;
    }();
    (void)registered;
    // Plays recorded by an earlier test would otherwise be counted in this one.
    AudioDevice::ClearRecorded();
  }
  // Answers null when the JSON cannot be parsed. A wrong entry inside a component is only logged,
  // and the object is still built.
  GameObject* Build(const std::string& json) {
    auto prefab = ParsePrefab(json, "test");
    return prefab ? Instantiate(*prefab) : nullptr;
  }
};

TEST_F(KitTest, CountdownFiresFloorsAndCompletesInGameTime) {
  GameObject* go = GameObject::Create("timer");
  auto* text = go->AddComponent<Text>();
  auto* cd = go->AddComponent<Countdown>();
  int ticks = 0, done = 0;
  cd->CountdownFrom = 30;
  cd->GetFloor(0).interval = 0.2f; // a rate of 5 a second
  cd->GetFloor(0).onFloor.AddListener([&] { ++ticks; });
  cd->onComplete.AddListener([&] { ++done; });
  Frames(60);
  EXPECT_EQ(ticks, 0) << "not started";
  // The text shows the start value before the countdown has been started.
  EXPECT_EQ(text->text(), "30");

  cd->Restart();
  Frames(60);
  // One second at an interval of 0.2 gives 5 ticks.
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(text->text(), "29");
  // With the 60 frames before, this makes 1799 of the 1800 frames in 30 seconds. A sixtieth of a
  // second is left, which the text rounds up to 1.
  Frames(29 * 60 - 1);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(text->text(), "1");
  Frames(1);
  EXPECT_EQ(done, 1);
  // 30 / 0.2 is 150, so the tick that falls on the very end is counted too.
  EXPECT_EQ(ticks, 150);
  EXPECT_FALSE(cd->isRunning());
  EXPECT_EQ(text->text(), "0");
  // Two seconds past the end, neither the end event nor the ticks come again.
  Frames(120);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(ticks, 150);
}

TEST_F(KitTest, StopHoldsTimeAndStartGoesOn) {
  GameObject* go = GameObject::Create("timer");
  auto* cd = go->AddComponent<Countdown>();
  cd->CountdownFrom = 10;
  cd->Restart();
  Frames(120);
  cd->StopCountdown();
  Frames(120);
  // 10 less the two seconds before the stop; the two seconds after it do not count.
  EXPECT_NEAR(cd->currentTime(), 8, 1e-3);
  cd->StartCountdown();
  Frames(60);
  EXPECT_NEAR(cd->currentTime(), 7, 1e-3);
  // Unlike StartCountdown, which went on from 8, Restart goes back to CountdownFrom.
  cd->Restart();
  EXPECT_FLOAT_EQ(cd->currentTime(), 10);
  // A hidden countdown does not run.
  go->SetActive(false);
  Frames(60);
  EXPECT_FLOAT_EQ(cd->currentTime(), 10);
}

TEST_F(KitTest, AStartAtOrBelowTheEndCompletesOnTheNextUpdate) {
  GameObject* go = GameObject::Create("timer");
  auto* cd = go->AddComponent<Countdown>();
  int done = 0;
  cd->onComplete.AddListener([&] { ++done; });
  cd->CountdownFrom = -5;
  cd->Restart();
  // Restart does not call the listeners itself, even with nothing left to count; the first update
  // does, and the time then stands at the end value 0, not at -5.
  EXPECT_EQ(done, 0);
  Frames(1);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(cd->currentTime(), 0);
}

TEST_F(KitTest, CountdownFromAPrefabCallsBoundMethods) {
  // The target is a path from the object that holds the event: ".." leads from Timer to Holder,
  // which has the Counter.
  GameObject* root = Build(R"({"name": "Holder", "components": [{"type": "Counter"}], "children": [
    {"name": "Timer", "components": [{"type": "Text"}, {"type": "Countdown", "CountdownFrom": 125, "format": "mm:ss",
      "autoStart": true, "floors": [{"interval": 0.5, "onFloor": [{"target": "..", "method": "Counter.Tick"}]}],
      "onComplete": [{"target": "..", "method": "Counter.Done"}]}]}]})");
  ASSERT_NE(root, nullptr);
  auto* counter = root->GetComponent<Counter>();
  auto* text = root->Find("Timer")->GetComponent<Text>();
  EXPECT_EQ(text->text(), "02:05");
  Frames(61); // the first frame only starts it
  // The 60 frames that count make one second, so an interval of 0.5 has passed twice. Over all 125
  // seconds that makes the 250 ticks checked below.
  EXPECT_EQ(counter->ticks, 2);
  EXPECT_EQ(text->text(), "02:04");
  Frames(124 * 60);
  EXPECT_EQ(counter->done, 1);
  EXPECT_EQ(counter->ticks, 250);

  LogCapture log;
  // An unknown method costs only the binding: the countdown and its floor are still built, and the
  // log names the method.
  EXPECT_EQ(Build(R"({"name": "Bad", "components": [{"type": "Countdown",
      "floors": [{"interval": 1, "onFloor": [{"target": ".", "method": "Counter.Nope"}]}]}]})")
                ->GetComponent<Countdown>()
                ->floorCount(),
            1);
  EXPECT_TRUE(log.Contains("Counter.Nope"));
}

// A floating text of a pool: it pops, rises, fades and goes back to the pool by deactivating itself.
TEST_F(KitTest, FeedbackPlayerTweensThenDeactivatesAtTheEnd) {
  GameObject* root = Build(R"({"name": "Float", "rect": {"pos": [100, 500]}, "components": [
      {"type": "Text", "text": "+5", "color": "#ffffffff"},
      {"type": "FeedbackPlayer", "deactivateAtEnd": true, "feedbacks": [
        {"kind": "scale", "from": [0.5, 0.5], "to": [1, 1], "duration": 0.25, "ease": "outBack"},
        {"kind": "move", "from": [0, 0], "to": [0, -200], "duration": 1, "ease": "linear"},
        {"kind": "fade", "from": 1, "to": 0, "delay": 0.5, "duration": 0.5}]}]})");
  ASSERT_NE(root, nullptr);
  auto* player = root->GetComponent<FeedbackPlayer>();
  ASSERT_EQ(player->feedbackCount(), 3);
  // The longest feedback decides, delay included: the scale ends at 0.25, the move at 1 and the
  // fade at 0.5 + 0.5 = 1.
  EXPECT_FLOAT_EQ(player->TotalDuration(), 1);
  int ended = 0;
  player->onComplete.AddListener([&] { ++ended; });

  // The second round plays the same object again, as a pool would, starting from where the first
  // one left it: inactive, moved up and transparent.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    root->SetActive(true);
    player->Initialization();
    // Without the return to rest the second round would start at 300, where the first one ended,
    // and rise to 100.
    EXPECT_EQ(root->rect.anchoredPosition(), (Vector2{100, 500})) << "back at rest, no drift";
    player->PlayFeedbacks();
    EXPECT_FLOAT_EQ(root->rect.localScale().x, 0.5f) << "the first look comes at once";
    // Half a second in, the move is halfway, 500 - 100 = 400, while the fade's delay has only just
    // passed, so the text is still opaque.
    Frames(30);
    EXPECT_NEAR(root->rect.anchoredPosition().y, 400, 1);
    EXPECT_NEAR(root->GetComponent<Text>()->color().a, 1, 1e-3);
    EXPECT_TRUE(root->activeSelf());
    Frames(30);
    EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(ended, round + 1);
    // The tweens reach their exact end values although the object is switched off at the same
    // moment.
    EXPECT_NEAR(root->rect.anchoredPosition().y, 300, 1e-3);
    EXPECT_NEAR(root->GetComponent<Text>()->color().a, 0, 1e-3);
  }
}

TEST_F(KitTest, StopEndsWithoutTheEndEvent) {
  GameObject* go = GameObject::Create("fx");
  auto* player = go->AddComponent<FeedbackPlayer>();
  auto* scale = player->AddFeedback<ScaleFeedback>();
  scale->from = {0, 0};
  scale->duration = 1;
  // Set so that a stop taken for an end would show, by switching the object off.
  player->deactivateAtEnd = true;
  int ended = 0;
  player->onComplete.AddListener([&] { ++ended; });
  player->PlayFeedbacks();
  Frames(30);
  player->StopFeedbacks();
  // Long enough for the scale to have finished had it gone on; it stays halfway, where the stop
  // left it.
  Frames(60);
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(go->activeSelf());
  EXPECT_NEAR(go->rect.localScale().x, 0.5f, 0.02f);
}

TEST_F(KitTest, SoundFeedbackPlaysItsReplacedClipAtTheEffectVolume) {
  GameObject* go = GameObject::Create("sounds");
  go->AddComponent<SoundManager>()->sfxVolume = 0.5f;
  auto* player = go->AddComponent<FeedbackPlayer>();
  auto* sound = player->AddFeedback<SoundFeedback>();
  auto clip = [](const char* name) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->length = 0.3f;
    return c;
  };
  for (const char* name : {"Audio/Click", "Audio/LevelUp"}) {
    // The clip is changed on a feedback already in the player, so a play has to take the clip set
    // at that time, not the one from an earlier play.
    player->GetFeedback<SoundFeedback>(0)->clip = clip(name);
    player->PlayFeedbacks();
    Frames(2);
  }
  ASSERT_EQ(AudioDevice::Recorded().size(), 2u);
  EXPECT_EQ(AudioDevice::Recorded()[0].clip, "Audio/Click");
  EXPECT_EQ(AudioDevice::Recorded()[1].clip, "Audio/LevelUp");
  EXPECT_FLOAT_EQ(AudioDevice::Recorded()[1].volume, 0.5f);
  (void)sound;
}

TEST_F(KitTest, WrongFeedbackEntriesAreNamedAndSkipped) {
  LogCapture log;
  // The first three entries have an unknown kind, an unknown ease and a target that does not
  // exist. The log must name all three, yet two feedbacks remain, so not every fault drops its
  // entry.
  GameObject* root = Build(R"({"name": "Fx", "components": [{"type": "FeedbackPlayer", "feedbacks": [
      {"kind": "wobble"}, {"kind": "scale", "ease": "sideways"}, {"kind": "move", "target": "Nowhere"},
      {"kind": "fade", "duration": 0.2}]}]})");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetComponent<FeedbackPlayer>()->feedbackCount(), 2);
  EXPECT_TRUE(log.Contains("wobble"));
  EXPECT_TRUE(log.Contains("ease"));
  EXPECT_TRUE(log.Contains("Nowhere"));
}

TEST(TweenEaseTest, EndsAreFixed) {
  // A tween relies on these ends: 0 must give its start value and 1 its end value, whatever the
  // curve does between.
  for (auto name : {"linear", "inQuad", "outQuad", "inOutQuad", "inCubic", "outCubic", "inOutCubic", "inBack",
                    "outBack", "outBounce"}) {
    TweenEase e;
    ASSERT_TRUE(ParseTweenEase(name, e)) << name;
    EXPECT_NEAR(EvaluateEase(e, 0), 0, 1e-5) << name;
    EXPECT_NEAR(EvaluateEase(e, 1), 1, 1e-5) << name;
  }
  EXPECT_GT(EvaluateEase(TweenEase::OutBack, 0.7f), 1) << "overshoots";
}

} // namespace
