#pragma once
// Sound: sources on scene objects play clips through the installed audio device. The window front installs
// the SDL_mixer device; everywhere else a recording null device stands in, so tests can ask what played.
#include "engine/Component.h"
#include "engine/Resources.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

// One sound started on the device, as the null device records it.
struct PlayedSound {
  std::string clip; // the clip's resource path
  float volume = 1; // 0..1, after mute and the source's volume
  bool loop = false;
  bool music = false; // a looping source: the game's music
};

class AudioDevice {
public:
  using Voice = int; // a playing sound; 0 is none
  virtual ~AudioDevice() = default;
  virtual Voice Play(const AudioClip& clip, float volume, bool loop, bool music) = 0;
  virtual void Stop(Voice v) = 0;
  virtual void Pause(Voice v) = 0;
  virtual void Resume(Voice v) = 0;
  virtual void SetVolume(Voice v, float volume) = 0;
  virtual bool IsPlaying(Voice v) const = 0;
  // Everything that plays stops and goes on where it stood (a full-screen video over the game).
  virtual void PauseAllVoices() = 0;
  virtual void ResumeAllVoices() = 0;

  // The installed device; the recording null device until one is installed.
  static AudioDevice& Get();
  static void Install(std::unique_ptr<AudioDevice> device);
  static void PauseAll();
  static void ResumeAll();
  static bool allPaused();
  // What the null device played since the last ClearRecorded (empty with a real device).
  static const std::vector<PlayedSound>& Recorded();
  static void ClearRecorded();
};

// The device that plays nothing and records what it was asked to play. A clip "plays" for its length in
// game time (looping ones until stopped).
std::unique_ptr<AudioDevice> MakeNullAudioDevice();

class AudioSource : public Component {
public:
  std::shared_ptr<AudioClip> clip;
  float volume() const { return volume_; }
  void SetVolume(float v); // 0..1
  bool loop = false;
  bool playOnAwake = false;
  bool mute() const { return mute_; }
  void SetMute(bool m);

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const;
  // Plays a clip once over whatever plays, at volume x volumeScale; Stop does not end it.
  void PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Bind(Binder& b) override;

private:
  float Effective() const { return mute_ ? 0.0f : volume_; }
  AudioDevice::Voice voice_ = 0;
  float volume_ = 1;
  bool mute_ = false;
};

// The sound-effect volume of the game (0..1), applied to the sounds played through PlaySound.
class SoundManager : public Component {
public:
  float sfxVolume = 1;
  // The live sound manager, or none.
  static SoundManager* Instance();
  // Plays a sound effect at volume x sfxVolume (x 1 when there is no sound manager).
  static void PlaySound(const std::shared_ptr<AudioClip>& c, float volume = 1);

  void Awake() override;
  void OnDestroy() override;
  void Bind(Binder& b) override;
};

} // namespace engine
