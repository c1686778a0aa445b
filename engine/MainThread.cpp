/*
 * Queues callbacks from other threads under a mutex for Drain to run, and counts outstanding work
 * so Busy can report it.
 */
#include "engine/MainThread.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace engine {

namespace {
std::mutex g_mutex;
std::vector<std::function<void()>> g_posted;
std::atomic<int> g_working{0};
std::atomic<bool> g_any{false};
} // namespace

void MainThread::Post(std::function<void()> action) {
  std::lock_guard lock(g_mutex);
  g_posted.push_back(std::move(action));
  g_any = true;
}

// A worker should Post its result before calling EndWork; otherwise Busy can briefly answer false
// between the two.
void MainThread::BeginWork() { ++g_working; }
void MainThread::EndWork() { --g_working; }

int MainThread::Drain() {
  if (!g_any) return 0;
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(g_mutex);
    // Swapping lets the actions run without the lock, so one may call Post without deadlocking.
    batch.swap(g_posted);
    g_any = false;
  }
  for (auto& action : batch)
    if (action) action();
  return static_cast<int>(batch.size());
}

bool MainThread::Busy() { return g_any || g_working > 0; }

void MainThread::DiscardPosted() {
  std::lock_guard lock(g_mutex);
  g_posted.clear();
  g_any = false;
}

} // namespace engine
