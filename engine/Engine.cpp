/*
 * Runs the game a frame at a time: Frame moves the clock on, then takes components through Start
 * and Update, fires due timers, resumes waiting tasks and deletes what was destroyed. The phases
 * share one State whose lists can grow or lose entries while game code runs, so loops go by index
 * up to a count taken beforehand, and components that leave are nulled and compacted later. Owners
 * are plain addresses, so their tasks, timers and listeners are dropped as they are destroyed.
 * NextWakeDelay reads the same state to tell how long nothing will be due.
 */
#include "engine/Engine.h"

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Lifetime.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Time.h"
#include "engine/Timers.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace engine {

struct TaskEntry {
  CoroutineId id;
  Component* owner;
  Task::Handle handle;
  int suspendFrame;
  // Set when a stop is asked for. A task that stops itself still has its code on the stack, so
  // whoever resumed it destroys the handle once it gives up control.
  bool stopped = false;
};

struct TimerEntry {
  const void* owner;
  std::string name; // empty: never replaced
  std::function<void()> action;
};

struct Engine::State {
  std::vector<Component*> components; // registration order; null once gone
  std::vector<Component*> pendingStart;
  std::vector<std::unique_ptr<TaskEntry>> tasks;
  CoroutineId nextTask = 0;
  CoroutineId running = 0; // task being resumed now
  // Sorted by due time, then by sequence number, so timers due at the same moment fire in the
  // order they were added.
  std::multimap<std::pair<double, uint64_t>, TimerEntry> timers;
  std::unordered_multimap<const void*, std::weak_ptr<ListenerSlot>> ownedListeners;
  uint64_t timerSeq = 0;
  std::vector<GameObject*> destroyQueue;
  bool inFrame = false;
};

Engine& Engine::Get() {
  static Engine engine;
  return engine;
}

Engine::Engine() : s_(std::make_unique<State>()), root_(new GameObject("")) {}

namespace {
bool engineGone = false; // set when the process-wide engine is destroyed at exit
} // namespace

Engine::~Engine() {
  // The process is ending: drop everything without running game callbacks.
  for (auto& t : s_->tasks)
    if (t->handle) t->handle.destroy();
  s_->tasks.clear();
  root_.reset(); // while the engine still answers the owners that go with the scene
  engineGone = true;
}

void Engine::Reset() {
  Engine& e = Get();
  // Destroy only marks and queues, so the child list does not change under this loop; RunDestroys
  // then takes the objects out.
  for (auto& ch : e.root_->children()) GameObject::Destroy(ch.get());
  e.RunDestroys();
  for (auto& t : e.s_->tasks)
    if (t->handle) t->handle.destroy();
  // The fresh state comes before the old root goes: objects created by an OnDestroy are still
  // under that root, and their destructors then unregister from empty lists.
  e.s_ = std::make_unique<State>();
  e.root_.reset(new GameObject(""));
  Time::deltaTime = 0;
  Time::time = 0;
  Time::frameCount = 0;
  e.dirty_ = true;
  e.frameRequested_ = false;
  e.ambientRequested_ = false;
  e.lastInput_ = e.lastFrame_ = 0;
  e.quitRequested_ = false;
  MainThread::DiscardPosted(); // answers for the run that ended
  UIInput::Get().Reset();      // no press or guard of the run that ended
}

GameObject* Engine::FindRoot(std::string_view name) const {
  for (auto& ch : root_->children())
    if (ch->name == name) return ch.get();
  return nullptr;
}

void Engine::RegisterComponent(Component* c) {
  s_->components.push_back(c);
  s_->pendingStart.push_back(c);
}

void Engine::UnregisterComponent(Component* c) {
  if (!s_) return;
  // Nulled, not erased, so that the indices of a loop in progress still hold. A second call for
  // the same component finds nothing.
  std::replace(s_->components.begin(), s_->components.end(), c, static_cast<Component*>(nullptr));
  std::replace(s_->pendingStart.begin(), s_->pendingStart.end(), c, static_cast<Component*>(nullptr));
}

void Engine::ScheduleDestroy(GameObject* o) { s_->destroyQueue.push_back(o); }

