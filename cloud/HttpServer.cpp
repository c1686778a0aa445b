#include "cloud/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spdlog/spdlog.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <strings.h>
#include <thread>

#include "cloud/EventLoop.h"
#include "cloud/HttpParser.h"
#include "protocol/Routes.h"

namespace cloud {

namespace {
using Clock = std::chrono::steady_clock;

// Tags of the two descriptors in a loop's epoll set that are not connections.
char kListenTag, kWakeTag;

constexpr std::chrono::milliseconds kScanEvery{500};
// After an answer that closes the connection: how long what the client still sends is read and dropped,
// so that the close does not reset the answer away.
constexpr std::chrono::seconds kDrainFor{2};
// Descriptors the process keeps for other things than connections (database, files, epoll sets).
constexpr unsigned kSpareDescriptors = 128;

const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return status < 300 ? "OK" : status < 500 ? "Bad Request" : "Error";
  }
}

std::string TooLarge(std::size_t limit) {
  return "request body larger than " +
         (limit % (1024 * 1024) == 0 ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit >> 10) + " KiB");
}

// The Date header's value, made once a second on each thread.
const std::string& Date() {
  thread_local std::time_t second = 0;
  thread_local std::string date;
  std::time_t now = std::time(nullptr);
  if (now != second) {
    second = now;
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    date = buf;
  }
  return date;
}

HttpResponse Unavailable(const char* why) {
  HttpResponse r = ErrorResponse(503, why);
  r.headers.emplace_back("Retry-After", "1");
  return r;
}

// A client's IPv4 address (network order) as text, for the limits that count per address.
std::string AddressText(std::uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  return inet_ntop(AF_INET, &a, text, sizeof text) ? std::string(text) : std::string();
}

}  // namespace

// One client connection, owned by one loop: only that loop's thread touches it (the workers hold it only
// as the address their answer goes back to).
struct HttpServer::Connection {
  int fd = -1;
  Loop* loop = nullptr;
  std::uint32_t address = 0;
  std::size_t index = 0;  // in loop->connections
  enum class State { Reading, Busy, Writing, Draining } state = State::Reading;
  bool dead = false;
  bool peerClosed = false;
  bool active = false;  // inside ReadAndProcess
  // Under loop->mailMutex: a worker wrote the answer itself (answered); the loop saw an event while the
  // worker held the connection (missed); the worker then mailed the connection back (mailed).
  bool answered = false, missed = false, mailed = false;

  std::string in;  // received and not yet taken by a request
  bool haveHead = false;
  http::RequestHead head;
  std::size_t headBytes = 0;
  std::size_t bodyLimit = 0;
  http::ChunkedBody chunked;
  std::string body;
  bool requestStarted = false;
  Clock::time_point requestStart{}, lastActive{}, deadline{};

  // The answer being written.
  std::string outHead;
  HttpResponse out;
  std::size_t sent = 0;
  bool headOnly = false;
  bool closeAfter = false;
};

struct HttpServer::Loop final : EventLoop {
  int epfd = -1;
  int wakefd = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::vector<Connection*> connections;
  std::vector<Connection*> closed;  // freed once the events that may name them are handled
  std::unordered_map<int, LoopSource*> watched;  // descriptors of code running on the loop (EventLoop)
  std::vector<LoopSource*> attached;

