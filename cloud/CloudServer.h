#pragma once
// The cloud service as one object: storage, routes and the HTTP listener. The program blessing-cloud runs
// one; the host flavour of the game can run one inside its own process.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "cloud/WallClock.h"

namespace cloud {

struct ServerOptions {
  std::string listen = "127.0.0.1:8790";  // host:port; port 0 picks a free port
  std::string database;                   // "sqlite:PATH" or "postgresql://..."; empty: SQLite file cloud.db under dataDir
  std::string dataDir = ".";
  unsigned threads = 0;                   // 0: one per core
  std::string assetsDir;                  // where the province table and pictures are found; empty: default lookup

  // Guards; the defaults are the service's published limits.
  unsigned maxConnections = 10000;
  unsigned perAddressConnections = 1000;  // 0: no limit per client address
  unsigned requestSeconds = 10;
  unsigned idleSeconds = 30;
  long long requestsPerMinute = 600;      // per account; 0: no limit
  // Waits on the database: a statement, and a free connection (or a worker to run the request); past
  // them the request is answered 503 with Retry-After.
  std::chrono::milliseconds statementTimeout{5000};
  std::chrono::milliseconds poolTimeout{2000};
  long long accountsPerAddressHour = 20;  // accounts made from one client address; 0: no limit
  long long friendsPerPlayer = 500;       // 0: no limit
  long long friendRequestsPerHour = 60;   // per player; 0: no limit
  // The wall clock of the rate windows and the stored times; outlives the server.
  const WallClock* clock = &TheSystemClock();
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  bool Start(std::string& error);  // opens the database (migrations), binds, serves
  std::uint16_t Port() const;      // the bound port (after Start)
  void Stop();

 private:
  struct Impl;
  ServerOptions options_;
  std::unique_ptr<Impl> impl_;
};

// The database option as a storage address: empty means the SQLite file cloud.db under dataDir.
std::string DatabaseAddress(const ServerOptions& options);

}  // namespace cloud