CoroutineId Engine::StartTask(Component* owner, Task task) {
  Task::Handle h = task.Release();
  if (!h) return 0;
  auto entry = std::make_unique<TaskEntry>(TaskEntry{++s_->nextTask, owner, h, Time::frameCount});
  CoroutineId id = entry->id;
  TaskEntry* raw = entry.get();
  s_->tasks.push_back(std::move(entry));
  // Runs at once up to its first wait, as a task does when started.
  CoroutineId outer = s_->running;
  s_->running = id;
  h.resume();
  s_->running = outer;
  // A task started in frame 10 that waits for the next frame is thus resumed in frame 11, not
  // later in frame 10.
  raw->suspendFrame = Time::frameCount;
  if (h.done() || raw->stopped) {
    h.destroy();
    raw->handle = {};
  }
  return id;
}

void Engine::StopTask(CoroutineId id) {
  for (auto& t : s_->tasks) {
    if (t->id != id || !t->handle) continue;
    t->stopped = true;
    // The running task is only flagged: destroying its coroutine here would pull the frame from
    // under the code that is calling.
    if (s_->running != id) {
      t->handle.destroy();
      t->handle = {};
    }
  }
}

void Engine::StopTasksOf(const Component* owner) {
  if (!s_) return;
  for (auto& t : s_->tasks) {
    if (t->owner != owner || !t->handle) continue;
    t->stopped = true;
    t->owner = nullptr;
    if (s_->running != t->id) {
      t->handle.destroy();
      t->handle = {};
    }
  }
}

void Engine::AddTimer(double dueTime, const void* owner, std::string name, std::function<void()> action) {
  // Without an owner nothing is cancelled, so a name replaces only among one owner's timers.
  if (!name.empty()) CancelTimers(owner, &name);
  s_->timers.emplace(std::make_pair(dueTime, s_->timerSeq++), TimerEntry{owner, std::move(name), std::move(action)});
}

void Engine::CancelTimers(const void* owner, const std::string* name) {
  if (!s_ || !owner) return;
  std::erase_if(s_->timers,
                [&](const auto& t) { return t.second.owner == owner && (!name || t.second.name == *name); });
}

bool Engine::HasTimer(const void* owner, const std::string& name) const {
  return std::any_of(s_->timers.begin(), s_->timers.end(),
                     [&](const auto& t) { return t.second.owner == owner && t.second.name == name; });
}

int Engine::timerCount() const { return static_cast<int>(s_->timers.size()); }

void Engine::TrackListener(const void* owner, std::weak_ptr<ListenerSlot> slot) {
  auto [from, to] = s_->ownedListeners.equal_range(owner);
  // Clears this owner's dead slots first, so that adding and removing the same listener over and
  // over does not pile up entries.
  for (auto it = from; it != to;) it = it->second.expired() ? s_->ownedListeners.erase(it) : std::next(it);
  s_->ownedListeners.emplace(owner, std::move(slot));
}

void Engine::ForgetOwner(const void* owner) {
  if (!s_) return;
  CancelTimers(owner, nullptr);
  auto [from, to] = s_->ownedListeners.equal_range(owner);
  // The event checks this flag before each call, so even an Invoke already under way skips the
  // listener.
  for (auto it = from; it != to; ++it)
    if (auto slot = it->second.lock()) slot->alive = false;
  s_->ownedListeners.erase(from, to);
}

void TrackOwnedListener(const void* owner, std::weak_ptr<ListenerSlot> slot) {
  Engine::Get().TrackListener(owner, std::move(slot));
}
// Also called by owners that are not scene objects (shared services) from their destructors, which may run
// after the engine at exit.
void ForgetOwner(const void* owner) {
  if (!engineGone) Engine::Get().ForgetOwner(owner);
}

namespace {
// A negative delay counts as 0. A timer of 0 added in Update fires in the same frame, as RunTimers
// comes later.
double DueIn(float seconds) { return Time::time + std::max(0.0f, seconds); }
} // namespace

void Timers::Add(float seconds, std::function<void()> action) {
  Engine::Get().AddTimer(DueIn(seconds), nullptr, {}, std::move(action));
}
void Timers::Add(const void* owner, float seconds, std::function<void()> action) {
  Engine::Get().AddTimer(DueIn(seconds), owner, {}, std::move(action));
}
void Timers::Add(const void* owner, std::string name, float seconds, std::function<void()> action) {
  Engine::Get().AddTimer(DueIn(seconds), owner, std::move(name), std::move(action));
}
void Timers::Cancel(const void* owner, const std::string& name) { Engine::Get().CancelTimers(owner, &name); }
void Timers::CancelAll(const void* owner) { Engine::Get().CancelTimers(owner, nullptr); }
bool Timers::Pending(const void* owner, const std::string& name) { return Engine::Get().HasTimer(owner, name); }
int Timers::pendingCount() { return Engine::Get().timerCount(); }

