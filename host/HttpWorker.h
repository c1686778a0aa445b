#pragma once
// HTTP for the host and the game's downloads: libcurl on one worker thread, many requests at once. Answers
// are handed to the game thread through engine::MainThread and arrive at the start of a later frame, in the
// order the requests finished. A frame never waits on the network.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::string body;
  std::vector<std::string> headers; // "Name: value"
  long timeoutMs = 15000;
};

struct HttpResponse {
  long status = 0;      // 0 when no answer came (connection error)
  std::string body;
  std::string error;    // the transport's error text, empty when an answer came
  int retryAfter = 0;   // seconds of a Retry-After header, 0 when none
  bool ok() const { return error.empty() && status >= 200 && status < 300; }
  // "connection error: ..." or "HTTP 404"; empty for a good answer.
  std::string ErrorText() const;
};

class HttpWorker {
public:
  static HttpWorker& Shared();
  // The run that asked is over: the answers of its requests go to nobody.
  static void NextRun();
  ~HttpWorker();

  // Game thread. `done` runs on the game thread; a request of an earlier run (before NextRun) answers
  // nobody.
  void Send(HttpRequest request, std::function<void(const HttpResponse&)> done);
  // Requests now on the network.
  int inFlight() const;
  // Game thread: waits until nothing is on the network or the time is up, then hands out the answers that
  // came. Answers whether everything answered.
  bool WaitIdle(std::chrono::milliseconds limit);
  // Requests whose address starts with the prefix fail as an unreachable service would (empty: none do).
  void SetUnreachable(std::string prefix);
  const std::string& unreachable() const { return unreachable_; }

private:
  HttpWorker();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string unreachable_;
};

} // namespace host
