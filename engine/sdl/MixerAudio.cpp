/*
 * Plays sounds and music through SDL_mixer, whose functions are looked up at run time.
 * OpenMixerAudio starts SDL's audio, loads the library, opens the output and only then builds the
 * device, which closes it all again when destroyed. Each started sound gets a fresh voice number,
 * tied to a mixer channel or to the single music slot, and later calls find their target by that
 * number. Pauses of single voices are remembered apart from the pause of everything, so that
 * resuming everything leaves them paused.
 */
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
#include <type_traits>
#include <vector>

namespace engine::sdl {

namespace {

constexpr int kChannels = 32;

// SDL_mixer and the sound stack below it (decoders, synthesiser, sound servers) are loaded when the sound
// output opens, not at every start: a headless run never needs them.
struct Mixer {
  // decltype takes the exact signature from the SDL_mixer header without calling the function, so
  // the program needs no link to the library for it.
  decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
  decltype(&Mix_CloseAudio) CloseAudio = nullptr;
  decltype(&Mix_FreeChunk) FreeChunk = nullptr;
  decltype(&Mix_FreeMusic) FreeMusic = nullptr;
  decltype(&Mix_HaltChannel) HaltChannel = nullptr;
  decltype(&Mix_HaltMusic) HaltMusic = nullptr;
  decltype(&Mix_Init) Init = nullptr;
  decltype(&Mix_LoadMUS) LoadMUS = nullptr;
  decltype(&Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
  decltype(&Mix_OpenAudio) OpenAudio = nullptr;
  decltype(&Mix_Pause) Pause = nullptr;
  decltype(&Mix_PauseMusic) PauseMusic = nullptr;
  decltype(&Mix_Paused) Paused = nullptr;
  decltype(&Mix_PausedMusic) PausedMusic = nullptr;
  decltype(&Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
  decltype(&Mix_PlayMusic) PlayMusic = nullptr;
  decltype(&Mix_Playing) Playing = nullptr;
  decltype(&Mix_PlayingMusic) PlayingMusic = nullptr;
  decltype(&Mix_QuerySpec) QuerySpec = nullptr;
  decltype(&Mix_Resume) Resume = nullptr;
  decltype(&Mix_ResumeMusic) ResumeMusic = nullptr;
  decltype(&Mix_SetPostMix) SetPostMix = nullptr;
  decltype(&Mix_Volume) Volume = nullptr;
  decltype(&Mix_VolumeMusic) VolumeMusic = nullptr;
};

const Mixer* LoadMixer() {
  // The static runs its initialiser once, so a failed load is remembered too and later calls
  // answer null without another try.
  static const Mixer* loaded = []() -> const Mixer* {
    void* lib = SDL_LoadObject("libSDL2_mixer-2.0.so.0");
    if (!lib) return nullptr;
    static Mixer m;
    bool ok = true;
    const auto find = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_LoadFunction(lib, name));
      // A single missing function makes the whole table unusable, so callers need not check the
      // pointers one by one.
      ok = ok && fn;
    };
    find(m.AllocateChannels, "Mix_AllocateChannels");
    find(m.CloseAudio, "Mix_CloseAudio");
    find(m.FreeChunk, "Mix_FreeChunk");
    find(m.FreeMusic, "Mix_FreeMusic");
    find(m.HaltChannel, "Mix_HaltChannel");
    find(m.HaltMusic, "Mix_HaltMusic");
    find(m.Init, "Mix_Init");
    find(m.LoadMUS, "Mix_LoadMUS");
    find(m.LoadWAV_RW, "Mix_LoadWAV_RW");
    find(m.OpenAudio, "Mix_OpenAudio");
    find(m.Pause, "Mix_Pause");
    find(m.PauseMusic, "Mix_PauseMusic");
    find(m.Paused, "Mix_Paused");
    find(m.PausedMusic, "Mix_PausedMusic");
    find(m.PlayChannelTimed, "Mix_PlayChannelTimed");
    find(m.PlayMusic, "Mix_PlayMusic");
    find(m.Playing, "Mix_Playing");
    find(m.PlayingMusic, "Mix_PlayingMusic");
    find(m.QuerySpec, "Mix_QuerySpec");
    find(m.Resume, "Mix_Resume");
    find(m.ResumeMusic, "Mix_ResumeMusic");
    find(m.SetPostMix, "Mix_SetPostMix");
    find(m.Volume, "Mix_Volume");
    find(m.VolumeMusic, "Mix_VolumeMusic");
    return ok ? &m : nullptr;
  }();
  return loaded;
}

// Valid only after LoadMixer has answered non-null; OpenMixerAudio makes sure of that before it
// builds a MixerAudio.
const Mixer& Mix() { return *LoadMixer(); }

// The mix goes out through the limiter, whatever plays at once.
void LimitMix(void* limiter, Uint8* stream, int bytes) {
  // A stereo frame of 16-bit samples takes 4 bytes, so a buffer of 4096 bytes holds 1024 frames.
  static_cast<MixLimiter*>(limiter)->Process(reinterpret_cast<int16_t*>(stream),
                                             static_cast<std::size_t>(bytes) / (2 * sizeof(int16_t)), 2);
}

class MixerAudio final : public AudioDevice {
public:
  MixerAudio(int rate, bool limitable) : voiceOf_(kChannels, 0), limiter_(rate, kMixCeiling) {
    Mix().AllocateChannels(kChannels);
    // The mixer keeps the address of limiter_, so this object must stay where it is until the
    // destructor takes the callback away.
    if (limitable) Mix().SetPostMix(LimitMix, &limiter_);
    else Debug::LogWarning("the sound output is not 16-bit stereo: the mix is not limited");
  }
  ~MixerAudio() override {
    // The callback goes first because it uses a member of this object. Playback is then halted
    // before the chunks and music it reads from are freed, and the audio device is closed last.
    Mix().SetPostMix(nullptr, nullptr);
    Mix().HaltChannel(-1);
    Mix().HaltMusic();
    // Files that failed to load are kept as null entries, which have nothing to free.
    for (auto& [f, c] : chunks_)
      if (c) Mix().FreeChunk(c);
    for (auto& [f, m] : music_)
      if (m) Mix().FreeMusic(m);
    Mix().CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  Voice Play(const AudioClip& clip, float volume, bool loop, bool music) override {
    if (music) return PlayMusic(clip, volume, loop);
    // A short sound behind a video is dropped, not held to sound late and all at once.
    if (AudioDevice::allPaused() && !loop) return 0;
    Mix_Chunk* chunk = Chunk(clip);
    if (!chunk) return 0;
    // The first -1 asks for any free channel, the loop count -1 repeats without end while 0 plays
    // once, and the last -1 sets no time limit.
    int ch = Mix().PlayChannelTimed(-1, chunk, loop ? -1 : 0, -1);
    if (ch < 0 || ch >= kChannels) return 0; // every channel busy: the sound is dropped
    // A new number for each start keeps old handles harmless: if voice 5 ended on channel 3 and
    // voice 9 now plays there, Stop(5) finds no channel and leaves voice 9 alone.
    Voice v = ++next_;
    VoiceOf(ch) = v;
    Mix().Volume(ch, Level(volume));
    // A loop started during a general pause waits on its channel. It is not put in paused_, so
    // ResumeAllVoices starts it.
    if (AudioDevice::allPaused()) Mix().Pause(ch);
    return v;
  }
  void Stop(Voice v) override {
    if (v && v == musicVoice_) {
      Mix().HaltMusic();
      musicVoice_ = 0;
    }
    // Music and channel voices draw their numbers from the same counter, so a voice matches at
    // most one of the two cases.
    if (int ch = Channel(v); ch >= 0) {
      Mix().HaltChannel(ch);
      VoiceOf(ch) = 0;
    }
    paused_.erase(v);
  }
  void Pause(Voice v) override {
    if (v && v == musicVoice_) {
      Mix().PauseMusic();
      // Remembers that this voice was paused on its own, which ResumeAllVoices respects.
      paused_.insert(v);
    }
    if (int ch = Channel(v); ch >= 0) {
      Mix().Pause(ch);
      paused_.insert(v);
    }
  }
  void Resume(Voice v) override {
    // During a general pause this is all that happens; with its own pause forgotten, the voice
    // sounds again at ResumeAllVoices.
    paused_.erase(v);
    if (v && v == musicVoice_ && !AudioDevice::allPaused()) Mix().ResumeMusic();
    if (int ch = Channel(v); ch >= 0 && !AudioDevice::allPaused()) Mix().Resume(ch);
  }
  void SetVolume(Voice v, float volume) override {
    if (v && v == musicVoice_) Mix().VolumeMusic(Level(volume));
    if (int ch = Channel(v); ch >= 0) Mix().Volume(ch, Level(volume));
  }
  bool IsPlaying(Voice v) const override {
    // A paused voice still counts as playing, so a pause is not mistaken for the end of the sound.
    if (v && v == musicVoice_) return Mix().PlayingMusic() || Mix().PausedMusic();
    int ch = Channel(v);
    return ch >= 0 && (Mix().Playing(ch) || Mix().Paused(ch));
  }
  void PauseAllVoices() override {
    // paused_ is left as it is, since it must hold only the voices paused one by one.
    Mix().Pause(-1);
    Mix().PauseMusic();
  }
  void ResumeAllVoices() override {
    if (musicVoice_ && !paused_.count(musicVoice_)) Mix().ResumeMusic();
    for (int ch = 0; ch < kChannels; ++ch)
      if (VoiceOf(ch) && !paused_.count(VoiceOf(ch))) Mix().Resume(ch);
  }

private:
  // Channels are SDL_mixer's numbers, 0 to kChannels - 1.
  Voice& VoiceOf(int ch) { return voiceOf_[static_cast<size_t>(ch)]; }
  Voice VoiceOf(int ch) const { return voiceOf_[static_cast<size_t>(ch)]; }
  // Maps 0 to 1 onto SDL_mixer's 0 to 128: 0.5 gives 64, and 1.7 is clamped to 128.
  static int Level(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }
  int Channel(Voice v) const {
    // 0 marks a channel without a voice, so looking it up would wrongly match the first such
    // channel.
    if (v == 0) return -1;
    for (int ch = 0; ch < kChannels; ++ch)
      if (VoiceOf(ch) == v) return ch;
    return -1;
  }
  Mix_Chunk* Chunk(const AudioClip& clip) {
    // A failed load is cached as null as well, so a broken file is tried and logged only once.
    if (auto it = chunks_.find(clip.file); it != chunks_.end()) return it->second;
    // The final 1 has SDL_mixer close the opened file itself.
    Mix_Chunk* c = Mix().LoadWAV_RW(SDL_RWFromFile(clip.file.c_str(), "rb"), 1);
    if (!c) Debug::LogError("sound {} ({}) does not decode: {}", clip.name, clip.file, SDL_GetError());
    chunks_[clip.file] = c;
    return c;
  }
  // The music streams from its file rather than being decoded whole into memory (minutes of it would
  // take tens of megabytes); one plays at a time, a new one replaces it.
  Voice PlayMusic(const AudioClip& clip, float volume, bool loop) {
    auto it = music_.find(clip.file);
    if (it == music_.end()) {
      Mix_Music* m = Mix().LoadMUS(clip.file.c_str());
      if (!m) Debug::LogError("music {} ({}) does not decode: {}", clip.name, clip.file, SDL_GetError());
      it = music_.emplace(clip.file, m).first;
    }
    if (!it->second) return 0;
    // The replaced music's own pause is forgotten here, while its number is still known.
    if (musicVoice_) paused_.erase(musicVoice_);
    // Music counts plays rather than repeats, so 1 means once here where a channel takes 0.
    if (Mix().PlayMusic(it->second, loop ? -1 : 1) != 0) {
      musicVoice_ = 0;
      return 0;
    }
    musicVoice_ = ++next_;
    Mix().VolumeMusic(Level(volume));
    if (AudioDevice::allPaused()) Mix().PauseMusic();
    return musicVoice_;
  }

  std::map<std::string, Mix_Chunk*> chunks_;
  std::map<std::string, Mix_Music*> music_;
  Voice musicVoice_ = 0;
  // The last voice started on each channel; it stays after the sound ends by itself, until Stop or
  // a new sound changes it.
  std::vector<Voice> voiceOf_;
  std::set<Voice> paused_;
  Voice next_ = 0;
  MixLimiter limiter_; // used on the audio thread only, after the constructor
};

// Without a sound card and a sound server SDL ends up asking ALSA, which prints a page of errors before it
// fails; such a machine is recognised first and stays quiet.
bool NoSoundOutput() {
  // A driver chosen through the environment is always tried, even on a machine without a sound
  // card.
  if (std::getenv("SDL_AUDIODRIVER")) return false;
  std::error_code ec;
  if (std::filesystem::exists("/dev/snd", ec)) return false;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  // A sound server's socket in the user's runtime folder is enough, as the card may be reachable
  // only through it.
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
  if (!LoadMixer()) {
    Debug::LogError("the sound library cannot be loaded ({}): the game runs silently", SDL_GetError());
    // From here on each failure must undo SDL_InitSubSystem, because no MixerAudio exists yet
    // whose destructor would do it.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix().Init(MIX_INIT_OGG);
  if (Mix().OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Debug::Log("no sound device ({}): the game runs silently", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  // The device may open with another rate or channel count than requested, so the real values
  // decide the limiter's release and whether it can be used at all.
  Mix().QuerySpec(&rate, &format, &channels);
  return std::make_unique<MixerAudio>(rate, format == AUDIO_S16SYS && channels == 2);
}

} // namespace engine::sdl
