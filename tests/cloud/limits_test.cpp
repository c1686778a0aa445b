// The service's guards: requests per account, slow clients, the connection limit.
#include <chrono>
#include <thread>

#include "ChildServer.h"
#include "CloudTestSupport.h"
#include "RawSocket.h"

namespace cloudtest {
namespace {

using namespace std::chrono_literals;

class Limits : public CloudTest {
 protected:
  void SetUp() override {
    // The slow-client test opens 2000 connections from the one loopback address, which a
    // per-address cap would cut short. The option has to be set before the base SetUp runs.
    options.perAddressConnections = 0;
    CloudTest::SetUp();
  }
};

class RateLimit : public CloudTest {
 protected:
  void SetUp() override {
    options.requestsPerMinute = 5;
    CloudTest::SetUp();
  }
};

TEST_F(RateLimit, AnAccountGetsItsRequestsAMinuteThen429) {
  clock.Advance(59s);  // the last second of the minute: the window ends as the clock passes it
  Player p = client->NewPlayer(), other = client->NewPlayer();
  // On PostgreSQL a second process on the same database shares the count.
  std::unique_ptr<SecondServer> second;
  Client* secondClient = nullptr;
  if (OnPostgres()) {
    second = std::make_unique<SecondServer>(options, db);
    secondClient = second->client.get();
  }
  for (int i = 0; i < 5; ++i) {
    Client& c = (secondClient && i % 2) ? *secondClient : *client;
    // Record writes count as every other request does (on PostgreSQL inside the write's transaction).
    bool write = i % 2 == 0;
    EXPECT_EQ(c.Post(write ? "/v1/functions/setUserData" : "/v1/functions/getUserData",
                     write ? MakeRecord().dump() : "{}", p.token)->status, 200) << i;
  }
  auto refused = client->Post("/v1/functions/setUserData", MakeRecord().dump(), p.token);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  int retry = std::atoi(refused->get_header_value("Retry-After").c_str());
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 60);
  if (secondClient) {
    EXPECT_EQ(secondClient->Post("/v1/functions/getUserData", "{}", p.token)->status, 429);
  }
  EXPECT_EQ(client->Record(other), "{}");  // another account keeps its own budget
  EXPECT_EQ(retry, 1);
  clock.Advance(1s);
  EXPECT_EQ(client->Post("/v1/functions/getUserData", "{}", p.token)->status, 200) << "a new minute, a new budget";
  if (secondClient) {
    EXPECT_EQ(secondClient->Post("/v1/functions/getUserData", "{}", p.token)->status, 200);
  }
}

TEST_F(Limits, SlowClientsNeitherStopOthersNorStay) {
  if (OnPostgres()) GTEST_SKIP() << "the transport's guard does not depend on the database";
  RaiseFileLimit();
  constexpr int kSlow = 2000;
  if (FileLimit() < 2 * kSlow + 200) GTEST_SKIP() << "too few file descriptors for the slow clients";
  Player p = client->NewPlayer();
  const std::string request = "POST /v1/functions/getUserData HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    int fd = ConnectLoopback(server->Port());
    ASSERT_GE(fd, 0) << "connection " << i;
    slow.push_back(fd);
  }
  auto start = std::chrono::steady_clock::now();
  int answered = 0;
  for (std::size_t second = 0; second < 13; ++second) {
    for (int fd : slow) send(fd, &request[second], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    auto r = client->Post("/v1/functions/getUserData", "{}", p.token);
    if (r && r->status == 200) ++answered;
    std::this_thread::sleep_until(start + std::chrono::seconds(second + 1));
  }
  EXPECT_EQ(answered, 13);
  int dropped = 0;
  for (int fd : slow) {
    char c;
    ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ++dropped;
    close(fd);
  }
  EXPECT_EQ(dropped, kSlow);
}

// The service runs as a process of its own here: both ends of ten thousand connections would not fit in one
// process's descriptors. Every connection beyond the limit, however many, is answered 503 and closed.
TEST(ConnectionLimit, ConnectionsBeyondTheLimitGet503AndTheServiceStaysUp) {
  if (OnPostgres()) GTEST_SKIP() << "the transport's guard does not depend on the database";
  RaiseFileLimit();
  constexpr int kLimit = 10000, kBeyond = 2000;
  if (FileLimit() < kLimit + kBeyond + 100) GTEST_SKIP() << "too few file descriptors for the limit";
  TestDatabase db;
  ChildServer server;
  ASSERT_TRUE(server.Start({"--data-dir", db.Dir().string(), "--max-per-address", "0", "--threads", "2"}))
      << server.StartLog();
  std::vector<int> idle;
  for (int i = 0; i < kLimit; ++i) {
    int fd = ConnectLoopback(server.Port());
    ASSERT_GE(fd, 0) << "connection " << i;
    idle.push_back(fd);
  }
  std::this_thread::sleep_for(500ms);  // every one of them accepted
  const std::string get = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // All open at once: past the library's own limit there used to be no answer at all.
  std::vector<int> beyond;
  for (int i = 0; i < kBeyond; ++i) {
    beyond.push_back(ConnectLoopback(server.Port()));
    ASSERT_GE(beyond.back(), 0);
  }
  int refused = 0, closed = 0;
  for (int fd : beyond) {
    RawAnswer a = RawExchange(fd, get, 5000);
    if (FirstStatus(a.bytes) == 503 && a.bytes.find("errMsg") != std::string::npos) ++refused;
    if (a.closed) ++closed;
    close(fd);
  }
  EXPECT_EQ(refused, kBeyond);
  EXPECT_EQ(closed, kBeyond);
  for (int i = 0; i < 100; ++i) {
    close(idle.back());
    idle.pop_back();
  }
  std::this_thread::sleep_for(300ms);
  Client client(server.Port());
  auto r = client.Get("/healthz");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  for (int fd : idle) close(fd);
}

}  // namespace
}  // namespace cloudtest
