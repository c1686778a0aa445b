// The service's guards: requests per account, slow clients, the connection limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ChildServer.h"
#include "CloudTestSupport.h"

namespace cloudtest {
namespace {

using namespace std::chrono_literals;

int Connect(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The status of the answer to one raw request, 0 when none comes.
int StatusOf(int fd, const std::string& request) {
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 0;
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[256];
  ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
  if (n < 12) return 0;
  return std::atoi(std::string(buf + 9, 3).c_str());
}

// Waits until no minute boundary falls within the next few seconds, so a test's requests share a window.
void AwayFromMinuteBoundary() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() % 60;
  if (s > 54) std::this_thread::sleep_for(std::chrono::seconds(61 - s));
}

class Limits : public CloudTest {
 protected:
  void SetUp() override {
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
  AwayFromMinuteBoundary();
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
    int fd = Connect(server->Port());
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
// process's descriptors.
TEST(ConnectionLimit, ConnectionsBeyondTheLimitGet503AndTheServiceStaysUp) {
  if (OnPostgres()) GTEST_SKIP() << "the transport's guard does not depend on the database";
  RaiseFileLimit();
  constexpr int kLimit = 10000, kBeyond = 20;
  if (FileLimit() < kLimit + kBeyond + 100) GTEST_SKIP() << "too few file descriptors for the limit";
  TestDatabase db;
  ChildServer server;
  ASSERT_TRUE(server.Start({"--data-dir", db.Dir().string(), "--max-per-address", "0", "--threads", "2"}))
      << server.StartLog();
  std::vector<int> idle;
  for (int i = 0; i < kLimit; ++i) {
    int fd = Connect(server.Port());
    ASSERT_GE(fd, 0) << "connection " << i;
    idle.push_back(fd);
  }
  std::this_thread::sleep_for(500ms);  // every one of them accepted
  const std::string get = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  int refused = 0;
  for (int i = 0; i < kBeyond; ++i) {
    int fd = Connect(server.Port());
    ASSERT_GE(fd, 0);
    if (StatusOf(fd, get) == 503) ++refused;
    close(fd);
  }
  EXPECT_EQ(refused, kBeyond);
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
