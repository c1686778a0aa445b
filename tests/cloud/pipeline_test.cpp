// The pipelined PostgreSQL connection the serving loops read through, driven here by hand; and many
// readers at once on one serving loop, each answered with its own record.
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <numeric>
#include <thread>

#include "CloudTestSupport.h"
#include "cloud/Storage.h"

namespace cloudtest {
namespace {

using namespace std::chrono_literals;

struct Answer {
  bool given = false;
  std::exception_ptr error;
  cloud::SqlRows rows;
};

// Runs the pipeline as a loop would until done says so, it broke, or the time is up.
template <class Done>
void Drive(cloud::SqlPipeline& p, Done done, std::chrono::milliseconds most = 5000ms) {
  auto end = std::chrono::steady_clock::now() + most;
  while (!done() && !p.Broken() && std::chrono::steady_clock::now() < end) {
    pollfd fd{p.Socket(), static_cast<short>(POLLIN | (p.WantsWrite() ? POLLOUT : 0)), 0};
    poll(&fd, 1, 50);
    p.OnEvents();
    p.Flush();
    p.Expire();
  }
}

cloud::SqlError::Kind KindOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const cloud::SqlError& s) {
    return s.kind();
  }
}

TEST(Pipeline, ManyStatementsInFlightAnswerInOrderAndAFailureStaysInItsGroup) {
  if (!OnPostgres()) GTEST_SKIP() << "PostgreSQL's pipeline";
  TestDatabase db;
  cloud::OpenStorage(db.Url(), 1);  // the tables
  auto p = cloud::OpenPostgresPipeline(db.Url());
  Drive(*p, [&] { return p->Ready(); });
  ASSERT_TRUE(p->Ready());

  // Three groups: counts 1..40 of one account's rate row; then one that fails (a text where a number
  // goes) with one behind it; then one more that runs as if nothing happened.
  std::vector<Answer> answers(43);
  auto into = [&](std::size_t i) { return [&answers, i](std::exception_ptr e, cloud::SqlRows rows) { answers[i] = {true, std::move(e), std::move(rows)}; }; };
  for (std::size_t i = 0; i < 40; ++i) p->Send(cloud::Stmt::RateAdd, {std::int64_t{7}, std::int64_t{60}, std::int64_t{1}}, into(i));
  EXPECT_EQ(p->Pending(), 40u);
  p->Flush();
  p->Send(cloud::Stmt::RecordGet, {std::string("not a number")}, into(40));
  p->Send(cloud::Stmt::RateAdd, {std::int64_t{7}, std::int64_t{60}, std::int64_t{1}}, into(41));
  p->Flush();
  p->Send(cloud::Stmt::RateAdd, {std::int64_t{7}, std::int64_t{60}, std::int64_t{1}}, into(42));
  auto allGiven = [&] { return std::all_of(answers.begin(), answers.end(), [](const Answer& a) { return a.given; }); };
  Drive(*p, allGiven);
  ASSERT_TRUE(allGiven());
  for (std::size_t i = 0; i < 40; ++i) {
    ASSERT_FALSE(answers[i].error) << i;
    EXPECT_EQ(answers[i].rows.at(0).at(0), std::to_string(i + 1)) << i;
  }
  ASSERT_TRUE(answers[40].error);
  EXPECT_EQ(KindOf(answers[40].error), cloud::SqlError::Kind::Other);
  ASSERT_TRUE(answers[41].error);
  EXPECT_EQ(KindOf(answers[41].error), cloud::SqlError::Kind::Retry);
  ASSERT_FALSE(answers[42].error);
  EXPECT_EQ(answers[42].rows.at(0).at(0), "41");
  EXPECT_EQ(p->Pending(), 0u);
  EXPECT_TRUE(p->Ready());
}

TEST(Pipeline, AServerThatNeverAnswersFailsTheConnectionWithinItsWait) {
  if (!OnPostgres()) GTEST_SKIP() << "PostgreSQL's pipeline";
  // A listening socket that accepts in the kernel and never says a word.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string url = "postgresql://u@127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/d?sslmode=disable";
  auto p = cloud::OpenPostgresPipeline(url, cloud::DatabaseTimeouts{1000ms, 300ms});
  auto start = std::chrono::steady_clock::now();
  Drive(*p, [] { return false; }, 2000ms);
  EXPECT_TRUE(p->Broken());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  // What is sent to a pipeline that is not connected fails at once.
  Answer a;
  p->Send(cloud::Stmt::RecordGet, {std::int64_t{1}}, [&](std::exception_ptr e, const cloud::SqlRows&) { a = {true, std::move(e), {}}; });
  ASSERT_TRUE(a.given);
  EXPECT_EQ(KindOf(a.error), cloud::SqlError::Kind::Broken);
  close(listener);
}

using OneLoop = CloudTest;

// Many requests in flight on one loop at once: each connection gets its own player's record.
TEST_F(OneLoop, ReadersAtOnceEachGetTheirOwnRecord) {
  options.threads = 1;
  options.requestsPerMinute = 100000;
  options.accountsPerAddressHour = 0;
  TearDown();
  StartServer();
  constexpr int kReaders = 24, kReads = 40;
  std::vector<Player> players;
  for (int i = 0; i < kReaders; ++i) {
    players.push_back(client->NewPlayer());
    auto r = client->Post("/v1/functions/setUserData", MakeRecord({{"BlessingCnt", std::to_string(i).c_str()}}).dump(),
                          players.back().token);
    ASSERT_EQ(r->status, 200);
  }
  std::vector<int> wrong(kReaders, 0);
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&, i] {
      Client c(server->Port());
      for (int n = 0; n < kReads; ++n) {
        auto r = c.Post("/v1/functions/getUserData", "{}", players[static_cast<std::size_t>(i)].token);
        if (!r || r->status != 200 || json::parse(r->body)["data"]["BlessingCnt"] != std::to_string(i)) ++wrong[static_cast<std::size_t>(i)];
      }
    });
  }
  for (auto& t : readers) t.join();
  EXPECT_EQ(std::accumulate(wrong.begin(), wrong.end(), 0), 0);
  // An unknown token is refused on the same path.
  EXPECT_EQ(client->Post("/v1/functions/getUserData", "{}", std::string(64, 'a'))->status, 401);
}

}  // namespace
}  // namespace cloudtest
