// The bounds on what one client can make: accounts per address, friends per player, friend requests per
// player, requests per account across processes; and no stored text with a NUL in it.
#include "CloudTestSupport.h"

namespace cloudtest {
namespace {

// Each test runs against a server whose limits are small enough to reach in a few requests. SetUp
// puts them into the options before the base class starts the server, because StartServer works
// from a copy and later changes do not reach a running server. A test that needs other limits
// changes the options, then calls TearDown and StartServer, which reopens the same database. No
// test here moves the clock, so no hour or minute runs out between requests.
class Abuse : public CloudTest {
 protected:
  void SetUp() override {
    options.accountsPerAddressHour = 3;
    options.friendsPerPlayer = 2;
    options.friendRequestsPerHour = 4;
    CloudTest::SetUp();
  }
  int Befriend(const Player& from, const std::string& code) {
    return client->Post("/v1/friends", json{{"inviteCode", code}}.dump(), from.token)->status;
  }
};

TEST_F(Abuse, OneAddressMakesItsAccountsAnHourThen429) {
  // NewPlayer throws on any status but 200, so this loop also proves that the first three accounts
  // are let through.
  for (int i = 0; i < 3; ++i) client->NewPlayer();
  auto refused = client->Post("/v1/accounts", "");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  int retry = std::atoi(refused->get_header_value("Retry-After").c_str());
  // A missing header reads as an empty string, which atoi turns into 0, so the lower bound also
  // catches its absence.
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 3600);
  EXPECT_TRUE(json::parse(refused->body).contains("errMsg"));
  if (OnPostgres()) {
    SecondServer second(options, db);
    EXPECT_EQ(second.client->Post("/v1/accounts", "")->status, 429);
  }
}

TEST_F(Abuse, AFullPlayerTakesNoFriendOnEitherSide) {
  // Four players are needed where the fixture allows three accounts; 0 lifts the limit.
  options.accountsPerAddressHour = 0;
  options.friendRequestsPerHour = 0;
  TearDown();
  StartServer();
  Player star = client->NewPlayer(), a = client->NewPlayer(), b = client->NewPlayer(), c = client->NewPlayer();
  EXPECT_EQ(Befriend(a, star.inviteCode), 204);
  EXPECT_EQ(Befriend(star, b.inviteCode), 204);
  // star now has a and b, its full two, while c has none, so only star's side can cause this
  // refusal.
  EXPECT_EQ(Befriend(c, star.inviteCode), 409);  // the one asked is full
  EXPECT_EQ(Befriend(star, c.inviteCode), 409);  // the one asking is full
  EXPECT_EQ(Befriend(b, star.inviteCode), 204);  // friends already: nothing new
  // The ranking counts the player too: star, a and b make 3, and c alone makes 1, so the refused
  // requests left no friendship on either side.
  EXPECT_EQ(json::parse(client->Get("/v1/friends/ranking", star.token)->body)["data"].size(), 3u);
  EXPECT_EQ(json::parse(client->Get("/v1/friends/ranking", c.token)->body)["data"].size(), 1u);
}

TEST_F(Abuse, FriendRequestsCountWhetherTheCodeIsKnownOrNot) {
  options.accountsPerAddressHour = 0;
  TearDown();
  StartServer();
  Player p = client->NewPlayer(), q = client->NewPlayer(), other = client->NewPlayer();
  EXPECT_EQ(Befriend(p, "NOSUCH00"), 404);
  EXPECT_EQ(Befriend(p, "NOSUCH01"), 404);
  EXPECT_EQ(Befriend(p, p.inviteCode), 400);
  EXPECT_EQ(Befriend(p, q.inviteCode), 204);
  // The two unknown codes, the player's own code and the one success have used up the four
  // requests, so even a valid code is refused.
  auto refused = client->Post("/v1/friends", json{{"inviteCode", other.inviteCode}}.dump(), p.token);
  EXPECT_EQ(refused->status, 429);
  EXPECT_FALSE(refused->get_header_value("Retry-After").empty());
  EXPECT_EQ(Befriend(other, q.inviteCode), 204);  // another player keeps their own budget
}

TEST_F(Abuse, ATextWithANulIsRefusedAndNothingStored) {
  Player p = client->NewPlayer();
  Player friendly = client->NewPlayer();
  // The explicit length keeps the NUL; built from the literal alone, the string would be empty.
  std::string nul("\0", 1);
  json record = MakeRecord({{"Level", "3"}});
  record["BlessingContents"] = "愿望" + nul + "x";
  struct Case {
    const char* what;
    std::string path, body;
  } cases[] = {
      {"cloud-value key", "/v1/cloud-values", json{{"KVDataList", {{{"key", "score" + nul + "x"}, {"value", "5"}}}}}.dump()},
      {"cloud-value value", "/v1/cloud-values", json{{"KVDataList", {{{"key", "wish"}, {"value", "a" + nul}}}}}.dump()},
      {"record member", "/v1/functions/setUserData", record.dump()},
      {"province", "/v1/functions/setRankData", json{{"content", "四川" + nul}}.dump()},
      {"invite code", "/v1/friends", json{{"inviteCode", friendly.inviteCode + nul}}.dump()},
  };
  for (const auto& c : cases) {
    auto r = c.path == "/v1/cloud-values" ? client->Put(c.path, c.body, p.token) : client->Post(c.path, c.body, p.token);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 400) << c.what;
    EXPECT_TRUE(json::parse(r->body).contains("errMsg")) << c.what;
  }
  EXPECT_EQ(client->Record(p), "{}");
  // A key cut at its NUL would have become "score" and shown 5 here, and an invite code cut the
  // same way would have added friendly as a second row.
  json rows = json::parse(client->Get("/v1/friends/ranking?key=score", p.token)->body)["data"];
  ASSERT_EQ(rows.size(), 1u);  // no friend, no score
  EXPECT_EQ(rows[0]["value"], "");
  // The province is still free to choose.
  EXPECT_EQ(client->Post("/v1/functions/setRankData", R"({"content":"四川"})", p.token)->status, 200);
}

// Across processes the rate-limit count is merged in batches: the limit holds within its bound
// (limit + processes * 2 * (limit/64)) and is never cut short.
TEST_F(Abuse, RequestsPerMinuteHoldAcrossProcessesWithinTheirBound) {
  if (!OnPostgres()) GTEST_SKIP() << "one process per SQLite file: its count is exact (RateLimit)";
  constexpr int kLimit = 128;
  options.requestsPerMinute = kLimit;
  options.accountsPerAddressHour = 0;
  TearDown();
  StartServer();
  SecondServer second(options, db);
  Player p = client->NewPlayer();
  int admitted = 0;
  // Each server gets 128 of the 256 requests, exactly the limit, so servers counting separately
  // would admit them all.
  for (int i = 0; i < 2 * kLimit; ++i) {
    Client& c = i % 2 ? *second.client : *client;
    auto r = c.Post("/v1/functions/getUserData", "{}", p.token);
    ASSERT_TRUE(r);
    if (r->status == 200) ++admitted;
    else EXPECT_EQ(r->status, 429);
  }
  EXPECT_GE(admitted, kLimit);
  // With a limit of 128 this is 128 + 2 * 2 * 2 = 136.
  EXPECT_LE(admitted, kLimit + 2 * 2 * (kLimit / 64));
}

}  // namespace
}  // namespace cloudtest
