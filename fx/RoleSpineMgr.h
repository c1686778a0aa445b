#pragma once
// Plays the blessing cat's animation loop (idle, then a short action, without end) on the character that is
// the first child of its object, and a random cat sound when the cat is tapped. The main screen restarts it
// with StartSpine whenever it swaps the character.
#include "engine/Component.h"
#include "engine/Resources.h"
#include "engine/Task.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class SkeletonAnimation;
class AnimationState;
class FeedbackPlayer;
} // namespace engine

class RoleSpineMgr : public engine::Component {
public:
  const char* TypeName() const override { return "RoleSpineMgr"; }

  engine::SkeletonAnimation* skeletonGraphic = nullptr;
  engine::AnimationState* spineAnimationState = nullptr;
  std::string targetAnimationName;
  std::string idleAnimationName;
  std::vector<std::shared_ptr<engine::AudioClip>> catAudioes;
  float idleDuration = 2.6f;
  float targetDuration = 0.767f;
  engine::FeedbackPlayer* feedback = nullptr;
  engine::WaitForEndOfFrame wait;
  engine::CoroutineId animTask = 0;

  void Start() override;
  void Bind(engine::Binder& b) override;

  void StartSpine();
  engine::Task StartAnim();
  engine::Task DoDemoRoutine();
  void PlaySound();

private:
  // Whether the character found by StartAnim is still the live first child.
  bool CharacterAlive() const;
  engine::GameObject* character_ = nullptr;
};
