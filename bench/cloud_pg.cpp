// setUserData on PostgreSQL against the same upsert sent straight through libpq, at the same concurrency,
// in one run. The server is BLESSING_CLOUD_PG_URL's, or one that the test harness script starts and stops.
#include <libpq-fe.h>

#include <atomic>
#include <chrono>

#include "CloudBench.h"
#include "cloud/CloudServer.h"
#include "cloud/Random.h"
#include "cloud/Sql.h"

using namespace cloudbench;

namespace {

// The one number sets raw threads, server threads, tokens, wrk threads and connections, which
// keeps both sides at the same concurrency.
constexpr int kConcurrency = 16, kSeconds = 5;

// Runs one writer per thread and adds up their upserts. The plain CREATE TABLE relies on a
// database that does not have the table yet, as main has just created it.
double RawUpsertsPerSecond(const std::string& url, const std::string& record) {
  cloud::OpenPostgres(url)->Execute(
      "CREATE TABLE raw_records (account_id BIGINT PRIMARY KEY, version BIGINT NOT NULL, data TEXT NOT NULL,"
      " updated_at BIGINT NOT NULL)");
  std::atomic<long> total{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kConcurrency; ++t) {
    threads.emplace_back([&, t] {
      // Each thread has its own connection, because a PGconn must not be used by two threads at
      // once.
      PGconn* c = PQconnectdb(url.c_str());
      PQclear(PQprepare(c, "up",
                        "INSERT INTO raw_records (account_id, version, data, updated_at) VALUES ($1, 1, $2, $3)"
                        " ON CONFLICT (account_id) DO UPDATE SET version = raw_records.version + 1,"
                        " data = excluded.data, updated_at = excluded.updated_at",
                        0, nullptr));
      // Thread 0 writes account 1, thread 15 account 16: no two threads wait for the same row's
      // lock.
      std::string id = std::to_string(t + 1);
      long n = 0;
      // The clock starts after connecting and preparing, so neither counts against the raw rate.
      auto start = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() - start < std::chrono::seconds(kSeconds)) {
        std::string now = std::to_string(n);
        const char* values[] = {id.c_str(), record.c_str(), now.c_str()};
        // Null lengths and formats mean that all three parameters are sent as null-terminated
        // text.
        PGresult* r = PQexecPrepared(c, "up", 3, values, nullptr, nullptr, 0);
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) break;
        ++n;
      }
      total += n;
      PQfinish(c);
    });
  }
  for (auto& t : threads) t.join();
  // Divides by the nominal time: 50,000 upserts in all give 10,000 per second.
  return static_cast<double>(total) / kSeconds;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  std::string admin;
  fs::path harness = fs::temp_directory_path() / ("cloud-bench-pg-" + std::to_string(getpid()));
  std::string script = std::string(BLESSING_SOURCE_DIR) + "/scripts/cloud-pg.sh";
  const char* given = std::getenv("BLESSING_CLOUD_PG_URL");
  // An empty variable counts as unset. Only a server started here is stopped at the end.
  bool own = !given || !*given;
  if (!own) {
    admin = given;
  } else {
    if (std::system((script + " start " + harness.string()).c_str()) != 0) return 1;
    std::ifstream(harness / "url") >> admin;
  }
  // The random part keeps runs on the same server from meeting in one database.
  std::string name = "bench_" + cloud::RandomHex(4);
  cloud::OpenPostgres(admin)->Execute("CREATE DATABASE " + name);
  // Replaces what follows the last slash: an address ending in /postgres becomes one ending in
  // /bench_ and the random part.
  std::string url = admin.substr(0, admin.rfind('/') + 1) + name;
  std::string record = Record(7);

  // Runs before the service exists, so the two loads never overlap.
  double raw = RawUpsertsPerSecond(url, record);
  cloud::ServerOptions o;
  o.listen = "127.0.0.1:0";
  o.database = url;
  o.assetsDir = BLESSING_ASSETS_DIR;
  o.threads = kConcurrency;
  o.perAddressConnections = 0;
  o.requestsPerMinute = 1000000000;
  WrkResult set;
  {
    // The block destroys the server before its database is dropped.
    cloud::Server server(o);
    std::string error;
    if (!server.Start(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<std::string> tokens;
    for (int i = 0; i < kConcurrency; ++i) tokens.push_back(NewToken(server.Port()));
    // One wrk thread and connection per token: each writes its own player, as the raw threads do.
    set = Wrk("http://127.0.0.1:" + std::to_string(server.Port()) + "/v1/functions/setUserData",
              Script("POST", record, tokens), kConcurrency, kConcurrency, kSeconds);
  }
  std::printf("setUserData on PostgreSQL, %d concurrent writers (connections, server threads, raw threads)\n",
              kConcurrency);
  Print("raw libpq upserts: per second", raw, "");
  Print("setUserData: requests/s", set.rps, "");
  Print("setUserData: p99 latency", set.p99Ms, "ms");
  Ratio("setUserData requests/s / raw libpq upserts", set.rps / raw, 0.5, true);
  // FORCE ends sessions still connected to the database. A failed drop is ignored: the figures are
  // already printed, and the harness must still be stopped.
  try {
    cloud::OpenPostgres(admin)->Execute("DROP DATABASE " + name + " WITH (FORCE)");
  } catch (...) {
  }
  if (own && std::system((script + " stop " + harness.string()).c_str()) != 0) return 1;
  return 0;
}