void Engine::NoteInput() { Get().lastInput_ = Time::time; }

void Engine::SetAmbientPace(double idleSeconds, double framesPerSecond) {
  ambientIdle_ = idleSeconds;
  // 20 frames a second gives an interval of 0.05 s; an interval of 0 switches the pacing off.
  ambientInterval_ = framesPerSecond > 0 ? 1 / framesPerSecond : 0;
}

bool Engine::ambientPaced() const { return ambientInterval_ > 0 && Time::time - lastInput_ >= ambientIdle_; }

// Takes the earliest of the known due times. Update is not considered, so a component that
// animates there has to ask for its next frame.
double Engine::NextWakeDelay() const {
  if (dirty_ || frameRequested_ || MainThread::Busy()) return 0;
  for (Component* c : s_->pendingStart)
    if (c && c->isActiveAndEnabled()) return 0;
  double next = std::numeric_limits<double>::infinity();
  if (ambientRequested_) {
    if (!ambientPaced()) return 0;
    next = lastFrame_ + ambientInterval_;
  }
  for (auto& t : s_->tasks) {
    if (!t->handle) continue;
    auto& p = t->handle.promise();
    // Only a wait for seconds has a known end; the other kinds have to be looked at again in the
    // next frame.
    if (p.wait == WaitKind::Seconds) next = std::min(next, p.wakeTime);
    else return 0;
  }
  if (!s_->timers.empty()) next = std::min(next, s_->timers.begin()->first.first);
  return next == std::numeric_limits<double>::infinity() ? next : std::max(0.0, next - Time::time);
}

void Engine::RunStarts() {
  // Components added while this runs (by a Start) wait for the next frame. Unregistering nulls entries.
  auto& pending = s_->pendingStart;
  size_t n = pending.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = pending[i];
    if (!c) continue;
    if (c->started_) {
      pending[i] = nullptr;
      continue;
    }
    // Stays in the list, so Start runs in the first frame that finds it awake and active.
    if (!c->awoken_ || c->gameObject_->destroyed() || !c->isActiveAndEnabled()) continue;
    pending[i] = nullptr;
    c->started_ = true;
    c->Start();
  }
  std::erase(pending, nullptr);
}

void Engine::RunUpdates() {
  size_t n = s_->components.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = s_->components[i];
    if (c && c->started_ && !c->gameObject_->destroyed() && c->isActiveAndEnabled()) c->Update();
  }
}

void Engine::RunTimers() {
  // Timers added by an action get numbers from this limit on and wait for the next frame;
  // otherwise a timer of 0 that adds itself again would keep the loop going forever.
  uint64_t limit = s_->timerSeq;
  for (;;) {
    // Searched afresh each round, since the action just run may have added or cancelled timers.
    auto it = s_->timers.begin();
    while (it != s_->timers.end() && it->first.second >= limit) ++it;
    if (it == s_->timers.end() || it->first.first > Time::time) break;
    // Taken out before it runs, so the action can add a timer of the same name and Pending no
    // longer sees this one.
    auto action = std::move(it->second.action);
    s_->timers.erase(it);
    if (action) action();
  }
}

void Engine::ResumeWaiting(int kindMask) {
  size_t n = s_->tasks.size();
  for (size_t i = 0; i < n; ++i) {
    TaskEntry* t = s_->tasks[i].get();
    if (!t->handle || t->stopped) continue;
    if (t->owner && t->owner->gameObject() && t->owner->gameObject()->destroyed()) continue;
    auto& p = t->handle.promise();
    bool ready = false;
    if (!(kindMask & (1 << static_cast<int>(p.wait)))) continue;
    switch (p.wait) {
    case WaitKind::Seconds: ready = Time::frameCount > t->suspendFrame && Time::time >= p.wakeTime; break;
    case WaitKind::NextFrame: ready = Time::frameCount > t->suspendFrame; break;
    case WaitKind::Until: ready = Time::frameCount > t->suspendFrame && (!p.condition || p.condition()); break;
    // No frame check: a wait begun in Update ends after this frame's rendering. Waiting for the
    // end again lasts until the next frame, as a pass visits each task once.
    case WaitKind::EndOfFrame:
    case WaitKind::None: ready = true; break;
    }
    if (!ready) continue;
    p.wait = WaitKind::None;
    s_->running = t->id;
    t->handle.resume();
    s_->running = 0;
    t->suspendFrame = Time::frameCount;
    if (t->handle.done() || t->stopped) {
      t->handle.destroy();
      t->handle = {};
    }
  }
  std::erase_if(s_->tasks, [](const std::unique_ptr<TaskEntry>& t) { return !t->handle; });
}

