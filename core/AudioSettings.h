#pragma once
// The player's two sound switches (effects, music) applied to the scene's sound manager and music source,
// and the game's short sounds and music changes. The references are the scene's, set by the designer.
#include <memory>
#include <vector>

namespace engine {
class AudioClip;
class AudioSource;
class FeedbackPlayer;
class SoundManager;
} // namespace engine

class AudioSettings {
public:
  engine::SoundManager* soundManager = nullptr;
  engine::FeedbackPlayer* soundFeedbacks = nullptr;
  engine::AudioSource* bgmAudio = nullptr;
  std::vector<std::shared_ptr<engine::AudioClip>> bgms; // 0 main theme, 1 red-bag rain

  // Both switches as stored (on when never set).
  void InitBgmVolumeSet();
  void UpdateAudio(bool audioOpen);
  void UpdateBGM(bool bgmOpen);
  void PlaySound(const std::shared_ptr<engine::AudioClip>& clip);
  void ChangeBgm(const std::shared_ptr<engine::AudioClip>& clip);

private:
  engine::SoundManager* Sounds() const;
};
