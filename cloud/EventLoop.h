#pragma once
// What a serving thread's event loop lends to code that runs on it: descriptors of its own watched beside
// the connections, so that a database socket can be served by the loop instead of a thread waiting on it.
#include <cstdint>

namespace cloud {

// Called on the loop's thread only.
class LoopSource {
 public:
  virtual void OnEvents(bool readable, bool writable) = 0;
  // About twice a second: for deadlines.
  virtual void OnTick() = 0;
  // After each round of events the loop handled: what the round gathered goes out at once.
  virtual void OnRoundEnd() = 0;

 protected:
  ~LoopSource() = default;
};

class EventLoop {
 public:
  // The loop running on this thread; null on any other thread.
  static EventLoop* Current();
  // Adds fd, or changes what it waits for; readable is always watched.
  virtual void Watch(int fd, bool writable, LoopSource* source) = 0;
  // Before fd is closed.
  virtual void Unwatch(int fd) = 0;
  // Ticks and round ends go to source until it is removed (before it is destroyed).
  virtual void Attach(LoopSource* source) = 0;
  virtual void Detach(LoopSource* source) = 0;

 protected:
  ~EventLoop() = default;
};

}  // namespace cloud
