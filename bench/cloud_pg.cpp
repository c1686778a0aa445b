// setUserData on PostgreSQL against the same upsert sent straight through libpq, at the same concurrency,
// and getUserData against a minimal libmicrohttpd server answering 1 KiB, in one run. The server is BLESSING_CLOUD_PG_URL's, or one that the test harness script starts and stops.
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "CloudBench.h"
#include "cloud/CloudServer.h"
#include "cloud/Random.h"
#include "cloud/Sql.h"

using namespace cloudbench;

namespace {

// Writers: connections, server threads and raw threads alike. Readers: the service and the baseline serve
// on kReadThreads, wrk gets more threads than that.
constexpr int kConcurrency = 64, kSeconds = 5;
// Eight serving threads against twelve in wrk: the load generator must have capacity to spare, or
// the read figures would show wrk's limit instead of the service's.
constexpr int kReadThreads = 8, kWrkReadThreads = 12;

// Each thread holds its own connection and upserts only its own row, so the threads never wait for
// one another's row lock. The table stays between calls: the first statement on a row inserts it,
// and those after it, later rounds included, take the ON CONFLICT branch. Returns the sum of all
// threads' upserts divided by kSeconds.
double RawUpsertsPerSecond(const std::string& url, const std::string& record) {
  cloud::OpenPostgres(url)->Execute(
      "CREATE TABLE IF NOT EXISTS raw_records (account_id BIGINT PRIMARY KEY, version BIGINT NOT NULL, data TEXT NOT NULL,"
      " updated_at BIGINT NOT NULL)");
  std::atomic<long> total{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kConcurrency; ++t) {
    threads.emplace_back([&, t] {
      PGconn* c = PQconnectdb(url.c_str());
      // With no parameter types given, the server infers them from the columns, which is why the
      // values can be sent as text below.
      PQclear(PQprepare(c, "up",
                        "INSERT INTO raw_records (account_id, version, data, updated_at) VALUES ($1, 1, $2, $3)"
                        " ON CONFLICT (account_id) DO UPDATE SET version = raw_records.version + 1,"
                        " data = excluded.data, updated_at = excluded.updated_at",
                        0, nullptr));
      std::string id = std::to_string(t + 1);
      long n = 0;
      // The clock starts after connecting and preparing, so neither counts towards the rate.
      auto start = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() - start < std::chrono::seconds(kSeconds)) {
        std::string now = std::to_string(n);
        // The array holds bare pointers: id, record and now must stay alive until PQexecPrepared
        // returns.
        const char* values[] = {id.c_str(), record.c_str(), now.c_str()};
        PGresult* r = PQexecPrepared(c, "up", 3, values, nullptr, nullptr, 0);
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        // Freed before the check, so that leaving the loop on a failure leaks no result. A failed
        // statement ends this thread alone, and what it counted until then still goes into total.
        PQclear(r);
        if (!ok) break;
        ++n;
      }
      total += n;
      PQfinish(c);
    });
  }
  // The threads use total, url and record by reference, so all must be joined before total is read
  // and the function returns.
  for (auto& t : threads) t.join();
  return static_cast<double>(total) / kSeconds;
}

