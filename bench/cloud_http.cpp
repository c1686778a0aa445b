// The cloud service under wrk on loopback, each figure against a baseline of the same run:
// getUserData against a minimal libmicrohttpd server answering 1 KiB, setUserData on SQLite against raw
// SQLite upserts of the same record from one thread, and resident memory with 10,000 idle keep-alive
// connections. Bounded: a few seconds per wrk run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>

#include "CloudBench.h"
#include "cloud/CloudServer.h"

using namespace cloudbench;

namespace {

// The service and the baseline serve on kServerThreads; wrk gets more threads than that, so that the load
// generator is not what limits either.
constexpr unsigned kServerThreads = 4, kWrkThreads = 12;
// kSeconds bounds each wrk run and also the raw SQLite loop, so both sides of that ratio are
// measured over the same time. wrk needs at least as many connections as threads.
constexpr int kConnections = 64, kSeconds = 5;

// Runs one prepared upsert over and over without an explicit transaction, so each step commits on
// its own, and divides the count by the time taken. The file should be new; main passes a
// different name for each round.
double RawSqliteUpsertsPerSecond(const fs::path& file, const std::string& record) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE records (account_id BIGINT PRIMARY KEY, version BIGINT NOT NULL, data TEXT NOT NULL,"
               " updated_at BIGINT NOT NULL)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO records (account_id, version, data, updated_at) VALUES (?1, 1, ?2, ?3)"
                     " ON CONFLICT (account_id) DO UPDATE SET version = records.version + 1, data = excluded.data,"
                     " updated_at = excluded.updated_at",
                     -1, &s, nullptr);
  auto start = std::chrono::steady_clock::now();
  long n = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(kSeconds)) {
    // Four rows take turns: n = 0 to 3 insert accounts 0 to 3, and from n = 4 on the conflict
    // clause updates them.
    sqlite3_bind_int64(s, 1, n % 4);
    // SQLITE_STATIC makes no copy, so record must stay unchanged while the statement uses it.
    sqlite3_bind_text(s, 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 3, n);
    if (sqlite3_step(s) != SQLITE_DONE) break;
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(s);
    ++n;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The statement goes first, since sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return static_cast<double>(n) / secs;
}

