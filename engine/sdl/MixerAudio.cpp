#include "engine/sdl/MixerAudio.h"

#include "engine/Log.h"
#include "engine/sdl/MixLimiter.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace engine::sdl {

namespace {

constexpr int kChannels = 32;

// The mix goes out through the limiter, whatever plays at once.
void LimitMix(void* limiter, Uint8* stream, int bytes) {
  static_cast<MixLimiter*>(limiter)->Process(reinterpret_cast<int16_t*>(stream),
                                             static_cast<std::size_t>(bytes) / (2 * sizeof(int16_t)), 2);
}

class MixerAudio final : public AudioDevice {
public:
  MixerAudio(int rate, bool limitable) : voiceOf_(kChannels, 0), limiter_(rate, kMixCeiling) {
    Mix_AllocateChannels(kChannels);
    if (limitable) Mix_SetPostMix(LimitMix, &limiter_);
    else Debug::LogWarning("the sound output is not 16-bit stereo: the mix is not limited");
  }
  ~MixerAudio() override {
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [f, c] : chunks_)
      if (c) Mix_FreeChunk(c);
    for (auto& [f, m] : music_)
      if (m) Mix_FreeMusic(m);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  Voice Play(const AudioClip& clip, float volume, bool loop, bool music) override {
    if (music) return PlayMusic(clip, volume, loop);
    // A short sound behind a video is dropped, not held to sound late and all at once.
    if (AudioDevice::allPaused() && !loop) return 0;
    Mix_Chunk* chunk = Chunk(clip);
    if (!chunk) return 0;
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) return 0; // every channel busy: the sound is dropped
    Voice v = ++next_;
    VoiceOf(ch) = v;
    Mix_Volume(ch, Level(volume));
    if (AudioDevice::allPaused()) Mix_Pause(ch);
    return v;
  }
  void Stop(Voice v) override {
    if (v && v == musicVoice_) {
      Mix_HaltMusic();
      musicVoice_ = 0;
    }
    if (int ch = Channel(v); ch >= 0) {
      Mix_HaltChannel(ch);
      VoiceOf(ch) = 0;
    }
    paused_.erase(v);
  }
  void Pause(Voice v) override {
    if (v && v == musicVoice_) {
      Mix_PauseMusic();
      paused_.insert(v);
    }
    if (int ch = Channel(v); ch >= 0) {
      Mix_Pause(ch);
      paused_.insert(v);
    }
  }
  void Resume(Voice v) override {
    paused_.erase(v);
    if (v && v == musicVoice_ && !AudioDevice::allPaused()) Mix_ResumeMusic();
    if (int ch = Channel(v); ch >= 0 && !AudioDevice::allPaused()) Mix_Resume(ch);
  }
  void SetVolume(Voice v, float volume) override {
    if (v && v == musicVoice_) Mix_VolumeMusic(Level(volume));
    if (int ch = Channel(v); ch >= 0) Mix_Volume(ch, Level(volume));
  }
  bool IsPlaying(Voice v) const override {
    if (v && v == musicVoice_) return Mix_PlayingMusic() || Mix_PausedMusic();
    int ch = Channel(v);
    return ch >= 0 && (Mix_Playing(ch) || Mix_Paused(ch));
  }
  void PauseAllVoices() override {
    Mix_Pause(-1);
    Mix_PauseMusic();
  }
  void ResumeAllVoices() override {
    if (musicVoice_ && !paused_.count(musicVoice_)) Mix_ResumeMusic();
    for (int ch = 0; ch < kChannels; ++ch)
      if (VoiceOf(ch) && !paused_.count(VoiceOf(ch))) Mix_Resume(ch);
  }

private:
  // Channels are SDL_mixer's numbers, 0 to kChannels - 1.
  Voice& VoiceOf(int ch) { return voiceOf_[static_cast<size_t>(ch)]; }
  Voice VoiceOf(int ch) const { return voiceOf_[static_cast<size_t>(ch)]; }
  static int Level(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }
  int Channel(Voice v) const {
    if (v == 0) return -1;
    for (int ch = 0; ch < kChannels; ++ch)
      if (VoiceOf(ch) == v) return ch;
    return -1;
  }
  Mix_Chunk* Chunk(const AudioClip& clip) {
    if (auto it = chunks_.find(clip.file); it != chunks_.end()) return it->second;
    Mix_Chunk* c = Mix_LoadWAV(clip.file.c_str());
    if (!c) Debug::LogError("sound {} ({}) does not decode: {}", clip.name, clip.file, Mix_GetError());
    chunks_[clip.file] = c;
    return c;
  }
  // The music streams from its file rather than being decoded whole into memory (minutes of it would
  // take tens of megabytes); one plays at a time, a new one replaces it.
  Voice PlayMusic(const AudioClip& clip, float volume, bool loop) {
    auto it = music_.find(clip.file);
    if (it == music_.end()) {
      Mix_Music* m = Mix_LoadMUS(clip.file.c_str());
      if (!m) Debug::LogError("music {} ({}) does not decode: {}", clip.name, clip.file, Mix_GetError());
      it = music_.emplace(clip.file, m).first;
    }
    if (!it->second) return 0;
    if (musicVoice_) paused_.erase(musicVoice_);
    if (Mix_PlayMusic(it->second, loop ? -1 : 1) != 0) {
      musicVoice_ = 0;
      return 0;
    }
    musicVoice_ = ++next_;
    Mix_VolumeMusic(Level(volume));
    if (AudioDevice::allPaused()) Mix_PauseMusic();
    return musicVoice_;
  }

  std::map<std::string, Mix_Chunk*> chunks_;
  std::map<std::string, Mix_Music*> music_;
  Voice musicVoice_ = 0;
  std::vector<Voice> voiceOf_;
  std::set<Voice> paused_;
  Voice next_ = 0;
  MixLimiter limiter_; // used on the audio thread only, after the constructor
};

// Without a sound card and a sound server SDL ends up asking ALSA, which prints a page of errors before it
// fails; such a machine is recognised first and stays quiet.
bool NoSoundOutput() {
  if (std::getenv("SDL_AUDIODRIVER")) return false;
  std::error_code ec;
  if (std::filesystem::exists("/dev/snd", ec)) return false;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && (std::filesystem::exists(std::string(run) + "/pulse/native", ec) ||
              std::filesystem::exists(std::string(run) + "/pipewire-0", ec)))
    return false;
  return !std::getenv("PULSE_SERVER");
}

} // namespace

std::unique_ptr<AudioDevice> OpenMixerAudio() {
  if (NoSoundOutput()) {
    Debug::Log("no sound device: the game runs silently");
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Debug::Log("no sound device ({}): the game runs silently", SDL_GetError());
    return nullptr;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Debug::Log("no sound device ({}): the game runs silently", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  return std::make_unique<MixerAudio>(rate, format == AUDIO_S16SYS && channels == 2);
}

} // namespace engine::sdl
