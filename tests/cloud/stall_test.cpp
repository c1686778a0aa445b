// A PostgreSQL server that stops answering (SIGSTOP) while clients write: what needs no database is answered
// at once, what needs it gets 503 within its timeouts, and once the server goes on no answered write is lost.
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "CloudTestSupport.h"

namespace cloudtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A PostgreSQL server of this test's own (the shared one serves the other tests meanwhile), which it may stop.
class OwnPostgres {
 public:
  OwnPostgres() : dir_(fs::temp_directory_path() / ("cloud-stall-" + cloud::RandomHex(6))) {
    std::string cmd = std::string(BLESSING_CLOUD_PG_SCRIPT) + " start " + dir_.string() + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return;
    std::ifstream(dir_ / "url") >> url_;
    std::string data;
    std::ifstream(dir_ / "datadir") >> data;
    std::ifstream(fs::path(data) / "data" / "postmaster.pid") >> postmaster_;
  }
  ~OwnPostgres() {
    Signal(SIGCONT);
    std::system((std::string(BLESSING_CLOUD_PG_SCRIPT) + " stop " + dir_.string() + " >/dev/null 2>&1").c_str());
  }
  const std::string& Url() const { return url_; }
  bool Running() const { return postmaster_ > 0 && !url_.empty(); }
  // The server and every process it started.
  void Signal(int sig) const {
    if (postmaster_ <= 0) return;
    kill(postmaster_, sig);
    for (pid_t child : Children()) kill(child, sig);
  }

 private:
  std::vector<pid_t> Children() const {
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), {});
      auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 2));
      std::string state;
      pid_t parent = 0;
      rest >> state >> parent;
      if (parent == postmaster_) out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
  }
  fs::path dir_;
  std::string url_;
  pid_t postmaster_ = 0;
};

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(Stall, AStoppedDatabaseHoldsNoThreadOfTheRoutesWithoutItAndLosesNoAnsweredWrite) {
  if (!OnPostgres()) GTEST_SKIP() << "stops a PostgreSQL server of its own";
  OwnPostgres pg;
  ASSERT_TRUE(pg.Running());
  cloud::ServerOptions o;
  o.listen = "127.0.0.1:0";
  o.database = pg.Url();
  o.assetsDir = BLESSING_ASSETS_DIR;
  o.threads = 4;
  o.requestsPerMinute = 0;
  o.statementTimeout = 1000ms;
  o.poolTimeout = 500ms;
  // Each part of the wait ends by itself: the pool, a new connection, a statement, plus a margin.
  const double boundMs = 500 + 500 + 1000 + 1000;
  cloud::Server server(o);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  Client check(server.Port());

  constexpr std::size_t kWriters = 8;
  std::vector<Player> players;
  for (std::size_t i = 0; i < kWriters; ++i) players.push_back(check.NewPlayer());
  std::atomic<bool> stop{false};
  std::vector<long> acked(kWriters, 0);
  std::vector<int> unanswered(kWriters, 0), refused(kWriters, 0);
  std::vector<double> slowest(kWriters, 0);
  std::vector<std::thread> writers;
  for (std::size_t i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      Client c(server.Port());
      for (long n = 1; !stop; ++n) {
        auto start = Clock::now();
        auto r = c.Post("/v1/functions/setUserData", MakeRecord({{"BlessingCnt", std::to_string(n).c_str()}}).dump(),
                        players[i].token);
        slowest[i] = std::max(slowest[i], MsSince(start));
        if (!r) ++unanswered[i];
        else if (r->status == 200) acked[i] = n;
        else if (r->status == 503 && r->has_header("Retry-After")) ++refused[i];
      }
    });
  }
  std::this_thread::sleep_for(500ms);
  pg.Signal(SIGSTOP);
  std::this_thread::sleep_for(1500ms);  // long enough for every wait to run out once

  double health = 0, picture = 0;
  std::string lastHealth;
  // The probe looks once a second and waits out its own timeout: the stop shows within two seconds of it.
  const auto probing = Clock::now();
  for (int i = 0; i < 10 || (json::parse(lastHealth)["database"] != "unavailable" && MsSince(probing) < 5000); ++i) {
    auto start = Clock::now();
    auto h = check.Get("/healthz");
    health = std::max(health, MsSince(start));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->status, 200);
    lastHealth = h->body;
    start = Clock::now();
    auto p = check.Get(players[0].avatarUrl);
    picture = std::max(picture, MsSince(start));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->status, 200);
    if (i >= 10) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(json::parse(lastHealth)["database"], "unavailable");
  auto start = Clock::now();
  auto read = check.Post("/v1/functions/getUserData", "{}", players[0].token);
  double readMs = MsSince(start);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 503);
  EXPECT_TRUE(read->has_header("Retry-After"));

  pg.Signal(SIGCONT);
  start = Clock::now();
  while (json::parse(check.Get("/healthz")->body)["database"] != "ok" && MsSince(start) < 10000)
    std::this_thread::sleep_for(50ms);
  double recovered = MsSince(start);
  std::this_thread::sleep_for(1000ms);  // writers go on as before
  stop = true;
  for (auto& w : writers) w.join();

  std::printf("stopped database: /healthz at most %.1f ms, a picture at most %.1f ms, a read answered 503 in %.0f ms, "
              "slowest write %.0f ms, healthy again %.0f ms after SIGCONT\n",
              health, picture, readMs, *std::max_element(slowest.begin(), slowest.end()), recovered);
  EXPECT_LT(health, 100);
  EXPECT_LT(picture, 100);
  EXPECT_LT(readMs, boundMs);
  EXPECT_LT(recovered, 5000);
  for (std::size_t i = 0; i < kWriters; ++i) {
    EXPECT_EQ(unanswered[i], 0) << "writer " << i;
    EXPECT_GT(refused[i], 0) << "writer " << i << " never saw the stall";
    EXPECT_LT(slowest[i], boundMs) << "writer " << i;
    EXPECT_GT(acked[i], 0) << "writer " << i;
    json stored = json::parse(check.Record(players[i]), nullptr, false);
    ASSERT_TRUE(stored.contains("data")) << "writer " << i;
    EXPECT_EQ(stored["data"]["BlessingCnt"], std::to_string(acked[i])) << "writer " << i << ": the last answered write";
  }
}

}  // namespace
}  // namespace cloudtest
