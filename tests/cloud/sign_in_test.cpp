// The sign-in's cloud function: one claim per account and day whatever the devices, the week kept by the
// service, and the state published as the player's cloud values.
#include "CloudTestSupport.h"

#include <atomic>
#include <thread>

namespace cloudtest {
namespace {

class SignIn : public CloudTest {
 protected:
  json Claim(Client& c, const Player& p, long long day) {
    auto r = c.Post("/v1/functions/claimSignIn", json{{"day", day}}.dump(), p.token);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body;
    return json::parse(r->body, nullptr, false);
  }
  static json State(bool claimed, long long day, int streak) {
    return json{{"claimed", claimed}, {"day", day}, {"streak", streak}};
  }
};

TEST_F(SignIn, EachDayIsClaimedOnceAndTheWeekFollowsTheDays) {
  Player a = client->NewPlayer(), b = client->NewPlayer();
  struct Step {
    long long day;
    bool claimed;
    long long lastDay;
    int streak;
  };
  const Step steps[] = {
      {100, true, 100, 1},  {100, false, 100, 1}, // the same day again
      {101, true, 101, 2},  {99, false, 101, 2},  // an earlier day claims nothing
      {103, true, 103, 1},                        // a day missed: the week starts again
      {104, true, 104, 2},  {105, true, 105, 3},  {106, true, 106, 4}, {107, true, 107, 5},
      {108, true, 108, 6},  {109, true, 109, 7},  {110, true, 110, 1}, // after a full week, day 1
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.day);
    EXPECT_EQ(Claim(*client, a, s.day), State(s.claimed, s.lastDay, s.streak));
  }
  // Another account's week is its own.
  EXPECT_EQ(Claim(*client, b, 100), State(true, 100, 1));
  // The state is the player's cloud values too.
  for (const auto& [key, value] : {std::pair{"signInStreak", "1"}, std::pair{"signInDay", "110"}}) {
    auto r = client->Get(std::string("/v1/friends/ranking?key=") + key, a.token);
    ASSERT_TRUE(r);
    const json rows = json::parse(r->body)["data"];
    ASSERT_EQ(rows.size(), 1u) << r->body;
    EXPECT_EQ(rows[0]["value"], value) << key;
  }
}

TEST_F(SignIn, APeekAnswersTheStateAndClaimsNothing) {
  Player p = client->NewPlayer();
  auto peek = [&](const char* body) {
    auto r = client->Post("/v1/functions/claimSignIn", body, p.token);
    EXPECT_TRUE(r);
    return r ? std::pair{r->status, json::parse(r->body, nullptr, false)} : std::pair{0, json{}};
  };
  EXPECT_EQ(peek(R"({"peek": true})"), std::pair(200, State(false, 0, 0)));
  EXPECT_EQ(Claim(*client, p, 100), State(true, 100, 1));
  EXPECT_EQ(peek(R"({"peek": true, "day": 101})"), std::pair(200, State(false, 100, 1)));
  EXPECT_EQ(Claim(*client, p, 101), State(true, 101, 2));  // the peek of day 101 claimed nothing
  EXPECT_EQ(peek(R"({"peek": "yes"})").first, 400);
  EXPECT_EQ(peek(R"({"peek": false})").first, 400);  // no peek: a claim, and it names no day
}

TEST_F(SignIn, TwoDevicesClaimingOneDayAtOnceClaimItOnce) {
  Player p = client->NewPlayer();
  constexpr int kDevices = 6, kDays = 5;
  std::vector<std::unique_ptr<Client>> devices;
  for (int i = 0; i < kDevices; ++i) devices.push_back(std::make_unique<Client>(server->Port()));
  for (int d = 0; d < kDays; ++d) {
    const long long day = 1000 + d;
    std::atomic<int> ready{0}, claimed{0};
    std::vector<json> answers(kDevices);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kDevices; ++i)
      threads.emplace_back([&, i] {
        ++ready;
        while (ready.load() < kDevices) std::this_thread::yield();
        auto r = devices[i]->Post("/v1/functions/claimSignIn", json{{"day", day}}.dump(), p.token);
        if (!r || r->status != 200) return;
        answers[i] = json::parse(r->body, nullptr, false);
        if (answers[i].value("claimed", false)) ++claimed;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(claimed.load(), 1) << "day " << day;
    for (const json& a : answers) {
      EXPECT_EQ(a.value("day", 0LL), day);
      EXPECT_EQ(a.value("streak", 0), d + 1);
    }
  }
}

TEST_F(SignIn, ADayThatIsNoDayIsRefused) {
  Player p = client->NewPlayer();
  for (const char* body : {R"({})", R"({"day": "100"})", R"({"day": 1.5})", R"({"day": 0})", R"({"day": -3})",
                           R"({"day": 4294967296})"}) {
    auto r = client->Post("/v1/functions/claimSignIn", body, p.token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << body;
  }
  EXPECT_EQ(Claim(*client, p, 100), State(true, 100, 1));
  // Without a token nobody claims anything.
  auto r = client->Post("/v1/functions/claimSignIn", R"({"day": 101})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
}

}  // namespace
}  // namespace cloudtest