  // Whether an epoll tag is a watched source's (a loop has one or two) rather than a connection's.
  bool IsSource(const void* tag) const {
    for (const auto& [fd, source] : watched)
      if (source == tag) return true;
    return false;
  }
  void Watch(int fd, bool writable, LoopSource* source) override {
    epoll_event ev{};
    ev.events = EPOLLIN | (writable ? EPOLLOUT : 0u);
    ev.data.ptr = source;
    bool known = !watched.emplace(fd, source).second;
    epoll_ctl(epfd, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
  }
  void Unwatch(int fd) override {
    if (watched.erase(fd)) epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
  }
  void Attach(LoopSource* source) override { attached.push_back(source); }
  void Detach(LoopSource* source) override { std::erase(attached, source); }

  // From other threads: new connections, answers for the loop to write, answers a worker wrote itself
  // (whose connections the loop takes back), answers a worker began and the loop is to finish.
  struct Mail {
    enum class Kind { Adopt, Answer, TakeBack, Finish } kind;
    Connection* c;
    HttpResponse answer;
  };
  std::mutex mailMutex;
  std::vector<Mail> mail;
  void Post(Mail::Kind kind, Connection* c, HttpResponse answer = {}) {
    bool wake;
    {
      std::lock_guard lock(mailMutex);
      wake = Push(kind, c, std::move(answer));
    }
    if (wake) Wake();
  }
  // A worker wrote the answer itself: the loop takes the connection back at its next look at it, or at
  // once by mail when it has seen the client meanwhile.
  void Answered(Connection* c) {
    bool wake = false;
    {
      std::lock_guard lock(mailMutex);
      c->answered = true;
      c->mailed = c->missed;
      if (c->mailed) wake = Push(Mail::Kind::TakeBack, c, {});
    }
    if (wake) Wake();
  }
  // Whether the loop may take the connection back now (the flags, seen or set under the lock). A
  // connection mailed back is taken back only by its mail, which then still finds it.
  bool TakeBack(Connection* c, bool byMail, bool sawEvent) {
    std::lock_guard lock(mailMutex);
    if (sawEvent) c->missed = true;
    if (!c->answered || c->mailed != byMail) return false;
    c->answered = c->missed = c->mailed = false;
    return true;
  }

 private:
  bool Push(Mail::Kind kind, Connection* c, HttpResponse answer) {
    bool wasEmpty = mail.empty();
    mail.push_back({kind, c, std::move(answer)});
    return wasEmpty;
  }
  void Wake() {
    std::uint64_t one = 1;
    (void)!write(wakefd, &one, sizeof one);
  }
};

HttpServer::HttpServer(Place place, Handler handler, Deferred deferred, HttpLimits limits, Metrics& metrics)
    : place_(std::move(place)), handler_(std::move(handler)), deferred_(std::move(deferred)), limits_(limits),
      metrics_(metrics), refused_(metrics.RouteIndex("refused")) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(const std::string& listen, unsigned threads, std::string& error) {
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) {
    error = "--listen wants host:port, got " + listen;
    return false;
  }
  std::string host = listen.substr(0, colon);
  if (host == "localhost") host = "127.0.0.1";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  int port = 0;
  try {
    port = std::stoi(listen.substr(colon + 1));
  } catch (...) {
    port = -1;
  }
  if (port < 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    error = "--listen wants an IPv4 address and a port, got " + listen;
    return false;
  }
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());

  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, SOMAXCONN) != 0) {
    error = "cannot listen on " + listen + ": " + std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  reserveFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);

  // Every connection is a descriptor: a limit the process cannot hold is lowered to what it can, so that
  // the connections beyond it still get their 503.
  maxConnections_ = limits_.maxConnections;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      files.rlim_cur < maxConnections_ + kSpareDescriptors) {
    maxConnections_ = files.rlim_cur > 2 * kSpareDescriptors ? static_cast<unsigned>(files.rlim_cur) - kSpareDescriptors
                                                             : static_cast<unsigned>(files.rlim_cur / 2);
    spdlog::warn("only {} file descriptors: at most {} connections", files.rlim_cur, maxConnections_);
  }

  for (unsigned i = 0; i < threads; ++i) {
    auto loop = std::make_unique<Loop>();
    loop->epfd = epoll_create1(EPOLL_CLOEXEC);
    loop->wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = &kWakeTag;
    epoll_ctl(loop->epfd, EPOLL_CTL_ADD, loop->wakefd, &ev);
    loops_.push_back(std::move(loop));
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = &kListenTag;
  epoll_ctl(loops_[0]->epfd, EPOLL_CTL_ADD, listenFd_, &ev);
  if (limits_.blockingWorkers > 0) workers_ = std::make_unique<WorkQueue>(limits_.blockingWorkers);
  if (limits_.writeWorkers > 0) writers_ = std::make_unique<WorkQueue>(limits_.writeWorkers);
  for (auto& loop : loops_) loop->thread = std::thread([this, l = loop.get()] { Run(*l); });
  return true;
}

