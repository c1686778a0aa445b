/*
 * Plays clips through one process-wide device, which starts as a silent one that records requests
 * and works out from game time whether a sound would still be running. An AudioSource keeps one
 * voice for its own clip, so Play replaces the previous sound, while one-shots and sound effects
 * start voices whose numbers are not kept. The all-paused flag stands beside the device: while it
 * is set, new short sounds are dropped, but a looping source still reaches the device.
 */
#include "engine/Audio.h"

#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Time.h"

#include <algorithm>
#include <map>

namespace engine {

namespace {

struct NullVoice {
  double start = 0, length = 0;
  double pausedAt = -1; // game time when paused, -1 while running
  bool loop = false;
};

class NullAudio final : public AudioDevice {
public:
  Voice Play(const AudioClip& clip, float volume, bool loop, bool music) override {
    Recorded().push_back({clip.name, std::clamp(volume, 0.0f, 1.0f), loop, music});
    Voice v = ++next_;
    // A voice started while everything is paused has pausedAt equal to start, so resuming moves
    // its start to that moment and it gets its full length.
    voices_[v] = {Time::time, clip.length, paused_ ? Time::time : -1.0, loop};
    return v;
  }
  void Stop(Voice v) override { voices_.erase(v); }
  void Pause(Voice v) override {
    if (auto it = voices_.find(v); it != voices_.end() && it->second.pausedAt < 0) it->second.pausedAt = Time::time;
  }
  void Resume(Voice v) override {
    auto it = voices_.find(v);
    // While the whole device is paused, a single voice stays paused until ResumeAllVoices.
    if (it == voices_.end() || it->second.pausedAt < 0 || paused_) return;
    // The start moves by the time spent paused: a 5 second clip started at 10, paused at 12 and
    // resumed at 20 gets start 18 and ends at 23.
    it->second.start += Time::time - it->second.pausedAt;
    it->second.pausedAt = -1;
  }
  void SetVolume(Voice, float) override {}
  bool IsPlaying(Voice v) const override {
    auto it = voices_.find(v);
    if (it == voices_.end()) return false;
    const NullVoice& n = it->second;
    if (n.loop) return true;
    // A paused voice is judged at the moment it was paused, so one stopped midway counts as
    // playing however long the pause lasts.
    double now = n.pausedAt >= 0 ? n.pausedAt : Time::time;
    return now < n.start + n.length;
  }
  void PauseAllVoices() override {
    paused_ = true;
    for (auto& [v, n] : voices_) Pause(v);
  }
  void ResumeAllVoices() override {
    // Cleared before the loop, because Resume does nothing while it is set.
    paused_ = false;
    for (auto& [v, n] : voices_) Resume(v);
  }
  // The list belongs to the class, not to one device, so it outlives a change of device.
  static std::vector<PlayedSound>& Recorded() {
    static std::vector<PlayedSound> r;
    return r;
  }

private:
  std::map<Voice, NullVoice> voices_;
  Voice next_ = 0;
  bool paused_ = false;
};

std::unique_ptr<AudioDevice>& Device() {
  static std::unique_ptr<AudioDevice> d = MakeNullAudioDevice();
  return d;
}
bool g_allPaused = false;
SoundManager* g_soundManager = nullptr;

} // namespace

std::unique_ptr<AudioDevice> MakeNullAudioDevice() { return std::make_unique<NullAudio>(); }

AudioDevice& AudioDevice::Get() { return *Device(); }
void AudioDevice::Install(std::unique_ptr<AudioDevice> device) {
  // A null argument brings back a fresh null device, so Get has a device to return.
  Device() = device ? std::move(device) : MakeNullAudioDevice();
  g_allPaused = false;
}
void AudioDevice::PauseAll() {
  g_allPaused = true;
  Get().PauseAllVoices();
}
void AudioDevice::ResumeAll() {
  g_allPaused = false;
  Get().ResumeAllVoices();
}
bool AudioDevice::allPaused() { return g_allPaused; }
const std::vector<PlayedSound>& AudioDevice::Recorded() { return NullAudio::Recorded(); }
void AudioDevice::ClearRecorded() { NullAudio::Recorded().clear(); }

// --- AudioSource ---

void AudioSource::SetVolume(float v) {
  volume_ = std::clamp(v, 0.0f, 1.0f);
  if (voice_) AudioDevice::Get().SetVolume(voice_, Effective());
}
// volume_ is left alone and the voice runs on at 0, so unmuting restores the earlier loudness.
void AudioSource::SetMute(bool m) {
  mute_ = m;
  if (voice_) AudioDevice::Get().SetVolume(voice_, Effective());
}

void AudioSource::Play() {
  // Stopping comes first, so the old sound ends even when there is no clip to follow it.
  Stop();
  if (!clip) {
    Debug::LogWarning("AudioSource on {}: no clip to play", gameObject() ? gameObject()->Path() : "?");
    return;
  }
  if (!loop && AudioDevice::allPaused()) return; // a short sound behind a video is dropped, not held
  voice_ = AudioDevice::Get().Play(*clip, Effective(), loop, loop);
}
void AudioSource::Stop() {
  if (voice_) AudioDevice::Get().Stop(voice_);
  voice_ = 0;
}
void AudioSource::Pause() {
  if (voice_) AudioDevice::Get().Pause(voice_);
}
void AudioSource::UnPause() {
  if (voice_) AudioDevice::Get().Resume(voice_);
}
bool AudioSource::isPlaying() const { return voice_ && AudioDevice::Get().IsPlaying(voice_); }

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
  if (!c || AudioDevice::allPaused()) return;
  // Volume 0.8 with scale 0.5 starts at 0.4; later SetVolume or SetMute calls do not reach this
  // voice.
  AudioDevice::Get().Play(*c, Effective() * std::clamp(volumeScale, 0.0f, 1.0f), false, false);
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}
void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

void AudioSource::Bind(Binder& b) {
  b.Field("clip", clip);
  b.Field("volume", volume_);
  b.Field("loop", loop);
  b.Field("playOnAwake", playOnAwake);
  b.Field("mute", mute_);
  // The field is bound directly, past SetVolume, so its range is enforced here again.
  volume_ = std::clamp(volume_, 0.0f, 1.0f);
}

// --- SoundManager ---

SoundManager* SoundManager::Instance() { return g_soundManager; }
void SoundManager::PlaySound(const std::shared_ptr<AudioClip>& c, float volume) {
  // While a video has the screen the game is silent: a sound held until it closes would sound late, and
  // many at once.
  if (!c || AudioDevice::allPaused()) return;
  float scale = g_soundManager ? g_soundManager->sfxVolume : 1.0f;
  AudioDevice::Get().Play(*c, std::clamp(volume * scale, 0.0f, 1.0f), false, false);
}
void SoundManager::Awake() { g_soundManager = this; }
void SoundManager::OnDestroy() {
  // A manager that awoke later may have taken the slot, and it must stay registered.
  if (g_soundManager == this) g_soundManager = nullptr;
}
void SoundManager::Bind(Binder& b) { b.Field("sfxVolume", sfxVolume); }

} // namespace engine