void Engine::RunDestroys() {
  // Objects destroyed by an OnDestroy below land in the emptied queue and wait for the next call.
  auto queue = std::move(s_->destroyQueue);
  s_->destroyQueue.clear();
  std::vector<GameObject*> tops;
  // A child destroyed before its parent in the same frame is dropped here: it goes with the
  // parent's subtree, and handling it separately would run its OnDestroy twice.
  for (GameObject* o : queue)
    if (!o->parent_ || !o->parent_->destroyed()) tops.push_back(o);
  // In the order they were destroyed, each once.
  std::vector<GameObject*> seen;
  std::erase_if(tops, [&seen](GameObject* o) {
    if (std::find(seen.begin(), seen.end(), o) != seen.end()) return true;
    seen.push_back(o);
    return false;
  });
  // Every OnDestroy runs before any object goes away: a component may still speak to another tree that
  // goes in the same frame (a screen to the scene's manager at the end of a run).
  std::vector<std::vector<Component*>> all;
  for (GameObject* o : tops) {
    all.push_back(o->GetComponentsInChildren<Component>(true));
    for (Component* c : all.back()) {
      StopTasksOf(c);
      if (c->awoken_) c->OnDestroy();
    }
  }
  for (size_t i = 0; i < tops.size(); ++i) {
    for (Component* c : all[i]) UnregisterComponent(c);
    tops[i]->Detach(); // the answered owner goes out of scope here and deletes the subtree
  }
  if (!tops.empty()) MarkDirty();
}

void Engine::Frame(float dt, const FrameHooks& hooks) {
  Time::deltaTime = dt;
  Time::time += dt;
  Time::frameCount += 1;
  // Cleared before any game code runs, so a request made during this frame asks for the next one.
  frameRequested_ = false;
  ambientRequested_ = false;
  lastFrame_ = Time::time;
  MainThread::Drain();
  if (hooks.input) hooks.input();
  RunStarts();
  RunUpdates();
  RunTimers();
  ResumeWaiting((1 << static_cast<int>(WaitKind::Seconds)) | (1 << static_cast<int>(WaitKind::NextFrame)) |
                (1 << static_cast<int>(WaitKind::Until)));
  if (hooks.render) hooks.render();
  ResumeWaiting(1 << static_cast<int>(WaitKind::EndOfFrame));
  RunDestroys();
  // Compacted here, after the loops over the components are done.
  std::erase(s_->components, nullptr);
}

void Engine::ApplicationQuit() {
  quitRequested_ = true;
  size_t n = s_->components.size();
  for (size_t i = 0; i < n; ++i)
    if (Component* c = s_->components[i]; c && c->awoken_) c->OnApplicationQuit();
}

void Engine::ApplicationFocus(bool hasFocus) {
  size_t n = s_->components.size();
  for (size_t i = 0; i < n; ++i)
    if (Component* c = s_->components[i]; c && c->awoken_) c->OnApplicationFocus(hasFocus);
}

// Task promise: waits record what they wait for; the engine resumes them in the right phase.
void Task::promise_type::unhandled_exception() {
  // Rethrown to find its type. It ends here as a log line, so one failing task does not break off
  // the frame for the rest.
  try {
    throw;
  } catch (const std::exception& e) {
    Debug::LogError("task stopped by an exception: {}", e.what());
  } catch (...) {
    Debug::LogError("task stopped by an unknown exception");
  }
}
std::suspend_always Task::promise_type::await_transform(WaitForSeconds w) {
  wait = WaitKind::Seconds;
  // Fixed at the moment of waiting: 0.5 s from time 12 wakes in the first later frame at 12.5 or
  // after; 0 s still waits one frame.
  wakeTime = Time::time + w.seconds;
  return {};
}
std::suspend_always Task::promise_type::await_transform(WaitForEndOfFrame) {
  wait = WaitKind::EndOfFrame;
  return {};
}
std::suspend_always Task::promise_type::await_transform(NextFrame) {
  wait = WaitKind::NextFrame;
  return {};
}
std::suspend_always Task::promise_type::await_transform(WaitUntil w) {
  wait = WaitKind::Until;
  condition = std::move(w.condition);
  return {};
}

} // namespace engine
