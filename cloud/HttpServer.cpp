#include "cloud/HttpServer.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <strings.h>

namespace cloud {

namespace {
using Clock = std::chrono::steady_clock;

std::uint64_t BytesReceived(int fd) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return 0;
  return info.tcpi_bytes_received;
}

void LogFromLibrary(void*, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  std::size_t n = std::strlen(buf);
  while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
  spdlog::debug("http: {}", buf);
}
}  // namespace

// One client connection, watched by the reaper: a request that began (bytes arrived after the last answer)
// must be answered within requestSeconds, however slowly its bytes trickle in.
struct HttpServer::Connection {
  int fd = -1;
  std::atomic<std::uint64_t> answeredBytes{0};  // bytes received when the last answer was complete
  Clock::time_point busySince{};                // reaper's own: when it first saw new bytes
  bool busy = false;
  bool dropped = false;
};

struct Callbacks {
  using Connection = HttpServer::Connection;
  using Request = HttpServer::Request;
  static MHD_Result Access(void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                           const char* upload, std::size_t* uploadSize, void** ctx);
  static void Completed(void* cls, MHD_Connection* c, void** ctx, MHD_RequestTerminationCode toe);
  static void Notify(void* cls, MHD_Connection* c, void** socketCtx, MHD_ConnectionNotificationCode toe);
  static MHD_Result Yes(bool ok) { return ok ? MHD_YES : MHD_NO; }
};

struct HttpServer::Request {
  std::string body;
  bool refused = false;   // an answer was queued before the body was read
  bool tooLarge = false;  // the body passed the limit and is being dropped
  bool handed = false;    // given to a blocking worker; the connection is suspended until it answers
  HttpResponse response;  // the worker's answer
};

HttpServer::HttpServer(Handler handler, Blocking blocking, HttpLimits limits, Metrics& metrics)
    : handler_(std::move(handler)), blocking_(std::move(blocking)), limits_(limits), metrics_(metrics) {}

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

  // The library's own hard limit sits above ours so that connections beyond ours still get their 503.
  unsigned hardLimit = limits_.maxConnections + 256;
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME;
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Callbacks::Access, this, MHD_OPTION_EXTERNAL_LOGGER, &LogFromLibrary, nullptr,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr), MHD_OPTION_THREAD_POOL_SIZE, threads,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits_.idleSeconds), MHD_OPTION_CONNECTION_LIMIT,
      hardLimit, MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.perAddressConnections,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.memoryPerConnection, MHD_OPTION_LISTEN_BACKLOG_SIZE, 4096u,
      MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this,
      MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::Notify, this,
      MHD_OPTION_END);
  if (!daemon_) {
    error = "cannot listen on " + listen + " (address in use or not ours?)";
    return false;
  }
  port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
  if (limits_.blockingWorkers > 0) workers_ = std::make_unique<WorkQueue>(limits_.blockingWorkers);
  reaping_ = true;
  reaper_ = std::thread([this] { Reap(); });
  return true;
}

void HttpServer::Stop() {
  if (reaper_.joinable()) {
    {
      std::lock_guard lock(reaperMutex_);
      reaping_ = false;
    }
    reaperWake_.notify_all();
    reaper_.join();
  }
  // The workers answer (and resume) every connection they hold before the library may stop; what arrives
  // meanwhile is answered on the serving threads.
  if (workers_) workers_->Close();
  {
    std::unique_lock lock(suspendedMutex_);
    suspendedNone_.wait(lock, [&] { return suspended_ == 0; });
  }
  if (daemon_) {
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
  }
}

void HttpServer::Reap() {
  for (;;) {
    {
      std::unique_lock wait(reaperMutex_);
      if (reaperWake_.wait_for(wait, std::chrono::milliseconds(250), [&] { return !reaping_; })) return;
    }
    auto now = Clock::now();
    std::lock_guard lock(connectionsMutex_);
    for (Connection* c : connections_) {
      if (c->dropped) continue;
      if (!c->busy) {
        if (BytesReceived(c->fd) > c->answeredBytes.load(std::memory_order_relaxed)) {
          c->busy = true;
          c->busySince = now;
        }
        continue;
      }
      if (BytesReceived(c->fd) <= c->answeredBytes.load(std::memory_order_relaxed)) {
        c->busy = false;  // answered since the last look
        continue;
      }
      if (now - c->busySince > std::chrono::seconds(limits_.requestSeconds)) {
        // The library still owns the socket (it is closed only after the close notice, which takes this
        // lock): shutting it down makes the library see the end and clean up.
        shutdown(c->fd, SHUT_RDWR);
        c->dropped = true;
        metrics_.SlowDropped();
      }
    }
  }
}