// This build's program and another one (an earlier build) on databases of their own, the same load on each
// in turn, three times: writes at kConcurrency, reads at kReadThreads serving threads.
void Compare(const std::string& before, const std::string& admin) {
  std::string record = Record(7);
  // sides[0] is the program given on the command line, sides[1] this build's. The url is set once
  // the side's database exists.
  struct Side {
    std::string program, url;
    std::vector<WrkResult> gets, sets;
  } sides[2] = {{before, "", {}, {}}, {BLESSING_CLOUD_PROGRAM, "", {}, {}}};
  fs::path dir = fs::temp_directory_path() / ("cloud-bench-pg-" + std::to_string(getpid()));
  for (Side& side : sides) {
    std::string name = "bench_" + cloud::RandomHex(4);
    cloud::OpenPostgres(admin)->Execute("CREATE DATABASE " + name);
    // Everything after the last slash is replaced: a URL ending in /postgres ends in /bench_ and
    // the random digits instead. The admin URL must therefore end in its database name.
    side.url = admin.substr(0, admin.rfind('/') + 1) + name;
  }
  // Starts both programs, makes one token per wrk thread on each, then loads them alternately. The
  // services belong to this call: the next one starts new processes with another thread count on
  // the same two databases, and needs new tokens.
  auto measure = [&](unsigned threads, int wrkThreads, bool writes) {
    std::vector<std::unique_ptr<ChildService>> services;
    std::vector<std::vector<std::string>> tokens(2);
    for (std::size_t i = 0; i < 2; ++i) {
      services.push_back(std::make_unique<ChildService>(sides[i].program, dir / std::to_string(i), threads, sides[i].url));
      for (int t = 0; t < wrkThreads; ++t) {
        tokens[i].push_back(NewToken(services[i]->Port()));
        // Stores a record for every token, so that getUserData has one to return and setUserData
        // updates from its first request.
        Curl(services[i]->Port(), "POST", "/v1/functions/setUserData", record, tokens[i].back());
      }
    }
    // The order is before, after, before, after and so on, so a slow spell of the machine is less
    // likely to fall on one side alone.
    for (int round = 0; round < 3; ++round)
      for (std::size_t i = 0; i < 2; ++i) {
        std::string url = "http://127.0.0.1:" + std::to_string(services[i]->Port()) + "/v1/functions/";
        if (writes)
          sides[i].sets.push_back(Wrk(url + "setUserData", Script("POST", record, tokens[i]), kConcurrency, wrkThreads, kSeconds));
        else
          sides[i].gets.push_back(Wrk(url + "getUserData", Script("POST", R"({"content":"haha"})", tokens[i]), kConcurrency,
                                      wrkThreads, kSeconds));
      }
  };
  measure(kConcurrency, kConcurrency, true);
  measure(kReadThreads, kWrkReadThreads, false);
  WrkResult get[2] = {Median(sides[0].gets), Median(sides[1].gets)};
  WrkResult set[2] = {Median(sides[0].sets), Median(sides[1].sets)};
  std::printf("before: %s\nafter:  %s\nPostgreSQL; setUserData with %d serving threads and wrk -t%d -c%d, getUserData with %d"
              " and wrk -t%d -c%d; each in turn, 3 x %d s, medians\n",
              before.c_str(), BLESSING_CLOUD_PROGRAM, kConcurrency, kConcurrency, kConcurrency, kReadThreads,
              kWrkReadThreads, kConcurrency, kSeconds);
  std::printf("%-34s %12s %12s %8s\n", "", "before", "after", "ratio");
  // The ratio is after / before: 1000 and then 1200 prints 1.20. Above 1 is better for requests/s,
  // below 1 for p99.
  auto row = [](const char* what, double b, double a) { std::printf("%-34s %12.2f %12.2f %8.2f\n", what, b, a, a / b); };
  row("setUserData requests/s", set[0].rps, set[1].rps);
  row("setUserData p99 (ms)", set[0].p99Ms, set[1].p99Ms);
  row("getUserData requests/s", get[0].rps, get[1].rps);
  row("getUserData p99 (ms)", get[0].p99Ms, get[1].p99Ms);
  for (Side& side : sides) {
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail. An
    // error is swallowed so that the other side's database still gets its turn.
    try {
      cloud::OpenPostgres(admin)->Execute("DROP DATABASE " + side.url.substr(side.url.rfind('/') + 1) + " WITH (FORCE)");
    } catch (...) {
    }
  }
  fs::remove_all(dir);
}

}  // namespace

