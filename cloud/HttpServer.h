#pragma once
// The service's HTTP/1.1 transport on epoll: whole requests in, answers out, with the guards of a service
// facing the internet. One acceptor, a few event-loop threads that own their connections and answer the
// requests that need no database, and workers for the ones that do, so that a stalled database never holds
// a loop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "cloud/Metrics.h"
#include "cloud/Service.h"
#include "cloud/WorkQueue.h"

namespace cloud {

struct HttpLimits {
  std::size_t maxHeaderBytes = 8 * 1024;
  unsigned requestSeconds = 10;  // a request must arrive whole (and its answer leave) within this
  unsigned idleSeconds = 30;     // keep-alive connections without a request
  unsigned maxConnections = 10000;  // beyond: 503 and closed
  unsigned perAddressConnections = 1000;  // beyond: the connection is closed at once; 0: no limit
  // Threads for the requests that need the database; their connections wait meanwhile. Writes placed on
  // threads of their own (Placement::Thread::WriteWorker) have writeWorkers.
  unsigned blockingWorkers = 16;
  unsigned writeWorkers = 64;
  // A request that waited this long for a worker is answered 503 without running.
  std::chrono::milliseconds queueWait{2000};
  // Deferred answers are written by the connection's loop (true), or by the thread that gives them: best
  // when that thread serves many requests alone, the other when many such threads share the work.
  bool deferredAnswersOnLoop = true;
};

class HttpServer {
 public:
  // Where a request runs: on its loop's thread, or on a worker (writes on workers of their own, where many
  // waiting together commit together); deferred ones are answered through done later, from any thread.
  struct Placement {
    enum class Thread { Loop, Worker, WriteWorker } thread = Thread::Loop;
    bool deferred = false;
  };
  using Place = std::function<Placement(const std::string& method, const std::string& path)>;
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  using Deferred = std::function<void(const HttpRequest&, std::function<void(HttpResponse)> done)>;
  HttpServer(Place place, Handler handler, Deferred deferred, HttpLimits limits, Metrics& metrics);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // listen: "host:port" with an IPv4 address (or "localhost"); port 0 picks a free one.
  bool Start(const std::string& listen, unsigned threads, std::string& error);
  std::uint16_t Port() const { return port_; }
  void Stop();

  struct Connection;
  struct Loop;

 private:
  void Run(Loop& loop);
  void Accept(Loop& loop);
  void Adopt(Loop& loop, Connection* c);
  void RefuseFull(int fd);
  void ReadAndProcess(Connection* c);
  void Process(Connection* c);
  void Dispatch(Connection* c);
  void Hand(Connection* c, WorkQueue* queue, HttpRequest request, bool deferred);
  void Refuse(Connection* c, int status, const std::string& message);
  void Prepare(Connection* c, HttpResponse r);
  void Respond(Connection* c, HttpResponse r);
  void Answered(Connection* c, HttpResponse r);
  bool TakeBack(Connection* c, bool byMail, bool sawEvent);
  enum class Sent { All, Part, Failed };
  Sent Send(Connection* c);
  void Flush(Connection* c);
  void Drain(Connection* c);
  void Close(Connection* c);
  void Scan(Loop& loop);
  void Finished();  // one handed request answered

  Place place_;
  Handler handler_;
  Deferred deferred_;
  HttpLimits limits_;
  Metrics& metrics_;
  std::size_t refused_;  // the metrics label of the transport's own refusals
  std::unique_ptr<WorkQueue> workers_, writers_;
  std::vector<std::unique_ptr<Loop>> loops_;
  std::size_t nextLoop_ = 0;  // the acceptor's round robin
  int listenFd_ = -1;
  int reserveFd_ = -1;  // given up to answer one connection when the process is out of descriptors
  std::uint16_t port_ = 0;
  unsigned maxConnections_ = 0;  // the limit, lowered to what the descriptor limit allows
  std::atomic<unsigned> connections_{0};
  std::atomic<bool> stopping_{false};

  std::mutex addressesMutex_;
  std::unordered_map<std::uint32_t, unsigned> perAddress_;

  // Requests handed to the workers and not yet answered: the loops may only stop once none is left.
  std::mutex busyMutex_;
  std::condition_variable busyNone_;
  std::atomic<int> busy_{0};
};

}  // namespace cloud