void Callbacks::Notify(void* cls, MHD_Connection* c, void** socketCtx, MHD_ConnectionNotificationCode toe) {
  auto* self = static_cast<HttpServer*>(cls);
  if (toe == MHD_CONNECTION_NOTIFY_STARTED) {
    auto* conn = new Connection;
    conn->fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
    int one = 1;
    setsockopt(conn->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    *socketCtx = conn;
    self->metrics_.ConnectionOpened();
    std::lock_guard lock(self->connectionsMutex_);
    self->connections_.insert(conn);
  } else if (toe == MHD_CONNECTION_NOTIFY_CLOSED) {
    auto* conn = static_cast<Connection*>(*socketCtx);
    if (!conn) return;
    {
      std::lock_guard lock(self->connectionsMutex_);
      self->connections_.erase(conn);
    }
    self->metrics_.ConnectionClosed();
    delete conn;
    *socketCtx = nullptr;
  }
}

void Callbacks::Completed(void*, MHD_Connection* c, void** ctx, MHD_RequestTerminationCode) {
  delete static_cast<Request*>(*ctx);
  *ctx = nullptr;
  auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (info && info->socket_context) {
    auto* conn = static_cast<Connection*>(info->socket_context);
    conn->answeredBytes.store(BytesReceived(conn->fd), std::memory_order_relaxed);
  }
}

bool HttpServer::Answer(MHD_Connection* c, const HttpResponse& r, bool close) {
  MHD_Response* resp =
      r.staticData ? MHD_create_response_from_buffer(r.staticSize, const_cast<char*>(r.staticData), MHD_RESPMEM_PERSISTENT)
                   : MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()),
                                                     MHD_RESPMEM_MUST_COPY);
  if (!resp) return false;
  if (!r.contentType.empty()) MHD_add_response_header(resp, "Content-Type", r.contentType.c_str());
  for (const auto& [k, v] : r.headers) MHD_add_response_header(resp, k.c_str(), v.c_str());
  if (close) MHD_add_response_header(resp, "Connection", "close");
  MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(r.status), resp);
  MHD_destroy_response(resp);
  return ok == MHD_YES;
}

MHD_Result Callbacks::Access(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                             const char* upload, std::size_t* uploadSize, void** ctx) {
  auto* self = static_cast<HttpServer*>(cls);
  const HttpLimits& lim = self->limits_;
  auto* req = static_cast<Request*>(*ctx);
  if (!req) {
    req = new Request;
    *ctx = req;
    if (self->metrics_.Connections() > static_cast<std::int64_t>(lim.maxConnections)) {
      req->refused = true;
      self->metrics_.Record(Metrics::RouteIndex("refused"), 503, 0);
      HttpResponse r = ErrorResponse(503, "too many connections; try again later");
      r.headers.emplace_back("Retry-After", "1");
      return Yes(self->Answer(c, r, true));
    }
    std::size_t headerBytes = std::strlen(url) + std::strlen(method);
    MHD_get_connection_values(
        c, MHD_HEADER_KIND,
        [](void* n, MHD_ValueKind, const char* k, const char* v) {
          *static_cast<std::size_t*>(n) += std::strlen(k) + (v ? std::strlen(v) : 0) + 4;
          return MHD_YES;
        },
        &headerBytes);
    if (headerBytes > lim.maxHeaderBytes) {
      req->refused = true;
      self->metrics_.Record(Metrics::RouteIndex("refused"), 431, 0);
      return Yes(self->Answer(c, ErrorResponse(431, "request headers larger than 8 KiB"), true));
    }
    const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Length");
    if (length && std::strtoull(length, nullptr, 10) > lim.maxBodyBytes) {
      req->refused = true;
      self->metrics_.Record(Metrics::RouteIndex("refused"), 413, 0);
      return Yes(self->Answer(c, ErrorResponse(413, "request body larger than 64 KiB"), true));
    }
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    if (!req->tooLarge && req->body.size() + *uploadSize > lim.maxBodyBytes) {
      // A body without a length that grows too large: the rest is read and dropped (the library answers
      // only once the request is in), so at most the limit is ever held.
      req->tooLarge = true;
      std::string().swap(req->body);
    }
    if (!req->tooLarge) req->body.append(upload, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }
  if (req->refused) return MHD_YES;
  if (req->handed) return Yes(self->Answer(c, req->response));
  if (req->tooLarge) {
    req->refused = true;
    self->metrics_.Record(Metrics::RouteIndex("refused"), 413, 0);
    return Yes(self->Answer(c, ErrorResponse(413, "request body larger than 64 KiB"), true));
  }

  HttpRequest request;
  request.method = method;
  request.path = url;
  request.clientAddress = AddressText(MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)->client_addr);
  if (const char* key = MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "key")) request.queryKey = key;
  // Two Authorization headers name no one caller: neither is taken.
  struct Auth {
    const char* value = nullptr;
    int count = 0;
  } auth;
  MHD_get_connection_values(
      c, MHD_HEADER_KIND,
      [](void* found, MHD_ValueKind, const char* k, const char* v) {
        if (strcasecmp(k, "Authorization") == 0) {
          auto* a = static_cast<Auth*>(found);
          a->value = v;
          ++a->count;
        }
        return MHD_YES;
      },
      &auth);
  if (auth.count == 1 && auth.value) request.authorization = auth.value;
  request.body = std::move(req->body);
  if (self->deferred_ && self->deferredWhich_(request.method, request.path)) {
    req->handed = true;
    {
      std::lock_guard lock(self->suspendedMutex_);
      ++self->suspended_;
    }
    MHD_suspend_connection(c);
    self->deferred_(request, [self, c, req](HttpResponse r) {
      req->response = std::move(r);
      MHD_resume_connection(c);
      std::lock_guard lock(self->suspendedMutex_);
      if (--self->suspended_ == 0) self->suspendedNone_.notify_all();
    });
    return MHD_YES;
  }
  if (self->workers_ && self->blocking_ && self->blocking_(request.method, request.path)) {
    // Suspended first, so the worker's resume always finds it suspended; the answer is queued when the
    // library calls again after the resume.
    req->handed = true;
    MHD_suspend_connection(c);
    auto job = std::make_shared<HttpRequest>(std::move(request));
    std::function<void()> task = [self, c, req, job] {
      req->response = self->handler_(*job);
      MHD_resume_connection(c);
    };
    if (!self->workers_->Post(task)) task();  // stopping: answered here
    return MHD_YES;
  }
  return Yes(self->Answer(c, self->handler_(request)));
}

}  // namespace cloud
