// One service of several instances on one PostgreSQL behind haproxy, as scripts/scale-out.sh starts it: the
// environment names the front, the instances (addresses and pids) and how to restart the database. Each
// scenario runs on a stack of its own (see CMakeLists.txt), so none depends on another's data.
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <thread>

#include "../CloudTestSupport.h"

namespace cloudtest {
namespace {

using Clock = std::chrono::steady_clock;

struct Stack {
  std::uint16_t front = 0;
  std::vector<std::uint16_t> instances;
  std::vector<pid_t> pids;
  std::string restartDatabase;
};

std::uint16_t PortOf(const std::string& address) {
  return static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
}

Stack TheStack() {
  const char *front = std::getenv("SCALE_FRONT"), *instances = std::getenv("SCALE_INSTANCES"),
             *pids = std::getenv("SCALE_PIDS"), *restart = std::getenv("SCALE_PG_RESTART");
  if (!front || !instances || !pids || !restart) throw std::runtime_error("run me through scripts/scale-out.sh");
  Stack s;
  s.front = PortOf(front);
  std::istringstream in(instances), ids(pids);
  for (std::string a; in >> a;)
    s.instances.push_back(PortOf(a));
  for (pid_t p; ids >> p;)
    s.pids.push_back(p);
  s.restartDatabase = restart;
  if (s.instances.size() < 2 || s.pids.size() != s.instances.size()) throw std::runtime_error("two instances needed");
  return s;
}

// A client that keeps its connection, as the game's does.
std::unique_ptr<Client> KeepAlive(std::uint16_t port) {
  auto c = std::make_unique<Client>(port);
  c->Raw().set_keep_alive(true);
  c->Raw().set_tcp_nodelay(true);
  return c;
}

json Data(Client& c, const Player& p) {
  json j = json::parse(c.Record(p), nullptr, false);
  return j.is_object() && j.contains("data") ? j["data"] : json();
}

int Status(const httplib::Result& r) { return r ? r->status : 0; }

// Each player's record carries its own writer's counter in BlessingCnt.
long CounterOf(const json& data) {
  return data.is_object() && data.contains("BlessingCnt") ? std::stol(data["BlessingCnt"].get<std::string>()) : -1;
}

int SetRecord(Client& c, const Player& p, const json& record) {
  return Status(c.Post("/v1/functions/setUserData", record.dump(), p.token));
}

class ScaleOut : public testing::Test {
protected:
  Stack stack = TheStack();
};

TEST_F(ScaleOut, WhatOneInstanceWritesTheOtherReads) {
  Client a(stack.instances[0]), b(stack.instances[1]);
  Player p = a.NewPlayer();
  json first = MakeRecord({{"Level", "3"}, {"BlessingCnt", "120"}, {"UserArea", "17"}});
  ASSERT_EQ(SetRecord(a, p, first), 200);
  EXPECT_EQ(Data(b, p), first);
  json second = MakeRecord({{"Level", "4"}, {"BlessingCnt", "260"}, {"RedBagWish", "2"}});
  ASSERT_EQ(SetRecord(b, p, second), 200);
  EXPECT_EQ(Data(a, p), second);
  // An account made by one instance is known to the other (its token), and to the front.
  Client front(stack.front);
  EXPECT_EQ(Data(front, p), second);
}

// A player's score: the wishes owed plus the wishes written. It is stored both as the record's members and as
// the published "score" value, so that the sums hold whichever of them the ranking adds up.
struct Score {
  int owed, written;
  int Total() const { return owed + written; }
};

json ScoredRecord(Score s) {
  std::string wishes;
  for (int i = 0; i < s.written; ++i)
    wishes += (i ? "|" : "") + std::string("愿望：平安") + std::to_string(i);
  std::string owed = std::to_string(s.owed);
  return MakeRecord({{"RedBagWish", owed.c_str()}, {"BlessingContents", wishes.c_str()}});
}

std::map<std::string, std::int64_t> Ranking(Client& c, const Player& asker) {
  std::map<std::string, std::int64_t> sums;
  auto r = c.Post("/v1/functions/getRank", "{}", asker.token);
  json j = json::parse(r ? r->body : "", nullptr, false);
  for (const auto& row : j.value("data", json::array()))
    sums[row["area"]] = row["score"].get<std::int64_t>();
  return sums;
}

TEST_F(ScaleOut, ProvinceSumsStayExactUnderChangesThroughBoth) {
  constexpr int kPlayers = 12, kRounds = 10;
  const char* provinces[] = {"广东", "四川", "浙江"};
  std::vector<int> finalScore(kPlayers, 0);
  std::atomic<int> failures{0};
  std::vector<std::thread> players;
  for (int i = 0; i < kPlayers; ++i) {
    players.emplace_back([&, i] {
      try {
        std::vector<std::unique_ptr<Client>> via;
        for (auto port : stack.instances)
          via.push_back(KeepAlive(port));
        auto at = [&](int k) -> Client& { return *via[static_cast<std::size_t>(k) % via.size()]; };
        Player p = at(i).NewPlayer();
        std::string area = std::string(R"({"content":")") + provinces[i % 3] + "\"}";
        if (Status(at(i + 1).Post("/v1/functions/setRankData", area, p.token)) != 200) ++failures;
        for (int round = 0; round < kRounds; ++round) {
          Score s{(i * 7 + round * 3) % 5, 1 + (i + round) % 4};
          Client& one = at(i + round);
          Client& other = at(i + round + 1);
          if (SetRecord(one, p, ScoredRecord(s)) != 200) ++failures;
          std::string value = std::to_string(s.Total());
          auto r =
              other.Put("/v1/cloud-values", R"({"KVDataList":[{"key":"score","value":")" + value + "\"}]}", p.token);
          if (Status(r) == 0 || Status(r) >= 500) ++failures;
          finalScore[static_cast<std::size_t>(i)] = s.Total();
        }
      } catch (const std::exception&) { // an account not made
        ++failures;
      }
    });
  }
  for (auto& t : players)
    t.join();
  ASSERT_EQ(failures, 0);
  std::map<std::string, std::int64_t> expected;
  for (int i = 0; i < kPlayers; ++i)
    expected[provinces[i % 3]] += finalScore[static_cast<std::size_t>(i)];
  for (auto port : stack.instances) {
    Client c(port);
    auto sums = Ranking(c, c.NewPlayer());
    for (const auto& [area, sum] : expected)
      EXPECT_EQ(sums[area], sum) << area << " through port " << port;
  }
}

TEST_F(ScaleOut, OneRateLimitCountsTheRequestsOfBothInstances) {
  constexpr int kLimit = 40; // the stack's --rate-limit
  Client a(stack.instances[0]), b(stack.instances[1]);
  Player p = a.NewPlayer();
  // The counts are kept per wall-clock minute: start early enough in one for all requests to fall in it.
  std::time_t now = std::time(nullptr);
  if (now % 60 > 50) std::this_thread::sleep_for(std::chrono::seconds(61 - now % 60));
  std::time_t window = std::time(nullptr) / 60;
  // Writes and reads, each through both instances: the two ways a request is counted.
  json record = MakeRecord({{"Level", "2"}});
  auto call = [&](int i) {
    Client& c = (i % 2) ? b : a;
    return i % 4 < 2 ? SetRecord(c, p, record)
                     : Status(c.Post("/v1/functions/getUserData", R"({"content":"haha"})", p.token));
  };
  for (int i = 0; i < kLimit; ++i)
    ASSERT_EQ(call(i), 200) << "request " << i + 1;
  for (int i = kLimit; i < kLimit + 4; ++i)
    EXPECT_EQ(call(i), 429) << "request " << i + 1;
  auto r = b.Post("/v1/functions/getUserData", R"({"content":"haha"})", p.token);
  ASSERT_EQ(Status(r), 429);
  EXPECT_TRUE(r->has_header("Retry-After"));
  ASSERT_EQ(std::time(nullptr) / 60, window) << "the minute turned during the test";
}

TEST_F(ScaleOut, NoAnsweredWriteIsLostWhenAnInstanceIsKilledUnderLoad) {
  constexpr std::size_t kWriters = 8;
  constexpr long kMaxWrites = 50000; // per writer, a bound beside the clock
  Client front(stack.front);
  std::vector<Player> players;
  for (std::size_t i = 0; i < kWriters; ++i)
    players.push_back(front.NewPlayer());
  std::vector<long> sent(kWriters, 0), acked(kWriters, 0), ackedAfterKill(kWriters, 0), lostAtKill(kWriters, 0);
  std::vector<long> ok(kWriters, 0);
  std::vector<char> unreadable(kWriters, false);
  std::atomic<bool> killed{false}, stop{false};
  std::vector<std::thread> writers;
  for (std::size_t i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      auto c = KeepAlive(stack.front);
      c->Raw().set_read_timeout(5);
      bool checked = false;
      while (!stop && sent[i] < kMaxWrites) {
        if (killed && !checked) {
          // Everything answered before the kill, by either instance, is there at once.
          json data = Data(*c, players[i]);
          for (int tries = 0; tries < 40 && data.is_null(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            data = Data(*c, players[i]);
          }
          if (data.is_null())
            unreadable[i] = true;
          else if (CounterOf(data) < acked[i])
            lostAtKill[i] = acked[i] - CounterOf(data);
          checked = true;
        }
        long next = ++sent[i];
        std::string n = std::to_string(next);
        if (SetRecord(*c, players[i], MakeRecord({{"BlessingCnt", n.c_str()}})) == 200) {
          acked[i] = next;
          ++ok[i];
          if (checked) ++ackedAfterKill[i];
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The instance must still be there to be killed: one that died under the load by itself is a fault.
  int killError = kill(stack.pids[0], SIGKILL) == 0 ? 0 : errno;
  killed = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  stop = true;
  for (auto& w : writers)
    w.join();
  ASSERT_EQ(killError, 0) << "SIGKILL to instance 1: " << std::strerror(killError);

  long answered = 0, after = 0, all = 0;
  for (std::size_t i = 0; i < kWriters; ++i) {
    answered += ok[i];
    after += ackedAfterKill[i];
    all += sent[i];
  }
  std::printf("%ld writes, %ld answered 200 (%ld after the kill), %ld not\n", all, answered, after, all - answered);
  Client survivor(stack.instances[1]);
  for (std::size_t i = 0; i < kWriters; ++i) {
    EXPECT_FALSE(unreadable[i]) << "writer " << i << ": the record could not be read through the front after the kill";
    EXPECT_EQ(lostAtKill[i], 0) << "writer " << i << ": writes answered before the kill are missing";
    long stored = CounterOf(Data(survivor, players[i]));
    EXPECT_GE(stored, acked[i]) << "writer " << i << ": an answered write is lost";
    EXPECT_LE(stored, sent[i]) << "writer " << i;
    EXPECT_GT(ackedAfterKill[i], 0) << "writer " << i << ": the front did not go on with the other instance";
  }
}

TEST_F(ScaleOut, BothInstancesServeAgainAfterPostgresRestarts) {
  constexpr std::size_t kWriters = 4;
  std::vector<Player> players;
  {
    Client a(stack.instances[0]);
    for (std::size_t i = 0; i < kWriters; ++i)
      players.push_back(a.NewPlayer());
  }
  std::vector<long> sent(kWriters, 0);
  std::vector<std::atomic<long>> acked(kWriters); // read while the writers run
  std::atomic<int> unexpected{0}, refused{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (std::size_t i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      auto c = KeepAlive(stack.instances[i % stack.instances.size()]);
      c->Raw().set_read_timeout(10);
      while (!stop && sent[i] < 50000) {
        long next = ++sent[i];
        std::string n = std::to_string(next);
        int status = SetRecord(*c, players[i], MakeRecord({{"BlessingCnt", n.c_str()}}));
        if (status == 200) {
          acked[i] = next;
          continue;
        }
        // While the database is away a write is refused as unavailable (503), never answered otherwise.
        ++refused;
        if (status != 503) ++unexpected;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  std::vector<long> ackedBefore;
  for (const auto& a : acked)
    ackedBefore.push_back(a);
  int restarted = std::system(stack.restartDatabase.c_str());
  // Each instance serves again within a bounded time: a write, then a read of it, through each.
  auto deadline = Clock::now() + std::chrono::seconds(20);
  std::vector<bool> back(stack.instances.size(), false);
  for (std::size_t k = 0; k < stack.instances.size(); ++k) {
    Client c(stack.instances[k]);
    Player probe;
    while (Clock::now() < deadline) {
      try {
        probe = c.NewPlayer();
        break;
      } catch (const std::runtime_error&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    json record = MakeRecord({{"Level", std::to_string(k + 5).c_str()}});
    while (!back[k] && Clock::now() < deadline) {
      back[k] = !probe.token.empty() && SetRecord(c, probe, record) == 200 && Data(c, probe) == record;
      if (!back[k]) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(back[k]) << "instance " << k << " does not serve after the restart";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;
  for (auto& w : writers)
    w.join();
  ASSERT_EQ(restarted, 0) << stack.restartDatabase;
  long all = 0;
  for (long n : sent)
    all += n;
  std::printf("%ld writes, %d refused while the database restarted\n", all, refused.load());
  EXPECT_EQ(unexpected, 0);
  Client check(stack.instances[1]);
  for (std::size_t i = 0; i < kWriters; ++i) {
    long stored = CounterOf(Data(check, players[i]));
    EXPECT_GE(stored, acked[i].load()) << "writer " << i << ": an answered write is lost";
    EXPECT_GT(acked[i].load(), ackedBefore[i]) << "writer " << i << ": no write answered after the restart";
  }
}

} // namespace
} // namespace cloudtest
