/*
 * Wraps a coroutine frame in an owning, move-only handle. Each co_await in a task body passes
 * through an await_transform overload of the promise, so only the four wait types compile there,
 * and each suspends the body. Task destroys the frame when it dies, unless Release has handed it
 * over.
 */
#pragma once
// Resumable tasks on C++20 coroutines. A member function returns Task and waits with co_await on
// WaitForSeconds (game time), WaitForEndOfFrame, WaitUntil or NextFrame.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

using CoroutineId = uint64_t;

struct WaitForSeconds {
  float seconds;
};
struct WaitForEndOfFrame {};
struct NextFrame {};
struct WaitUntil {
  std::function<bool()> condition;
};

enum class WaitKind { None, Seconds, EndOfFrame, NextFrame, Until };

class Task {
public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double wakeTime = 0;
    std::function<bool()> condition;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    // Calling the function runs none of its body; that begins when the handle is first resumed.
    std::suspend_always initial_suspend() noexcept { return {}; }
    // Keeps the frame alive after the body ends, so done() may still be asked and the holder must
    // destroy it.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    std::suspend_always await_transform(WaitForSeconds w);
    std::suspend_always await_transform(WaitForEndOfFrame);
    std::suspend_always await_transform(NextFrame);
    std::suspend_always await_transform(WaitUntil w);
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Task() { Reset(); }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // The caller takes over destroying the frame; this Task is left empty.
  Handle Release() { return std::exchange(handle_, {}); }

private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

} // namespace engine
