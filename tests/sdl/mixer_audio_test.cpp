// The window front's sound device on SDL_mixer, played into SDL's file-writing audio driver (no sound card
// needed): the music streams as one voice among the effects and answers pause, stop and replacement.
#include "engine/sdl/MixerAudio.h"
#include "engine/sdl/MixLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The mixer playing into a file of raw 16-bit stereo samples.
std::unique_ptr<engine::AudioDevice> OpenIntoFile(const std::string& out) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  auto device = engine::sdl::OpenMixerAudio();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return device;
}

TEST(MixerAudioTest, TheMusicStreamsAsAVoiceBesideTheEffects) {
  const std::string out = "/tmp/mixer-audio-" + std::to_string(getpid()) + ".raw";
  auto device = OpenIntoFile(out);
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

// The loudest sample of a 16-bit file, in dBFS.
double PeakDbfs(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int peak = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t s = 0;
    std::memcpy(&s, bytes.data() + i, 2);
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  return peak == 0 ? -200.0 : 20.0 * std::log10(peak / 32768.0);
}

TEST(MixerAudioTest, ABurstOfEffectsStaysUnderTheCeiling) {
  const std::string out = "/tmp/mixer-burst-" + std::to_string(getpid()) + ".raw";
  auto device = OpenIntoFile(out);
  if (!device) GTEST_SKIP() << "SDL's disk audio driver cannot be opened here";
  const std::string audio = std::string(BLESSING_ASSETS_DIR) + "/Audio/";
  const engine::AudioClip main{"Audio/Music/main_theme", audio + "Music/main_theme.ogg"};
  const engine::AudioClip tap{"Audio/Sfx/pray_tap_1", audio + "Sfx/pray_tap_1.wav"};
  const engine::AudioClip coin{"Audio/Sfx/coin", audio + "Sfx/coin.wav"};
  device->Play(main, 1.0f, true, true);
  // Twenty effects at full volume at one moment, as taps held behind a video once burst out.
  for (int i = 0; i < 10; ++i) {
    device->Play(tap, 1.0f, false, false);
    device->Play(coin, 1.0f, false, false);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  device.reset();
  const double peak = PeakDbfs(out);
  RecordProperty("mix_peak_dbfs", std::to_string(peak));
  EXPECT_LT(peak, -1.0) << "the mix peaked at or above -1 dBFS";
  unlink(out.c_str());
}

TEST(MixLimiterTest, KeepsPeaksUnderTheCeilingAndLeavesQuietSoundAlone) {
  engine::sdl::MixLimiter limiter(44100, engine::sdl::kMixCeiling);
  std::vector<int16_t> quiet(2 * 4410);
  for (std::size_t i = 0; i < quiet.size(); ++i)
    quiet[i] = static_cast<int16_t>(std::lround(20000 * std::sin(static_cast<double>(i) * 0.05)));
  const auto before = quiet;
  limiter.Process(quiet.data(), quiet.size() / 2, 2);
  EXPECT_EQ(quiet, before) << "under the ceiling nothing changes";

  std::vector<int16_t> loud(2 * 4410, 0);
  for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = (i / 20) % 2 ? 32767 : -32768;
  limiter.Process(loud.data(), loud.size() / 2, 2);
  int peak = 0;
  for (int16_t s : loud) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_LE(peak, std::lround(engine::sdl::kMixCeiling * 32767.0f));
  // Quiet again, the gain comes back within a fraction of a second.
  std::vector<int16_t> after(2 * 44100, 1000);
  limiter.Process(after.data(), after.size() / 2, 2);
  EXPECT_GT(limiter.gain(), 0.99f);
  EXPECT_EQ(after.back(), 1000);
}

} // namespace
