#include "cloud/CloudServer.h"

#include <spdlog/spdlog.h>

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
struct Server::Impl {
  std::unique_ptr<DatabaseLock> lock;  // released after the storage has closed
  Catalog catalog;
  std::unique_ptr<Storage> storage;
  Metrics metrics{Service::Labels()};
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
    // One connection per serving thread and a spare for the health probe; on PostgreSQL, where reads run
    // on the workers, one per worker too. The writes have the storage's committing thread's own.
    const bool shared = db.rfind("sqlite:", 0) != 0;
    impl->storage = OpenStorage(db, threads + 1 + (shared ? threads : 0),
                                DatabaseTimeouts{options_.statementTimeout, options_.poolTimeout}, *options_.clock);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  ServiceLimits sl;
  sl.requestsPerMinute = options_.requestsPerMinute;
  sl.accountsPerAddressHour = options_.accountsPerAddressHour;
  sl.friendsPerPlayer = options_.friendsPerPlayer;
  sl.friendRequestsPerHour = options_.friendRequestsPerHour;
  Storage* storage = impl->storage.get();
  // No account has this token hash: the probe is one indexed read.
  impl->health = std::make_unique<DatabaseHealth>([storage] { storage->AccountByTokenHash("-"); });
  DatabaseHealth* health = impl->health.get();
  impl->service = std::make_unique<Service>(*impl->storage, impl->catalog, impl->metrics, sl, *options_.clock,
                                            [health] { return health->Ok(); });
  HttpLimits hl;
  hl.maxConnections = options_.maxConnections;
  hl.perAddressConnections = options_.perAddressConnections;
  hl.requestSeconds = options_.requestSeconds;
  hl.idleSeconds = options_.idleSeconds;
  hl.queueWait = options_.poolTimeout;
  // As many workers as the pool has connections for them (one is the probe's).
  hl.blockingWorkers = threads;
  const bool single = DatabaseAddress(options_).rfind("sqlite:", 0) == 0;
  if (!single) hl.writeWorkers = 0;  // writes wait on the workers with the reads
  // SQLite's one committing thread hands its answers to the loops; PostgreSQL's many write theirs, which
  // spares a loop's wake-up per answer.
  hl.deferredAnswersOnLoop = single;
  Service* service = impl->service.get();
  // Reads of a SQLite file in WAL never wait on a writer, only on the disk: while the file answers they run
  // on the serving threads (a hop to a worker would cost them most of their speed), and so do record writes
  // up to their hand-over to the committing thread; once the file does not answer, on the workers too.
  // Other writes wait on workers of their own for their commit. A wrong method is answered at once.
  // On PostgreSQL the loops serve the reads that have a later form themselves, through connections of their
  // own, many at a time, while the database answers (and the loop's connection is up and not too full).
  auto place = [single, health, storage](const std::string& method, const std::string& path) {
    using Thread = HttpServer::Placement::Thread;
    const Route& route = Service::RouteOf(path);
    HttpServer::Placement p;
    if (!route.database || method != route.method) return p;
    if (route.later && !single && health->Ok() && storage->ReadsLater()) {
      p.deferred = true;
      return p;
    }
    p.deferred = route.deferred;
    if (single && health->Ok()) p.thread = route.writes && !route.deferred ? Thread::WriteWorker : Thread::Loop;
    else p.thread = single && route.writes ? Thread::WriteWorker : Thread::Worker;
    return p;
  };
  impl->http = std::make_unique<HttpServer>(
      place, [service](const HttpRequest& r) { return service->Handle(r); },
      [service](const HttpRequest& r, std::function<void(HttpResponse)> done) { service->HandleDeferred(r, std::move(done)); },
      hl, impl->metrics);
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
