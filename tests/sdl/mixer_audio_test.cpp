// The window front's sound device on SDL_mixer, played into SDL's file-writing audio driver (no sound card
// needed): the music streams as one voice among the effects and answers pause, stop and replacement.
#include "engine/sdl/MixerAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(MixerAudioTest, TheMusicStreamsAsAVoiceBesideTheEffects) {
  const std::string out = "/tmp/mixer-audio-" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  auto device = engine::sdl::OpenMixerAudio();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!device) GTEST_SKIP() << "SDL's disk audio driver cannot be opened here";
  const std::string audio = std::string(BLESSING_ASSETS_DIR) + "/Audio/";
  const engine::AudioClip main{"Audio/Music/main_theme", audio + "Music/main_theme.ogg"};
  const engine::AudioClip rain{"Audio/Music/rain_theme", audio + "Music/rain_theme.ogg"};
  const engine::AudioClip coin{"Audio/Sfx/coin", audio + "Sfx/coin.wav"};

  const auto music = device->Play(main, 0.8f, true, true);
  ASSERT_NE(music, 0);
  EXPECT_TRUE(device->IsPlaying(music));
  const auto effect = device->Play(coin, 1.0f, false, false);
  ASSERT_NE(effect, 0);
  EXPECT_NE(effect, music);
  EXPECT_TRUE(device->IsPlaying(effect));
  EXPECT_TRUE(device->IsPlaying(music)) << "an effect plays over the music";

  device->Pause(music);
  EXPECT_TRUE(device->IsPlaying(music)) << "paused music still holds its place";
  device->Resume(music);
  device->SetVolume(music, 0.5f);

  // The rain's music takes over; stopping it leaves nothing playing.
  const auto other = device->Play(rain, 0.8f, true, true);
  ASSERT_NE(other, 0);
  EXPECT_FALSE(device->IsPlaying(music));
  EXPECT_TRUE(device->IsPlaying(other));
  device->Stop(other);
  EXPECT_FALSE(device->IsPlaying(other));
  device.reset();
  unlink(out.c_str());
}

} // namespace