void HttpServer::Stop() {
  if (loops_.empty()) return;
  // No new connections; requests still arriving on open ones that need a worker get 503 from now on.
  epoll_ctl(loops_[0]->epfd, EPOLL_CTL_DEL, listenFd_, nullptr);
  stopping_ = true;
  // The workers answer what they hold (the loops still write the answers) before the loops stop.
  if (workers_) workers_->Close();
  if (writers_) writers_->Close();
  {
    std::unique_lock lock(busyMutex_);
    busyNone_.wait(lock, [&] { return busy_.load() == 0; });
  }
  for (auto& loop : loops_) {
    loop->stop = true;
    std::uint64_t one = 1;
    (void)!write(loop->wakefd, &one, sizeof one);
  }
  for (auto& loop : loops_) {
    loop->thread.join();
    for (Connection* c : loop->connections) {
      close(c->fd);
      metrics_.ConnectionClosed();
      delete c;
    }
    for (Connection* c : loop->closed) delete c;
    for (auto& m : loop->mail)
      if (m.kind == Loop::Mail::Kind::Adopt) {
        close(m.c->fd);
        metrics_.ConnectionClosed();
        delete m.c;
      }
    close(loop->epfd);
    close(loop->wakefd);
  }
  loops_.clear();
  close(listenFd_);
  if (reserveFd_ >= 0) close(reserveFd_);
  listenFd_ = reserveFd_ = -1;
  connections_ = 0;
  workers_.reset();
  writers_.reset();
}

namespace {
thread_local EventLoop* currentLoop = nullptr;
}  // namespace

EventLoop* EventLoop::Current() { return currentLoop; }

void HttpServer::Run(Loop& loop) {
  currentLoop = &loop;
  epoll_event events[256];
  auto lastScan = Clock::now();
  while (!loop.stop.load(std::memory_order_relaxed)) {
    int n = epoll_wait(loop.epfd, events, 256, static_cast<int>(kScanEvery.count()));
    for (int i = 0; i < n; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == &kListenTag) {
        Accept(loop);
      } else if (tag == &kWakeTag) {
        std::uint64_t count;
        (void)!read(loop.wakefd, &count, sizeof count);
        std::vector<Loop::Mail> mail;
        {
          std::lock_guard lock(loop.mailMutex);
          mail.swap(loop.mail);
        }
        for (auto& m : mail) {
          switch (m.kind) {
            case Loop::Mail::Kind::Adopt:
              Adopt(loop, m.c);
              break;
            case Loop::Mail::Kind::Answer:
              Respond(m.c, std::move(m.answer));
              Finished();
              break;
            case Loop::Mail::Kind::TakeBack:
              if (TakeBack(m.c, true, false)) ReadAndProcess(m.c);
              break;
            case Loop::Mail::Kind::Finish:
              m.c->state = Connection::State::Writing;
              Flush(m.c);
              Finished();
              break;
          }
        }
      } else if (!loop.watched.empty() && loop.IsSource(tag)) {
        std::uint32_t e = events[i].events;
        static_cast<LoopSource*>(tag)->OnEvents((e & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0, (e & EPOLLOUT) != 0);
      } else {
        auto* c = static_cast<Connection*>(tag);
        if (c->dead) continue;
        // A worker holds it: if it is done with it, the connection is the loop's again; if not, the worker
        // hands it back by mail.
        if (c->state == Connection::State::Busy && !TakeBack(c, false, true)) continue;
        std::uint32_t e = events[i].events;
        if (e & (EPOLLERR | EPOLLHUP)) {
          c->peerClosed = true;
          Close(c);
          continue;
        }
        if ((e & EPOLLOUT) && c->state == Connection::State::Writing) Flush(c);
        if ((e & (EPOLLIN | EPOLLRDHUP)) && !c->dead) {
          if (c->state == Connection::State::Reading) ReadAndProcess(c);
          else if (c->state == Connection::State::Draining) Drain(c);
        }
      }
    }
    auto now = Clock::now();
    if (now - lastScan >= kScanEvery) {
      lastScan = now;
      Scan(loop);  // (may run requests, whose statements go out below)
      for (LoopSource* source : std::vector<LoopSource*>(loop.attached)) source->OnTick();
    }
    for (std::size_t i = 0; i < loop.attached.size(); ++i) loop.attached[i]->OnRoundEnd();
    for (Connection* c : loop.closed) delete c;
    loop.closed.clear();
  }
  currentLoop = nullptr;
}