// A line such as "VmRSS:   20480 kB" loses its six-character label, then stol skips the blanks and
// stops at the unit, giving 20480. Returns -1 when the file or that line is absent.
long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The program as its own process with 10,000 keep-alive connections that each made one request.
void IdleConnectionsMemory(const fs::path& dir) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  // The soft limit is raised to the hard one before the fork, so the service inherits it too: both
  // processes need a descriptor for each connection.
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  constexpr int kIdle = 10000;
  if (lim.rlim_cur < kIdle + 100) {
    std::printf("idle connections: skipped, only %ld descriptors\n", static_cast<long>(lim.rlim_cur));
    return;
  }
  // The port lies in 20000 to 29999: process 123456 gives 20000 + 3456 = 23456.
  int port = 20000 + getpid() % 10000;
  pid_t pid = fork();
  if (pid == 0) {
    std::string listen = "127.0.0.1:" + std::to_string(port), data = dir.string();
    execl(BLESSING_CLOUD_PROGRAM, BLESSING_CLOUD_PROGRAM, "--listen", listen.c_str(), "--data-dir", data.c_str(),
          "--assets", BLESSING_ASSETS_DIR, "--max-per-address", "0", "--threads", "4", "--log-level", "warning",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The service has to be up and settled by now, as the next line takes its memory without
  // connections.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  long before = RssKb(pid);
  std::vector<int> fds;
  const std::string req = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (int i = 0; i < kIdle; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The first refused connection ends the loop; the count printed later tells how many were
    // held.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      break;
    }
    send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[512];
    // Blocks until the service answers or closes, so the connections are made one after another
    // and their requests do not pile up.
    recv(fd, buf, sizeof buf, 0);
    fds.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long after = RssKb(pid);
  std::printf("idle keep-alive connections held                           %12zu\n", fds.size());
  Print("resident memory of the service before them", static_cast<double>(before) / 1024, "MB");
  Print("resident memory with them", static_cast<double>(after) / 1024, "MB");
  // The last argument makes 200 an upper bound; VmRSS is in kB, so dividing by 1024 gives MB.
  Ratio("resident memory with 10,000 idle connections (MB)", static_cast<double>(after) / 1024, 200, false);
  for (int fd : fds) close(fd);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// This build's program and another one (an earlier build), the same load on each in turn, three times.
int Compare(const std::string& before, const fs::path& dir) {
  std::string record = Record(7);
  // Both services run throughout, each in its own subdirectory, but only one is under load at a
  // time. They are stopped when this function returns, before main removes dir.
  ChildService old(before, dir / "before", kServerThreads), now(BLESSING_CLOUD_PROGRAM, dir / "after", kServerThreads);
  struct Side {
    ChildService* service;
    std::vector<std::string> tokens;
    std::vector<WrkResult> gets, sets;
  } sides[2] = {{&old, {}, {}, {}}, {&now, {}, {}, {}}};
  for (Side& side : sides) {
    // One account per wrk thread, with a record stored first so that getUserData has something to
    // return.
    for (unsigned i = 0; i < kWrkThreads; ++i) {
      side.tokens.push_back(NewToken(side.service->Port()));
      Curl(side.service->Port(), "POST", "/v1/functions/setUserData", record, side.tokens.back());
    }
  }
  auto url = [](const Side& side, const char* function) {
    return "http://127.0.0.1:" + std::to_string(side.service->Port()) + "/v1/functions/" + function;
  };
  // Taking turns within a round lets a slow spell of the machine fall on both programs. Three
  // rounds of four runs at 5 s make about 60 s.
  for (int round = 0; round < 3; ++round) {
    for (Side& side : sides)
      side.gets.push_back(Wrk(url(side, "getUserData"), Script("POST", R"({"content":"haha"})", side.tokens),
                              kConnections, kWrkThreads, kSeconds));
    for (Side& side : sides)
      side.sets.push_back(Wrk(url(side, "setUserData"), Script("POST", record, side.tokens), kConnections,
                              kWrkThreads, kSeconds));
  }
  WrkResult get[2] = {Median(sides[0].gets), Median(sides[1].gets)};
  WrkResult set[2] = {Median(sides[0].sets), Median(sides[1].sets)};
  std::printf("before: %s\nafter:  %s\nSQLite, %u serving threads each, wrk -t%u -c%d, each in turn, 3 x %d s, medians\n",
              before.c_str(), BLESSING_CLOUD_PROGRAM, kServerThreads, kWrkThreads, kConnections, kSeconds);
  std::printf("%-34s %12s %12s %8s\n", "", "before", "after", "ratio");
  // The ratio is after / before: going from 40000 to 50000 requests/s gives 1.25, a gain, while
  // for p99 a value below 1 is the gain.
  auto row = [](const char* what, double b, double a) { std::printf("%-34s %12.2f %12.2f %8.2f\n", what, b, a, a / b); };
  row("getUserData requests/s", get[0].rps, get[1].rps);
  row("getUserData p99 (ms)", get[0].p99Ms, get[1].p99Ms);
  row("setUserData requests/s", set[0].rps, set[1].rps);
  row("setUserData p99 (ms)", set[0].p99Ms, set[1].p99Ms);
  return 0;
}

}  // namespace

// With --against PROGRAM: that program (an earlier build) and this build's, side by side.
int main(int argc, char** argv) {
  // A write to a closed connection then returns an error instead of ending the program, which
  // matters as the service under test runs in this process; programs started from here inherit the
  // setting.
  signal(SIGPIPE, SIG_IGN);
  if (argc == 3 && std::string(argv[1]) == "--against") {
    fs::path dir = fs::temp_directory_path() / ("cloud-bench-" + std::to_string(getpid()));
    int rc = Compare(argv[2], dir);
    fs::remove_all(dir);
    return rc;
  }
  fs::path dir = fs::temp_directory_path() / ("cloud-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string record = Record(7);
  {
    MinimalServer baseline(kServerThreads);
    std::string baseUrl = "http://127.0.0.1:" + std::to_string(baseline.Port()) + "/";
    cloud::ServerOptions o;
    o.listen = "127.0.0.1:0";
    o.dataDir = dir.string();
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.threads = kServerThreads;
    o.perAddressConnections = 0;
    o.requestsPerMinute = 1000000000;  // counted as always, never reached by the load
    o.accountsPerAddressHour = 0;  // every account of the load comes from one address
    cloud::Server server(o);
    std::string error;
    if (!server.Start(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<std::string> tokens;
    for (unsigned i = 0; i < kWrkThreads; ++i) {
      tokens.push_back(NewToken(server.Port()));
      Curl(server.Port(), "POST", "/v1/functions/setUserData", record, tokens.back());
    }
    std::string base_url = "http://127.0.0.1:" + std::to_string(server.Port());
    // The machine is shared: the two are measured in turn, three times, and the medians compared.
    std::vector<WrkResult> bases, gets;
    for (int i = 0; i < 3; ++i) {
      // The baseline reads no token, so the list is empty and the script sends no Authorization
      // header.
      bases.push_back(Wrk(baseUrl, Script("GET", "", {}), kConnections, kWrkThreads, kSeconds));
      gets.push_back(Wrk(base_url + "/v1/functions/getUserData", Script("POST", R"({"content":"haha"})", tokens),
                         kConnections, kWrkThreads, kSeconds));
    }
    WrkResult base = Median(bases), get = Median(gets);
    std::printf("getUserData, %d keep-alive connections; service and baseline %u serving threads each; load generator"
                " wrk -t%u -c%d (more threads than the service) on %u cores; 3 x %d s each, medians\n",
                kConnections, kServerThreads, kWrkThreads, kConnections, std::thread::hardware_concurrency(), kSeconds);
    Print("baseline 1 KiB server: requests/s", base.rps, "");
    Print("baseline 1 KiB server: p99 latency", base.p99Ms, "ms");
    Print("getUserData: requests/s", get.rps, "");
    Print("getUserData: p99 latency", get.p99Ms, "ms");
    Ratio("getUserData requests/s / baseline", get.rps / base.rps, 0.6, true);
    Ratio("getUserData p99 / baseline p99", get.p99Ms / base.p99Ms, 2, false);

    // In turn three times as well, the medians compared.
    std::vector<double> raws;
    std::vector<WrkResult> sets;
    for (int i = 0; i < 3; ++i) {
      raws.push_back(RawSqliteUpsertsPerSecond(dir / ("raw" + std::to_string(i) + ".db"), record));
      sets.push_back(Wrk(base_url + "/v1/functions/setUserData", Script("POST", record, tokens), kConnections,
                         kWrkThreads, kSeconds));
    }
    std::sort(raws.begin(), raws.end());
    // Index 1 is the middle of exactly three sorted values, so it goes with the loop count above.
    double raw = raws[1];
    WrkResult set = Median(sets);
    std::printf("\nsetUserData on SQLite (WAL, synchronous NORMAL), %d connections, wrk -t%u, one player per wrk"
                " thread, 3 x %d s each, medians\n", kConnections, kWrkThreads, kSeconds);
    Print("raw SQLite upserts from one thread: per second", raw, "");
    Print("setUserData: requests/s", set.rps, "");
    Print("setUserData: p99 latency", set.p99Ms, "ms");
    Ratio("setUserData requests/s / raw upserts", set.rps / raw, 0.6, true);
    // This bound is absolute, 5 ms, not relative to the raw run, which yields no latency.
    Ratio("setUserData p99 latency (ms)", set.p99Ms, 5, false);
  }
  std::printf("\n");
  // The block above has ended, so the server and the baseline are destroyed before the child opens
  // the same data directory. The child is stopped and reaped before dir is removed.
  IdleConnectionsMemory(dir);
  fs::remove_all(dir);
  return 0;
}
