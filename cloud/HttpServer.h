#pragma once
// libmicrohttpd (epoll, a thread pool) behind a small class: whole requests in, answers out, with the
// guards of a service facing the internet.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "cloud/Metrics.h"
#include "cloud/Service.h"
#include "cloud/WorkQueue.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace cloud {

struct HttpLimits {
  std::size_t maxHeaderBytes = 8 * 1024;
  std::size_t maxBodyBytes = 64 * 1024;
  unsigned requestSeconds = 10;  // a request must arrive whole within this
  unsigned idleSeconds = 30;     // keep-alive connections without a request
  unsigned maxConnections = 10000;  // beyond: 503
  unsigned perAddressConnections = 1000;  // beyond: the connection is closed at once; 0: no limit
  std::size_t memoryPerConnection = 16 * 1024;
  // Requests that wait on the database's writer run on threads of their own, the connection suspended
  // meanwhile: many writes in flight at once let the storage commit them together, and the serving
  // threads stay free for reads.
  unsigned blockingWorkers = 64;
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Which requests (by method and path) go to the blocking workers.
  using Blocking = std::function<bool(const std::string& method, const std::string& path)>;
  HttpServer(Handler handler, Blocking blocking, HttpLimits limits, Metrics& metrics);
  // Requests (chosen by which) answered later: the connection waits suspended until handler's done runs.
  using Deferred = std::function<void(const HttpRequest&, std::function<void(HttpResponse)> done)>;
  void Defer(Blocking which, Deferred handler) {
    deferredWhich_ = std::move(which);
    deferred_ = std::move(handler);
  }
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // listen: "host:port" with an IPv4 address (or "localhost"); port 0 picks a free one.
  bool Start(const std::string& listen, unsigned threads, std::string& error);
  std::uint16_t Port() const { return port_; }
  void Stop();

  struct Connection;
  struct Request;

 private:
  friend struct Callbacks;  // the library's callbacks, in HttpServer.cpp
  bool Answer(MHD_Connection* c, const HttpResponse& r, bool close = false);
  void Reap();

  Handler handler_;
  Blocking blocking_;
  HttpLimits limits_;
  std::unique_ptr<WorkQueue> workers_;
  Blocking deferredWhich_;
  Deferred deferred_;
  // Connections suspended for a deferred answer: the library may only stop once none is left.
  std::mutex suspendedMutex_;
  std::condition_variable suspendedNone_;
  int suspended_ = 0;
  Metrics& metrics_;
  MHD_Daemon* daemon_ = nullptr;
  std::uint16_t port_ = 0;

  std::mutex connectionsMutex_;
  std::unordered_set<Connection*> connections_;
  std::mutex reaperMutex_;
  std::condition_variable reaperWake_;
  bool reaping_ = false;
  std::thread reaper_;
};

}  // namespace cloud