void HttpServer::Accept(Loop& loop) {
  for (int i = 0; i < 512; ++i) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && reserveFd_ >= 0) {
        // Out of descriptors all the same: the spare one answers this connection, then is taken back.
        close(reserveFd_);
        fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) RefuseFull(fd);
        reserveFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) continue;
      }
      return;  // EAGAIN, or nothing to be done now
    }
    if (connections_.fetch_add(1, std::memory_order_relaxed) >= maxConnections_) {
      connections_.fetch_sub(1, std::memory_order_relaxed);
      RefuseFull(fd);
      continue;
    }
    std::uint32_t address = peer.sin_addr.s_addr;
    if (limits_.perAddressConnections > 0) {
      std::lock_guard lock(addressesMutex_);
      unsigned& count = perAddress_[address];
      if (count >= limits_.perAddressConnections) {
        connections_.fetch_sub(1, std::memory_order_relaxed);
        close(fd);
        continue;
      }
      ++count;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto* c = new Connection;
    c->fd = fd;
    c->address = address;
    metrics_.ConnectionOpened();
    Loop& owner = *loops_[nextLoop_++ % loops_.size()];
    if (&owner == &loop) Adopt(loop, c);
    else owner.Post(Loop::Mail::Kind::Adopt, c);
  }
}

void HttpServer::Adopt(Loop& loop, Connection* c) {
  c->loop = &loop;
  c->index = loop.connections.size();
  c->lastActive = Clock::now();
  loop.connections.push_back(c);
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
  ev.data.ptr = c;
  epoll_ctl(loop.epfd, EPOLL_CTL_ADD, c->fd, &ev);
  ReadAndProcess(c);  // what arrived before the connection was watched
}

void HttpServer::RefuseFull(int fd) {
  static const std::string answer = [] {
    HttpResponse r = Unavailable("too many connections; try again later");
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 1\r\nContent-Length: " +
           std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
  }();
  char scratch[4096];
  while (recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
  }
  (void)!send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fd, SHUT_WR);
  close(fd);
  metrics_.Record(refused_, 503, 0);
}

