#include "fx/RoleSpineMgr.h"

#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Random.h"
#include "engine/SkeletonAnimation.h"
#include "engine/Widgets.h"

using namespace engine;

void RoleSpineMgr::Bind(Binder& b) {
  b.Field("targetAnimationName", targetAnimationName);
  b.Field("idleAnimationName", idleAnimationName);
  b.Field("catAudioes", catAudioes);
  b.Field("idleDuration", idleDuration);
  b.Field("targetDuration", targetDuration);
}

void RoleSpineMgr::Start() { StartSpine(); }

void RoleSpineMgr::StartSpine() {
  if (animTask) StopCoroutine(animTask);
  StopAllCoroutines();
  animTask = StartCoroutine(StartAnim());
}

namespace {
// The character: the first child that is not on its way out. Destroys happen after the end-of-frame waits,
// so a character replaced in this frame still sits in front of its successor.
GameObject* FirstLiveChild(const GameObject* holder) {
  for (int i = 0; i < holder->childCount(); ++i)
    if (GameObject* c = holder->GetChild(i); !c->destroyed()) return c;
  return nullptr;
}
} // namespace

Task RoleSpineMgr::StartAnim() {
  co_await wait;
  character_ = FirstLiveChild(gameObject());
  skeletonGraphic = character_ ? character_->GetComponent<SkeletonAnimation>() : nullptr;
  spineAnimationState = skeletonGraphic ? &skeletonGraphic->state() : nullptr;
  if (!spineAnimationState)
    Debug::LogError("RoleSpineMgr on '{}': no SkeletonAnimation on its first child", gameObject()->Path());
  feedback = GetComponent<FeedbackPlayer>();
  if (auto* button = GetComponent<Button>()) {
    ListenerKey key{this, "PlaySound"};
    button->onClick.RemoveListener(key);
    button->onClick.AddListener(key, [this] { PlaySound(); });
  }
  if (spineAnimationState) StartCoroutine(DoDemoRoutine());
}

bool RoleSpineMgr::CharacterAlive() const {
  GameObject* first = FirstLiveChild(gameObject());
  return first && first == character_ && first->GetComponent<SkeletonAnimation>() == skeletonGraphic;
}

Task RoleSpineMgr::DoDemoRoutine() {
  // Ends only when the character it drives is gone without a restart (the next StartSpine starts anew).
  while (CharacterAlive()) {
    spineAnimationState->SetAnimation(0, idleAnimationName, true);
    // A designer's zero would spin the loop within one frame: each step holds for a frame at least.
    if (idleDuration > 0) co_await WaitForSeconds{idleDuration};
    else co_await NextFrame{};
    if (!CharacterAlive()) break;
    spineAnimationState->SetAnimation(0, targetAnimationName, true);
    if (targetDuration > 0) co_await WaitForSeconds{targetDuration};
    else co_await NextFrame{};
  }
  skeletonGraphic = nullptr;
  spineAnimationState = nullptr;
}

void RoleSpineMgr::PlaySound() {
  if (catAudioes.empty()) {
    Debug::LogError("RoleSpineMgr on '{}': no cat sounds to play", gameObject()->Path());
    return;
  }
  if (!feedback) {
    Debug::LogError("RoleSpineMgr on '{}': no feedback player to play the cat sound", gameObject()->Path());
    return;
  }
  auto* sound = feedback->GetFeedback<SoundFeedback>(0);
  if (!sound) {
    Debug::LogError("RoleSpineMgr on '{}': the first feedback of its player is not a sound", gameObject()->Path());
    return;
  }
  int index = Random::Range(0, static_cast<int>(catAudioes.size()));
  sound->clip = catAudioes[static_cast<size_t>(index)];
  feedback->PlayFeedbacks();
}
