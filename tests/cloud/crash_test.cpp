// The service killed with SIGKILL in the middle of a write load: after every restart the database opens and
// every write it answered 200 is there. BLESSING_CLOUD_CRASH_ROUNDS sets the number of kills (default 5; the
// full run is 100).
#include <atomic>
#include <random>
#include <thread>

#include "ChildServer.h"
#include "CloudTestSupport.h"

namespace cloudtest {
namespace {

int Rounds() {
  const char* r = std::getenv("BLESSING_CLOUD_CRASH_ROUNDS");
  return r ? std::max(1, std::atoi(r)) : 5;
}

TEST(CrashSafety, EveryAnsweredWriteSurvivesSigkill) {
  constexpr size_t kWriters = 4;
  TestDatabase db;
  const std::vector<std::string> args = {"--database", db.Url(), "--rate-limit", "0", "--threads", "4"};
  std::vector<Player> players;
  std::vector<long> sent(kWriters, 0), acked(kWriters, 0);
  std::mt19937 rng(12345);
  const int rounds = Rounds();
  for (int round = 0; round <= rounds; ++round) {
    ChildServer server;
    ASSERT_TRUE(server.Start(args)) << "round " << round << ": the service did not start again\n" << server.StartLog();
    Client check(server.Port());
    if (players.empty())
      for (size_t i = 0; i < kWriters; ++i)
        players.push_back(check.NewPlayer());
    for (size_t i = 0; i < kWriters && round > 0; ++i) {
      json stored = json::parse(check.Record(players[i]), nullptr, false);
      ASSERT_TRUE(stored.contains("data")) << "round " << round << " writer " << i;
      long cnt = std::stol(stored["data"]["BlessingCnt"].get<std::string>());
      EXPECT_GE(cnt, acked[i]) << "round " << round << " writer " << i << ": an answered write is lost";
      EXPECT_LE(cnt, sent[i]) << "round " << round << " writer " << i;
      acked[i] = sent[i] = cnt;  // the next round goes on from what is stored
    }
    if (round == rounds) break;
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (size_t i = 0; i < kWriters; ++i) {
      writers.emplace_back([&, i] {
        Client c(server.Port());
        c.Raw().set_connection_timeout(1);
        c.Raw().set_read_timeout(3);
        while (!stop) {
          long next = sent[i] + 1;
          sent[i] = next;
          std::string n = std::to_string(next);
          auto r = c.Post("/v1/functions/setUserData", MakeRecord({{"BlessingCnt", n.c_str()}}).dump(), players[i].token);
          if (!r) break;  // the service is gone
          if (r->status == 200) acked[i] = next;
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 300)(rng)));
    server.Kill(SIGKILL);
    stop = true;
    for (auto& w : writers) w.join();
  }
  long total = 0;
  for (long a : acked) total += a;
  EXPECT_GT(total, rounds) << "the load wrote almost nothing";
}

}  // namespace
}  // namespace cloudtest