// Reads and runs what the client sent, until it must wait (for more bytes, a worker or the client reading
// its answer). Answers completed inside it continue its loop instead of starting another.
void HttpServer::ReadAndProcess(Connection* c) {
  if (c->active) return;
  c->active = true;
  Process(c);
  thread_local std::vector<char> buf(64 * 1024);
  while (c->state == Connection::State::Reading && !c->dead) {
    ssize_t n = recv(c->fd, buf.data(), buf.size(), 0);
    if (n > 0) {
      c->in.append(buf.data(), static_cast<std::size_t>(n));
      Process(c);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    // The client closed its side (or the connection broke): a request half sent never comes whole.
    c->peerClosed = true;
    Close(c);
  }
  c->active = false;
}

void HttpServer::Process(Connection* c) {
  while (c->state == Connection::State::Reading && !c->dead) {
    if (!c->haveHead) {
      if (c->in.empty()) {
        c->requestStarted = false;
        if (c->in.capacity() > 16 * 1024) std::string().swap(c->in);
        return;
      }
      if (!c->requestStarted) {
        c->requestStarted = true;
        c->requestStart = Clock::now();
      }
      http::HeadResult r = http::ParseHead(c->in, limits_.maxHeaderBytes, c->head);
      if (r.kind == http::HeadResult::Kind::NeedMore) return;
      if (r.kind == http::HeadResult::Kind::Error) return Refuse(c, r.status, r.message);
      c->haveHead = true;
      c->headBytes = r.consumed;
      c->bodyLimit = protocol::CarriesRecord(c->head.path) ? protocol::kMaxRecordBodyBytes : protocol::kMaxBodyBytes;
      c->body.clear();
      c->chunked = http::ChunkedBody{};
      if (!c->head.chunked && c->head.contentLength > c->bodyLimit)
        return Refuse(c, 413, TooLarge(c->bodyLimit));
      bool bodyToCome = c->head.chunked || c->in.size() - c->headBytes < c->head.contentLength;
      if (c->head.expectContinue && bodyToCome) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)!send(c->fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
    std::size_t total = 0;
    if (c->head.chunked) {
      auto st = c->chunked.Feed(std::string_view(c->in).substr(c->headBytes), c->body);
      if (c->body.size() > c->bodyLimit)
        return Refuse(c, 413, TooLarge(c->bodyLimit));
      if (st == http::ChunkedBody::State::Error) return Refuse(c, 400, "malformed chunked body");
      if (st == http::ChunkedBody::State::NeedMore) return;
      total = c->headBytes + c->chunked.Consumed();
    } else {
      if (c->in.size() - c->headBytes < c->head.contentLength) return;
      auto length = static_cast<std::size_t>(c->head.contentLength);
      c->body.assign(c->in, c->headBytes, length);
      total = c->headBytes + length;
    }
    c->in.erase(0, total);
    c->haveHead = false;
    Dispatch(c);
  }
}

void HttpServer::Dispatch(Connection* c) {
  const http::RequestHead& head = c->head;
  HttpRequest request;
  // HEAD is GET without the body.
  c->headOnly = head.method == "HEAD";
  request.method = c->headOnly ? "GET" : head.method;
  request.path = head.path;
  request.clientAddress = AddressText(c->address);
  if (auto key = http::QueryValue(head.query, "key")) request.queryKey = std::move(*key);
  // Two Authorization headers name no one caller: neither is taken.
  int auths = 0;
  for (const auto& [name, value] : head.headers) {
    if (strcasecmp(name.c_str(), "Authorization") != 0) continue;
    if (++auths == 1) request.authorization = value;
  }
  if (auths > 1) request.authorization.clear();
  request.body = std::move(c->body);
  c->closeAfter = !head.keepAlive;
  Placement place = place_(request.method, request.path);
  using Thread = Placement::Thread;
  WorkQueue* queue = place.thread == Thread::Worker ? workers_.get()
                     : place.thread == Thread::WriteWorker ? (writers_ ? writers_.get() : workers_.get())
                                                            : nullptr;
  if (place.deferred || queue) {
    if (stopping_) return Respond(c, Unavailable("the service is stopping; try again"));
    return Hand(c, queue, std::move(request), place.deferred);
  }
  Respond(c, handler_(request));
}

// The request runs on queue's worker (without one: here, which only a deferred request does, to be answered
// later); the connection waits meanwhile.
void HttpServer::Hand(Connection* c, WorkQueue* queue, HttpRequest request, bool deferred) {
  c->state = Connection::State::Busy;
  ++busy_;
  auto job = std::make_shared<HttpRequest>(std::move(request));
  std::function<void()> task = [this, c, job, deferred, queued = Clock::now()] {
    // A worker writes its answer itself; a deferred answer may come from a thread that serves many (the
    // storage's committing thread), whose time is better spent on its own work (deferredAnswersOnLoop).
    std::function<void(HttpResponse)> done = [this, c, deferred](HttpResponse r) {
      if (EventLoop::Current() == c->loop) {  // answered by the loop itself (a read it served)
        Respond(c, std::move(r));
        return Finished();
      }
      if (deferred && limits_.deferredAnswersOnLoop) return c->loop->Post(Loop::Mail::Kind::Answer, c, std::move(r));
      Answered(c, std::move(r));
    };
    if (Clock::now() - queued > limits_.queueWait) return done(Unavailable("the database is busy; try again"));
    if (deferred) return deferred_(*job, std::move(done));
    done(handler_(*job));
  };
  if (!queue || !queue->Post(task)) task();  // (stopping: answered from here)
}

void HttpServer::Finished() {
  // Only Stop waits for none (after it set stopping_).
  if (busy_.fetch_sub(1) != 1 || !stopping_) return;
  std::lock_guard lock(busyMutex_);
  busyNone_.notify_all();
}

void HttpServer::Refuse(Connection* c, int status, const std::string& message) {
  metrics_.Record(refused_, status, 0);
  c->haveHead = false;
  c->closeAfter = true;
  c->headOnly = false;
  Respond(c, ErrorResponse(status, message));
}

void HttpServer::Prepare(Connection* c, HttpResponse r) {
  if (c->peerClosed) c->closeAfter = true;
  std::size_t size = r.staticData ? r.staticSize : r.body.size();
  std::string& h = c->outHead;
  h.clear();
  h += "HTTP/1.1 ";
  h += std::to_string(r.status);
  h += ' ';
  h += Reason(r.status);
  h += "\r\nDate: ";
  h += Date();
  h += "\r\n";
  if (!r.contentType.empty()) h += "Content-Type: " + r.contentType + "\r\n";
  if (r.status != 204 && r.status != 304) h += "Content-Length: " + std::to_string(size) + "\r\n";
  for (const auto& [k, v] : r.headers) h += k + ": " + v + "\r\n";
  if (c->closeAfter) h += "Connection: close\r\n";
  else if (c->head.http10) h += "Connection: keep-alive\r\n";
  h += "\r\n";
  c->out = std::move(r);
  c->sent = 0;
  c->deadline = Clock::now() + std::chrono::seconds(limits_.requestSeconds);
}

void HttpServer::Respond(Connection* c, HttpResponse r) {
  if (c->dead) return;
  Prepare(c, std::move(r));
  c->state = Connection::State::Writing;
  Flush(c);
}

// The answer from a worker's thread. The loop leaves a connection alone while a worker holds it, so the
// answer is written from here when nothing else waits on the connection; the loop takes it back at its next
// look (no wake-up needed unless it saw the client meanwhile).
void HttpServer::Answered(Connection* c, HttpResponse r) {
  if (c->closeAfter || c->peerClosed || !c->in.empty()) {
    c->loop->Post(Loop::Mail::Kind::Answer, c, std::move(r));
    return;
  }
  Prepare(c, std::move(r));
  Sent sent = Send(c);
  if (sent != Sent::All) {
    c->loop->Post(Loop::Mail::Kind::Finish, c);  // the rest (or the error) for the loop
    return;
  }
  c->out = HttpResponse{};
  c->lastActive = Clock::now();
  c->requestStarted = false;
  c->loop->Answered(c);  // from here on the connection is not the worker's to touch
  Finished();
}

bool HttpServer::TakeBack(Connection* c, bool byMail, bool sawEvent) {
  if (c->state != Connection::State::Busy || !c->loop->TakeBack(c, byMail, sawEvent)) return false;
  c->state = Connection::State::Reading;
  return true;
}

HttpServer::Sent HttpServer::Send(Connection* c) {
  const char* body = c->out.staticData ? c->out.staticData : c->out.body.data();
  std::size_t bodySize = c->headOnly ? 0 : (c->out.staticData ? c->out.staticSize : c->out.body.size());
  std::size_t total = c->outHead.size() + bodySize;
  while (c->sent < total) {
    iovec iov[2];
    int count = 0;
    if (c->sent < c->outHead.size()) {
      iov[count++] = {c->outHead.data() + c->sent, c->outHead.size() - c->sent};
      if (bodySize) iov[count++] = {const_cast<char*>(body), bodySize};
    } else {
      std::size_t off = c->sent - c->outHead.size();
      iov[count++] = {const_cast<char*>(body) + off, bodySize - off};
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t n = sendmsg(c->fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? Sent::Part : Sent::Failed;
    }
    c->sent += static_cast<std::size_t>(n);
  }
  return Sent::All;
}

void HttpServer::Flush(Connection* c) {
  Sent sent = Send(c);
  if (sent == Sent::Part) return;  // EPOLLOUT resumes it
  if (sent == Sent::Failed) return Close(c);
  c->out = HttpResponse{};
  c->lastActive = Clock::now();
  c->requestStarted = false;
  if (c->closeAfter) {
    // Whatever the client sends from here on is read and dropped, never run.
    shutdown(c->fd, SHUT_WR);
    c->in.clear();
    c->state = Connection::State::Draining;
    c->deadline = Clock::now() + kDrainFor;
    return Drain(c);
  }
  c->state = Connection::State::Reading;
  ReadAndProcess(c);  // requests that came along behind this one
}

void HttpServer::Drain(Connection* c) {
  char scratch[4096];
  for (;;) {
    ssize_t n = recv(c->fd, scratch, sizeof scratch, 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    return Close(c);
  }
}

void HttpServer::Close(Connection* c) {
  if (c->dead) return;
  c->dead = true;
  Loop& loop = *c->loop;
  epoll_ctl(loop.epfd, EPOLL_CTL_DEL, c->fd, nullptr);
  close(c->fd);
  Connection* last = loop.connections.back();
  loop.connections[c->index] = last;
  last->index = c->index;
  loop.connections.pop_back();
  loop.closed.push_back(c);
  if (limits_.perAddressConnections > 0) {
    std::lock_guard lock(addressesMutex_);
    auto it = perAddress_.find(c->address);
    if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
  }
  connections_.fetch_sub(1, std::memory_order_relaxed);
  metrics_.ConnectionClosed();
}

// Connections past their time: a request that began must arrive whole within requestSeconds however slowly
// its bytes trickle in, an answer must leave within it however slowly the client reads, and a connection
// without a request stays idleSeconds.
void HttpServer::Scan(Loop& loop) {
  auto now = Clock::now();
  auto request = std::chrono::seconds(limits_.requestSeconds), idle = std::chrono::seconds(limits_.idleSeconds);
  for (std::size_t i = loop.connections.size(); i-- > 0;) {
    Connection* c = loop.connections[i];
    if (c->state == Connection::State::Busy && TakeBack(c, false, false)) ReadAndProcess(c);
    if (c->dead) continue;
    switch (c->state) {
      case Connection::State::Reading:
        if (c->requestStarted && now - c->requestStart > request) {
          metrics_.SlowDropped();
          Close(c);
        } else if (!c->requestStarted && now - c->lastActive > idle) {
          Close(c);
        }
        break;
      case Connection::State::Writing:
        if (now > c->deadline) {
          metrics_.SlowDropped();
          Close(c);
        }
        break;
      case Connection::State::Draining:
        if (now > c->deadline) Close(c);
        break;
      case Connection::State::Busy:
        break;
    }
  }
}

}  // namespace cloud
