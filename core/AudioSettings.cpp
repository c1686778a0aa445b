/*
 * Applies the stored sound switches as volumes of 1 or 0 and plays clips through the scene objects
 * that are set. InitBgmVolumeSet passes the stored values to the two Update methods, which store
 * nothing themselves.
 */
#include "core/AudioSettings.h"

#include "core/PlayerStore.h"
#include "engine/Audio.h"
#include "engine/Feedback.h"

engine::SoundManager* AudioSettings::Sounds() const {
  // The scene's own manager takes precedence over the shared instance.
  return soundManager ? soundManager : engine::SoundManager::Instance();
}

void AudioSettings::InitBgmVolumeSet() {
  UpdateAudio(PlayerStore::GetIntData(StoreKeys::AudioOpen, 1) == 1);
  UpdateBGM(PlayerStore::GetIntData(StoreKeys::BGMOpen, 1) == 1);
}

void AudioSettings::UpdateAudio(bool audioOpen) {
  if (auto* s = Sounds()) s->sfxVolume = audioOpen ? 1.0f : 0.0f;
}

void AudioSettings::UpdateBGM(bool bgmOpen) {
  if (bgmAudio) bgmAudio->SetVolume(bgmOpen ? 1.0f : 0.0f);
}

void AudioSettings::PlaySound(const std::shared_ptr<engine::AudioClip>& clip) {
  auto* first = soundFeedbacks ? soundFeedbacks->GetFeedback<engine::SoundFeedback>(0) : nullptr;
  if (!first) {
    // No feedback player in the scene (tests, tools): the sound manager plays it at the same volume.
    engine::SoundManager::PlaySound(clip);
    return;
  }
  first->clip = clip;
  soundFeedbacks->PlayFeedbacks();
}

void AudioSettings::ChangeBgm(const std::shared_ptr<engine::AudioClip>& clip) {
  // Without a music source, music changes are skipped silently.
  if (!bgmAudio) return;
  bgmAudio->Stop();
  bgmAudio->clip = clip;
  bgmAudio->Play();
}
