// The game's music and sounds hold still while a video has the screen and go on when it leaves, however the
// video ends.
#include "AdsFixture.h"

#include <map>

namespace {

// A device that tells what could be heard now: a voice that plays, is not paused by itself, and not held by
// the device-wide pause.
class EarDevice final : public engine::AudioDevice {
public:
  struct VoiceState {
    std::string clip;
    bool music = false, paused = false;
  };
  // Static, because the device itself is handed over to AudioDevice::Install and the tests still
  // need to look inside. The state outlives each device, so Forget has to run between tests.
  static inline std::map<Voice, VoiceState> voices;
  // Kept apart from each voice's own paused flag, so that ending the device-wide pause does not
  // wake a voice that was paused by itself.
  static inline bool held = false;
  static inline int plays = 0;

  Voice Play(const engine::AudioClip& clip, float, bool, bool music) override {
    ++plays;
    // The number is raised first, so the first voice is 1 and 0 is never handed out. The entry
    // stays until Stop; this device does not notice the end of a clip.
    voices[++next_] = {clip.name, music, false};
    return next_;
  }
  void Stop(Voice v) override { voices.erase(v); }
  void Pause(Voice v) override { Set(v, true); }
  void Resume(Voice v) override { Set(v, false); }
  void SetVolume(Voice, float) override {}
  // A paused voice still counts as playing, so a pause cannot be mistaken for the end of the
  // sound.
  bool IsPlaying(Voice v) const override { return voices.count(v) > 0; }
  void PauseAllVoices() override { held = true; }
  void ResumeAllVoices() override { held = false; }

  static bool Audible(const std::string& clip) {
    if (held) return false;
    // One unpaused voice of the clip is enough, even if another voice of the same clip is paused.
    for (const auto& [v, s] : voices)
      if (s.clip == clip && !s.paused) return true;
    return false;
  }
  static void Forget() {
    voices.clear();
    held = false;
    plays = 0;
  }

private:
  static void Set(Voice v, bool paused) {
    // An unknown voice is ignored. Writing through operator[] would add an entry for it, and
    // IsPlaying would then report a voice that was never started.
    if (auto it = voices.find(v); it != voices.end()) it->second.paused = paused;
  }
  Voice next_ = 0;
};

enum class Ending { SkipTapped, EndCardClosed, EndCardTimedOut, PlaybackError, RunEnded };

struct AudioCase {
  const char* name;
  Ending ending;
};

// A plain TEST_F uses this fixture too, so SetUp and TearDown must not call GetParam, which needs
// a parameterised test.
class VideoAudio : public AdsFixture, public ::testing::WithParamInterface<AudioCase> {
protected:
  void SetUp() override {
    AdsFixture::SetUp();
    EarDevice::Forget();
    engine::AudioDevice::Install(std::make_unique<EarDevice>());
  }
  void TearDown() override {
    // The fixture is taken down while this device is still installed. The records are cleared
    // last, since calls made on the way out can still change them.
    AdsFixture::TearDown();
    engine::AudioDevice::Install(nullptr);
    EarDevice::Forget();
  }
};

TEST_P(VideoAudio, MusicAndSoundsWaitForTheVideo) {
  const Ending ending = GetParam().ending;
  GameManager* gm = StartGame();
  // The game's music, as the scene wires it, and a sound effect under way.
  auto* music = engine::GameObject::Create("BGM")->AddComponent<engine::AudioSource>();
  music->clip = std::make_shared<engine::AudioClip>(engine::AudioClip{"Audio/Bgm", "", 30.0f});
  music->loop = true;
  gm->game().audio.bgmAudio = music;
  gm->showGameMain();
  gm->game().audio.PlaySound(std::make_shared<engine::AudioClip>(engine::AudioClip{"Audio/Tap", "", 2.0f}));
  ASSERT_TRUE(EarDevice::Audible("Audio/Bgm"));
  ASSERT_TRUE(EarDevice::Audible("Audio/Tap"));

  if (ending == Ending::PlaybackError) SetNextAdMode(ads::AdMode::Error);
  // The reward sounds while the end card is still up: it is dropped, not held to sound late (the screens show
  // their rewards, and sound them, once the video is gone).
  adLayer->rewardAds.ShowNextRewardAds([gm] {
    gm->game().audio.PlaySound(std::make_shared<engine::AudioClip>(engine::AudioClip{"Audio/Gift", "", 2.0f}));
  });
  Run(0.5f);
  EXPECT_FALSE(EarDevice::Audible("Audio/Bgm"));
  EXPECT_FALSE(EarDevice::Audible("Audio/Tap"));

  switch (ending) {
  case Ending::SkipTapped:
    Tap("Skip");
    break;
  case Ending::EndCardClosed:
    Run(5.0f);
    EXPECT_FALSE(EarDevice::Audible("Audio/Gift")) << "paid, but the end card still has the screen";
    Tap("Close");
    break;
  case Ending::EndCardTimedOut: Run(8.5f); break;
  case Ending::PlaybackError: Run(1.0f); break;
  case Ending::RunEnded: engine::GameObject::Destroy(Overlay()); break;
  }
  Run(0.1f);
  EXPECT_EQ(Overlay(), nullptr);
  EXPECT_TRUE(EarDevice::Audible("Audio/Bgm")) << "the music goes on";
  EXPECT_TRUE(EarDevice::Audible("Audio/Tap")) << "the sound under way goes on";
  if (ending == Ending::SkipTapped || ending == Ending::PlaybackError) {
    EXPECT_TRUE(EarDevice::Audible("Audio/Gift")) << "paid as the video leaves: the reward's sound is heard";
  } else {
    EXPECT_FALSE(EarDevice::Audible("Audio/Gift")) << "a sound made behind the video is dropped";
  }
  int musicStarts = 0;
  for (const auto& [v, s] : EarDevice::voices) musicStarts += s.clip == "Audio/Bgm";
  EXPECT_EQ(musicStarts, 1) << "the music resumes where it stood, it does not start over";
}

INSTANTIATE_TEST_SUITE_P(Endings, VideoAudio,
                         ::testing::Values(AudioCase{"SkipTapped", Ending::SkipTapped},
                                           AudioCase{"EndCardClosed", Ending::EndCardClosed},
                                           AudioCase{"EndCardTimedOut", Ending::EndCardTimedOut},
                                           AudioCase{"PlaybackError", Ending::PlaybackError},
                                           AudioCase{"OverlayTakenAway", Ending::RunEnded}),
                         [](const auto& c) { return std::string(c.param.name); });

// Music the player had already paused (the application lost focus) stays paused after the video.
TEST_F(VideoAudio, MusicPausedBeforeTheVideoStaysPaused) {
  StartGame();
  auto* music = engine::GameObject::Create("BGM")->AddComponent<engine::AudioSource>();
  music->clip = std::make_shared<engine::AudioClip>(engine::AudioClip{"Audio/Bgm", "", 30.0f});
  music->loop = true;
  music->Play();
  music->Pause();
  adLayer->rewardAds.ShowNextRewardAds([] {});
  Run(0.5f);
  Tap("Skip");
  Run(0.1f);
  EXPECT_FALSE(EarDevice::Audible("Audio/Bgm"));
  music->UnPause();
  EXPECT_TRUE(EarDevice::Audible("Audio/Bgm"));
}

} // namespace
