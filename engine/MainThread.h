#pragma once
// The way back to the game thread for work done elsewhere (a transport's worker thread). Posted actions run
// at the start of the next frame, in the order they were posted, before input and before any Update, so an
// answer never lands in the middle of a frame. While work is posted or still out on a worker, the frame loop
// keeps running instead of sleeping on input.
#include <functional>

namespace engine {

class MainThread {
public:
  // Any thread.
  static void Post(std::function<void()> action);
  // Work that will post later (a request on a worker thread); any thread. Keeps the loop awake meanwhile.
  static void BeginWork();
  static void EndWork();
  // Game thread: runs what was posted so far; answers how many ran. Actions posted while it runs wait for
  // the next drain.
  static int Drain();
  // Something is posted or out on a worker.
  static bool Busy();
  // Game thread: drops what was posted (a run that ends); work still out keeps its count.
  static void DiscardPosted();
};

} // namespace engine
