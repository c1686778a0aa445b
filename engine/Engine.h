#pragma once
// The frame loop: owns the scene, the timers and the tasks. Fronts (window, headless) call Frame().
//
// One frame: input, Start of components new since the last frame, Update, due timers, tasks waiting for
// seconds, a condition or the next frame, rendering, tasks waiting for the end of the frame, deferred destroys.
#include "engine/Task.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace engine {

class GameObject;
class Component;
struct ListenerSlot;

struct FrameHooks {
  std::function<void()> input;  // deliver pending input
  std::function<void()> render; // draw the frame
};

class Engine {
public:
  static Engine& Get();
  // Destroys the scene (OnDestroy runs), clears timers and tasks and sets game time to 0.
  static void Reset();

  void Frame(float dt, const FrameHooks& hooks = {});

  // The hidden object whose children are the scene's root objects.
  GameObject* sceneRoot() { return root_.get(); }
  // The first root object with this name, or none.
  GameObject* FindRoot(std::string_view name) const;
  // The first object anywhere in the scene with a component of type T.
  template <class T>
  T* FindObjectOfType() const;

  // Redraw tracking: a change of anything drawn marks the frame; an animation asks for the next frame.
  static void MarkDirty() { Get().dirty_ = true; }
  static void RequestFrame() { Get().frameRequested_ = true; }
  // A frame for a looping animation that nobody is waiting on (a character breathing, a button bobbing): after
  // a while without input the front may run these at a lower rate. Game time is not changed by it.
  static void RequestAmbientFrame() { Get().ambientRequested_ = true; }
  // Player input arrived: ambient animations are back at the full rate at once.
  static void NoteInput();
  // After `idleSeconds` of game time without input, ambient frames come at most `framesPerSecond` a second
  // (0: always at the full rate, the default).
  void SetAmbientPace(double idleSeconds, double framesPerSecond);
  bool ambientPaced() const;
  bool dirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }
  // Seconds of game time until something is due without input: 0 when the next frame is wanted now,
  // infinity when nothing waits.
  double NextWakeDelay() const;

  void ApplicationQuit();
  void ApplicationFocus(bool hasFocus);
  bool quitRequested() const { return quitRequested_; }
  void RequestQuit() { quitRequested_ = true; }

  // Internal, for components and objects.
  void RegisterComponent(Component* c);
  void UnregisterComponent(Component* c);
  void ScheduleDestroy(GameObject* o);
  CoroutineId StartTask(Component* owner, Task task);
  void StopTask(CoroutineId id);
  void StopTasksOf(const Component* owner);
  // Timers: an owner's named timer replaces its earlier one; a null name cancels all of the owner's.
  void AddTimer(double dueTime, const void* owner, std::string name, std::function<void()> action);
  void CancelTimers(const void* owner, const std::string* name);
  bool HasTimer(const void* owner, const std::string& name) const;
  int timerCount() const;
  // Keyed listeners by owner, dropped with the owner's timers when it is destroyed (engine/Lifetime.h).
  void TrackListener(const void* owner, std::weak_ptr<ListenerSlot> slot);
  void ForgetOwner(const void* owner);

  Engine();
  ~Engine();

private:
  struct State;
  std::unique_ptr<State> s_;
  std::unique_ptr<GameObject> root_;
  bool dirty_ = true;
  bool frameRequested_ = false;
  bool ambientRequested_ = false;
  double lastInput_ = 0, lastFrame_ = 0;
  double ambientIdle_ = 0, ambientInterval_ = 0;
  bool quitRequested_ = false;
  void ResumeWaiting(int kindMask);
  void RunStarts();
  void RunUpdates();
  void RunTimers();
  void RunDestroys();
};

} // namespace engine

#include "engine/GameObject.h"

template <class T>
T* engine::Engine::FindObjectOfType() const {
  return root_->GetComponentInChildren<T>(true);
}
