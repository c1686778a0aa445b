#pragma once
// Feedback players: a list of short effects played together on demand (a one-shot sound, scale, move and
// fade tweens), with an end event and an optional deactivation of the player's object at the end.
//
// In a prefab the list is one field:
//   {"type": "FeedbackPlayer", "deactivateAtEnd": true, "onComplete": [...],
//    "feedbacks": [{"kind": "sound", "clip": "Audio/Pop", "volume": 1},
//                  {"kind": "scale", "from": [0.7, 0.7], "to": [1, 1], "duration": 0.25, "ease": "outBack"},
//                  {"kind": "move", "from": [0, 0], "to": [0, -160], "duration": 0.8, "ease": "outQuad"},
//                  {"kind": "fade", "from": 1, "to": 0, "delay": 0.5, "duration": 0.3, "target": "Text"}]}
// Every entry takes "delay" (seconds before it starts), "duration", "ease" and "target" (an object path from
// the player's object; the player's object when absent). Scale multiplies the target's rest scale, move
// offsets its rest position (canvas units, y down), fade sets the alpha of the target's CanvasGroup, or of
// the graphics under it when it has none. Times are game seconds.
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Prefab.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
class Graphic;
struct AudioClip;

enum class TweenEase { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InBack, OutBack, OutBounce };
float EvaluateEase(TweenEase ease, float t);
// "linear", "inQuad", "outBack", ...; false for an unknown name.
bool ParseTweenEase(std::string_view name, TweenEase& out);

class FeedbackPlayer;

class Feedback {
public:
  virtual ~Feedback() = default;
  virtual const char* kind() const = 0;
  float delay = 0;
  float duration = 0;
  TweenEase ease = TweenEase::Linear;
  GameObject* target = nullptr; // none: the player's object

  float TotalDuration() const { return delay + duration; }

  // Records the target's rest state (first call) or puts it back (later calls).
  virtual void Initialize(GameObject* owner);
  // At the start of a playback, before the first step.
  virtual void Begin() {}
  // Playback time since the player started.
  void Step(float elapsed);
  virtual void Stop() {}

protected:
  // Eased progress in [0, 1], from the moment the delay is over.
  virtual void Apply(float progress) = 0;
  virtual void Capture() {}
  virtual void Restore() {}
  GameObject* Target() const { return target ? target : owner_; }
  GameObject* owner_ = nullptr;

private:
  bool captured_ = false;
};

class SoundFeedback : public Feedback {
public:
  const char* kind() const override { return "sound"; }
  std::shared_ptr<AudioClip> clip; // replaceable before each play
  float volume = 1;                // times the sound-effect volume of the sound manager

protected:
  void Apply(float progress) override;
  void Begin() override;

private:
  bool played_ = false;
};

class ScaleFeedback : public Feedback {
public:
  const char* kind() const override { return "scale"; }
  Vector2 from{1, 1}, to{1, 1};

protected:
  void Apply(float progress) override;
  void Capture() override;
  void Restore() override;

private:
  Vector2 rest_{1, 1};
};

class MoveFeedback : public Feedback {
public:
  const char* kind() const override { return "move"; }
  Vector2 from{0, 0}, to{0, 0}; // offsets from the rest position

protected:
  void Apply(float progress) override;
  void Capture() override;
  void Restore() override;

private:
  Vector2 rest_{};
};

class FadeFeedback : public Feedback {
public:
  const char* kind() const override { return "fade"; }
  float from = 1, to = 0;

protected:
  void Apply(float progress) override;
  void Capture() override;
  void Restore() override;

private:
  float restGroup_ = 1;
  std::vector<std::pair<Graphic*, float>> restGraphics_;
};

class FeedbackPlayer : public Component {
public:
  // Runs when a playback reaches its end (not when it is stopped).
  Event<> onComplete;
  bool deactivateAtEnd = false;

  // Gets the feedbacks ready: records their targets' rest state the first time, puts it back afterwards.
  void Initialization();
  // Starts every feedback from its beginning (again, when it already plays).
  void PlayFeedbacks();
  // Stops where it stands; the end event does not run.
  void StopFeedbacks();
  bool isPlaying() const { return playing_; }

  int feedbackCount() const { return static_cast<int>(feedbacks_.size()); }
  Feedback* GetFeedback(int index) const;
  template <class T>
  T* GetFeedback(int index) const {
    return dynamic_cast<T*>(GetFeedback(index));
  }
  template <class T>
  T* AddFeedback() {
    auto f = std::make_unique<T>();
    T* raw = f.get();
    feedbacks_.push_back(std::move(f));
    return raw;
  }
  // Replaces the list from its JSON form; answers false (with an error line) when an entry is wrong, keeping
  // the entries that are right.
  bool LoadFeedbacks(std::string_view text);
  float TotalDuration() const;

  void Bind(Binder& b) override;
  void Update() override;

private:
  void Finish();
  std::vector<std::unique_ptr<Feedback>> feedbacks_;
  bool initialized_ = false;
  bool playing_ = false;
  double elapsed_ = 0;
};

} // namespace engine

namespace engine {
// Registers FeedbackPlayer and Countdown with the prefab loader.
void RegisterFeedbackComponents();
} // namespace engine