// With --against PROGRAM: that program (an earlier build) and this build's, side by side.
int main(int argc, char** argv) {
  // Writing to a socket the peer has closed then returns an error instead of killing the process,
  // which here runs the servers too.
  signal(SIGPIPE, SIG_IGN);
  std::string admin;
  fs::path harness = fs::temp_directory_path() / ("cloud-bench-pg-" + std::to_string(getpid()));
  std::string script = std::string(BLESSING_SOURCE_DIR) + "/scripts/cloud-pg.sh";
  const char* given = std::getenv("BLESSING_CLOUD_PG_URL");
  // A variable that is set but empty counts as unset.
  bool own = !given || !*given;
  if (!own) {
    admin = given;
  } else {
    if (std::system((script + " start " + harness.string()).c_str()) != 0) return 1;
    // Reading with >> stops at white space, so the file's line end does not get into the URL.
    std::ifstream(harness / "url") >> admin;
  }
  if (argc == 3 && std::string(argv[1]) == "--against") {
    Compare(argv[2], admin);
    if (own && std::system((script + " stop " + harness.string()).c_str()) != 0) return 1;
    return 0;
  }
  std::string name = "bench_" + cloud::RandomHex(4);
  cloud::OpenPostgres(admin)->Execute("CREATE DATABASE " + name);
  std::string url = admin.substr(0, admin.rfind('/') + 1) + name;
  std::string record = Record(7);

  cloud::ServerOptions o;
  // Port 0 lets the system pick a free port; server.Port() tells which.
  o.listen = "127.0.0.1:0";
  o.database = url;
  o.assetsDir = BLESSING_ASSETS_DIR;
  o.threads = kConcurrency;
  o.perAddressConnections = 0;
  // A billion a minute is over 16 million a second, so this limit never shapes the figures.
  o.requestsPerMinute = 1000000000;
  o.accountsPerAddressHour = 0;  // every account of the load comes from one address
  WrkResult set, get, base;
  std::vector<double> raws;
  {
    // The block ends this server before the read part starts another on the same database with
    // fewer threads.
    cloud::Server server(o);
    std::string error;
    if (!server.Start(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<std::string> tokens;
    for (int i = 0; i < kConcurrency; ++i) tokens.push_back(NewToken(server.Port()));
    // One wrk thread and connection per token: each writes its own player, as the raw threads do. The
    // machine is shared: the two are measured in turn three times and the medians compared.
    std::vector<WrkResult> sets;
    for (int i = 0; i < 3; ++i) {
      // The raw table lies in the service's own database, so both sides of the comparison use the
      // same server and storage.
      raws.push_back(RawUpsertsPerSecond(url, record));
      sets.push_back(Wrk("http://127.0.0.1:" + std::to_string(server.Port()) + "/v1/functions/setUserData",
                         Script("POST", record, tokens), kConcurrency, kConcurrency, kSeconds));
    }
    set = Median(sets);
  }
  {
    o.threads = kReadThreads;
    cloud::Server server(o);
    MinimalServer baseline(kReadThreads);
    std::string error;
    if (!server.Start(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<std::string> tokens;
    // One token per wrk thread, each with a stored record, so that the reads return real data.
    for (int i = 0; i < kWrkReadThreads; ++i) {
      tokens.push_back(NewToken(server.Port()));
      Curl(server.Port(), "POST", "/v1/functions/setUserData", record, tokens.back());
    }
    std::vector<WrkResult> gets, bases;
    for (int i = 0; i < 3; ++i) {
      bases.push_back(Wrk("http://127.0.0.1:" + std::to_string(baseline.Port()) + "/", Script("GET", "", {}), kConcurrency,
                          kWrkReadThreads, kSeconds));
      gets.push_back(Wrk("http://127.0.0.1:" + std::to_string(server.Port()) + "/v1/functions/getUserData",
                         Script("POST", R"({"content":"haha"})", tokens), kConcurrency, kWrkReadThreads, kSeconds));
    }
    get = Median(gets);
    base = Median(bases);
  }
  std::sort(raws.begin(), raws.end());
  // The middle of three sorted values, so the index depends on the loop above running three times.
  double raw = raws[1];
  std::printf("setUserData on PostgreSQL, %d concurrent writers (keep-alive connections of wrk -t%d, raw libpq"
              " threads; the service with as many serving threads), one player each, 3 x %d s each, medians\n",
              kConcurrency, kConcurrency, kSeconds);
  Print("raw libpq upserts: per second", raw, "");
  Print("setUserData: requests/s", set.rps, "");
  Print("setUserData: p99 latency", set.p99Ms, "ms");
  Ratio("setUserData requests/s / raw libpq upserts", set.rps / raw, 0.6, true);
  // The value passed here is the latency itself in milliseconds, not a quotient.
  Ratio("setUserData p99 latency (ms)", set.p99Ms, 5, false);
  std::printf("\ngetUserData on PostgreSQL, %d keep-alive connections; service and baseline %d serving threads"
              " each; load generator wrk -t%d (more threads than the service) on %u cores; 3 x %d s each, medians\n",
              kConcurrency, kReadThreads, kWrkReadThreads, std::thread::hardware_concurrency(), kSeconds);
  Print("baseline 1 KiB server: requests/s", base.rps, "");
  Print("getUserData: requests/s", get.rps, "");
  Print("getUserData: p99 latency", get.p99Ms, "ms");
  Ratio("getUserData requests/s / baseline", get.rps / base.rps, 0.5, true);
  // Both servers are gone by now. A failed drop must not keep the script from stopping the server
  // it started.
  try {
    cloud::OpenPostgres(admin)->Execute("DROP DATABASE " + name + " WITH (FORCE)");
  } catch (...) {
  }
  // Only a server started here is stopped; one given by the environment keeps running.
  if (own && std::system((script + " stop " + harness.string()).c_str()) != 0) return 1;
  return 0;
}
