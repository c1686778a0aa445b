#include "cloud/CloudServer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "cloud/Catalog.h"
#include "cloud/DatabaseLock.h"
#include "cloud/Health.h"
#include "cloud/HttpServer.h"
#include "cloud/Metrics.h"
#include "cloud/Service.h"
#include "cloud/Storage.h"
#include "protocol/Routes.h"

namespace cloud {
namespace {

// The routes answered without the database, on the serving threads; every other one goes to a worker.
bool NeedsDatabase(const std::string& method, const std::string& path) {
  std::string_view route = Service::RouteOf(method, path);
  return route != "healthz" && route != "metrics" && route != "avatars" && route != "share";
}

// A refusal for a database that did not answer says when to come back.
HttpResponse WithRetryAfter(HttpResponse r) {
  bool has = std::any_of(r.headers.begin(), r.headers.end(), [](const auto& h) { return h.first == "Retry-After"; });
  if (r.status == 503 && !has) r.headers.emplace_back("Retry-After", "1");
  return r;
}

}  // namespace

struct Server::Impl {
  std::unique_ptr<DatabaseLock> lock;  // released after the storage has closed
  Catalog catalog;
  std::unique_ptr<Storage> storage;
  Metrics metrics;
  std::unique_ptr<Service> service;
  std::unique_ptr<DatabaseHealth> health;
  std::unique_ptr<HttpServer> http;
};

std::string DatabaseAddress(const ServerOptions& options) {
  if (!options.database.empty()) return options.database;
  return "sqlite:" + (std::filesystem::path(options.dataDir) / "cloud.db").string();
}

Server::Server(ServerOptions options) : options_(std::move(options)) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string& error) {
  if (impl_) return true;
  unsigned threads = options_.threads ? options_.threads : std::max(1u, std::thread::hardware_concurrency());
  auto impl = std::make_unique<Impl>();
  try {
    impl->catalog = Catalog::Load(options_.assetsDir);
    std::string db = DatabaseAddress(options_);
    if (db.rfind("sqlite:", 0) == 0) impl->lock = DatabaseLock::Take(db.substr(7));
    // One connection per serving thread, and a spare for the operator's tools.
    impl->storage = OpenStorage(db, threads + 1, DatabaseTimeouts{options_.statementTimeout, options_.poolTimeout});
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  ServiceLimits sl;
  sl.requestsPerMinute = options_.requestsPerMinute;
  impl->service = std::make_unique<Service>(*impl->storage, impl->catalog, impl->metrics, sl);
  HttpLimits hl;
  hl.maxConnections = options_.maxConnections;
  hl.perAddressConnections = options_.perAddressConnections;
  hl.requestSeconds = options_.requestSeconds;
  hl.idleSeconds = options_.idleSeconds;
  hl.queueWait = options_.poolTimeout;
  Service* service = impl->service.get();
  Storage* storage = impl->storage.get();
  // No account has this token hash: the probe is one indexed read.
  impl->health = std::make_unique<DatabaseHealth>([storage] { storage->AccountByTokenHash("-"); });
  // As many workers as the pool has connections for them (one is the probe's). A single-writer database
  // gains from many writes waiting together: they have many workers of their own, and record writes go
  // on to the committing thread.
  bool single = DatabaseAddress(options_).rfind("sqlite:", 0) == 0;
  hl.blockingWorkers = threads;
  DatabaseHealth* health = impl->health.get();
  Metrics* metrics = &impl->metrics;
  auto handle = [service, health, metrics](const HttpRequest& r) {
    if (r.method == "GET" && r.path == protocol::kHealthPath) {
      // The process answers (200) whatever the database does; the body says which.
      HttpResponse ok;
      ok.body = std::string(R"({"ok":true,"database":")") + (health->Ok() ? "ok" : "unavailable") + "\"}";
      metrics->Record(Metrics::RouteIndex("healthz"), 200, 0);
      return ok;
    }
    return WithRetryAfter(service->Handle(r));
  };
  // Reads of a SQLite file in WAL never wait on a writer, only on the disk: while the file answers they run
  // on the serving threads (a hop to a worker would cost them most of their speed), and so do record writes
  // up to their hand-over to the committing thread; once the file does not answer, on the workers too.
  auto onWorker = [single, health](const std::string& method, const std::string& path) {
    if (!NeedsDatabase(method, path)) return false;
    if (!single || !health->Ok()) return true;
    return Service::Writes(method, path) && !Service::Deferred(method, path);
  };
  impl->http = std::make_unique<HttpServer>(handle, onWorker, hl, impl->metrics);
  if (single) {
    impl->http->SeparateWrites(&Service::Writes);
    impl->http->Defer(&Service::Deferred, [service](const HttpRequest& r, std::function<void(HttpResponse)> done) {
      service->HandleDeferred(r, [done = std::move(done)](HttpResponse a) { done(WithRetryAfter(std::move(a))); });
    });
  }
  if (!impl->http->Start(options_.listen, threads, error)) return false;
  spdlog::info("blessing-cloud listening on port {} with {} threads", impl->http->Port(), threads);
  impl_ = std::move(impl);
  return true;
}

std::uint16_t Server::Port() const { return impl_ ? impl_->http->Port() : 0; }

void Server::Stop() {
  if (!impl_) return;
  impl_->http->Stop();
  impl_.reset();
}

}  // namespace cloud
