#include "cloud/CloudServer.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <thread>

#include "cloud/Catalog.h"
#include "cloud/DatabaseLock.h"
#include "cloud/HttpServer.h"
#include "cloud/Metrics.h"
#include "cloud/Service.h"
#include "cloud/Storage.h"

namespace cloud {

struct Server::Impl {
  std::unique_ptr<DatabaseLock> lock;  // released after the storage has closed
  Catalog catalog;
  std::unique_ptr<Storage> storage;
  Metrics metrics;
  std::unique_ptr<Service> service;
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
    // One connection per serving thread (and per blocking worker on PostgreSQL), and a spare for the
    // operator's tools.
    bool shared = db.rfind("sqlite:", 0) != 0;
    impl->storage = OpenStorage(db, threads + 1 + (shared ? HttpLimits{}.blockingWorkers : 0));
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  ServiceLimits sl;
  sl.requestsPerMinute = options_.requestsPerMinute;
  sl.accountsPerAddressHour = options_.accountsPerAddressHour;
  sl.friendsPerPlayer = options_.friendsPerPlayer;
  sl.friendRequestsPerHour = options_.friendRequestsPerHour;
  impl->service = std::make_unique<Service>(*impl->storage, impl->catalog, impl->metrics, sl);
  HttpLimits hl;
  hl.maxConnections = options_.maxConnections;
  hl.perAddressConnections = options_.perAddressConnections;
  hl.requestSeconds = options_.requestSeconds;
  hl.idleSeconds = options_.idleSeconds;
  Service* service = impl->service.get();
  // Writes gain from many waiting together: they go to other threads (record writes to the committing
  // threads) while their connections wait suspended; reads stay on the serving threads.
  HttpServer::Blocking blocking = &Service::Writes;
  impl->http = std::make_unique<HttpServer>([service](const HttpRequest& r) { return service->Handle(r); },
                                            blocking, hl, impl->metrics);
  impl->http->Defer(&Service::Deferred, [service](const HttpRequest& r, std::function<void(HttpResponse)> done) {
    service->HandleDeferred(r, std::move(done));
  });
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
