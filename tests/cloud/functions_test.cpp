// The cloud functions, values, friends and pictures as the game and the host use them.
#include "CloudTestSupport.h"

namespace cloudtest {
namespace {

// Exercises the service end to end: each test makes new players, sends requests with their tokens
// and checks the status and JSON that come back. The helpers build on one another: Call posts to a
// function and parses the answer, and Rank turns the getRank answer from Call into a map, while
// SetScore writes the score those sums and the friends ranking are built on. The client, server
// and database come from the base fixture, and the tests that count metrics or compare whole
// rankings rely on no other players or requests being there.
class Functions : public CloudTest {
 protected:
  // A lost connection returns a null json, and a body that is not JSON a discarded one, since
  // parsing is told not to throw. A status other than 200 is reported but the body is still
  // returned, so the caller's comparison runs too.
  json Call(const Player& p, const std::string& name, const std::string& body) {
    auto r = client->Post("/v1/functions/" + name, body, p.token);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << name << ": " << r->body;
    return json::parse(r->body, nullptr, false);
  }
  // The score travels as text, 5 as "5". The ASSERTs leave only this helper: after a failure the
  // test that called it goes on.
  void SetScore(const Player& p, int score) {
    // The extra pair of braces makes KVDataList an array with one key and value object in it, not
    // the object itself.
    auto r = client->Put("/v1/cloud-values", json{{"KVDataList", {{{"key", "score"}, {"value", std::to_string(score)}}}}}.dump(), p.token);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 204) << r->body;
  }
  // The map sorts by area and keeps one entry per area, so neither the order of the rows nor a
  // repeated area shows here.
  std::map<std::string, int> Rank(const Player& p) {
    std::map<std::string, int> out;
    json j = Call(p, "getRank", R"({"content":"haha"})");
    for (auto& row : j["data"]) out[row["area"]] = row["score"];
    return out;
  }
};

TEST_F(Functions, AccountAnswersASecretTokenAndAPictureOfItsOwn) {
  Player a = client->NewPlayer(), b = client->NewPlayer();
  EXPECT_EQ(a.token.size(), 64u);
  EXPECT_NE(a.token, b.token);
  EXPECT_NE(a.inviteCode, b.inviteCode);
  EXPECT_FALSE(a.nickname.empty());
  auto pic = client->Get(a.avatarUrl);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->status, 200);
  EXPECT_EQ(pic->get_header_value("Content-Type"), "image/png");
  // A PNG starts with one non-text byte and then the letters PNG, so the check skips the first
  // byte.
  EXPECT_EQ(pic->body.substr(1, 3), "PNG");
  // The token is kept only as its hash: the database file never holds it.
  if (!OnPostgres()) {
    // The server goes first, so that no service is writing the files while they are read.
    server.reset();
    std::string bytes;
    // Whatever is in the folder is searched, not just the main database file, since SQLite may
    // leave data in files beside it.
    for (auto& f : fs::directory_iterator(db.Dir())) {
      std::ifstream in(f.path(), std::ios::binary);
      bytes += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(bytes.find(a.token), std::string::npos);
  }
}

TEST_F(Functions, UserDataComesBackAsStoredAndANewPlayerHasNone) {
  Player p = client->NewPlayer();
  EXPECT_EQ(Call(p, "getUserData", R"({"content":"haha"})"), json::object());
  json record = MakeRecord({{"BlessingCnt", "10"}, {"Level", "3"}, {"BlessingContents", "愿望：1"}, {"UserArea", "-7"}});
  EXPECT_EQ(Call(p, "setUserData", record.dump()), (json{{"ok", true}, {"version", 1}}));
  // Posted directly and not through Call, because the order checks below need the text of the
  // answer.
  auto r = client->Post("/v1/functions/getUserData", R"({"content":"haha"})", p.token);
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body), (json{{"data", record}, {"version", 1}}));
  // Members come back in the record's own order.
  EXPECT_LT(r->body.find("BlessingCnt"), r->body.find("Level"));
  EXPECT_LT(r->body.find("BGMOpen"), r->body.find("UserArea"));
  EXPECT_EQ(Call(p, "setRank", R"({"content":"haha"})"), (json{{"ok", true}}));
}

// Area and score may arrive in either order: a tells the score first, b the area first, and both
// count, 5 + 3 = 8.
TEST_F(Functions, ProvinceSumsFollowScoresAndRecords) {
  Player a = client->NewPlayer(), b = client->NewPlayer(), c = client->NewPlayer();
  EXPECT_EQ(Call(a, "getRank", R"({"content":"haha"})"), (json{{"data", json::array()}}));
  SetScore(a, 5);
  Call(a, "setRankData", R"({"content":"广东"})");
  Call(b, "setRankData", R"({"content":"广东"})");
  SetScore(b, 3);
  Call(c, "setRankData", R"({"content":"湖北"})");  // no score yet: counts 0
  EXPECT_EQ(Rank(a), (std::map<std::string, int>{{"广东", 8}, {"湖北", 0}}));
  SetScore(a, 7);
  EXPECT_EQ(Rank(a), (std::map<std::string, int>{{"广东", 10}, {"湖北", 0}}));
  // A record's score replaces the told one, and follows every later record.
  Call(c, "setUserData", MakeRecord({{"RedBagWish", "4"}, {"BlessingContents", "a|b"}}).dump());
  // The record's RedBagWish of 4 and the two texts in "a|b" make 6. The next record, with
  // RedBagWish 1 alone, counts 1 in place of a's 7, so 广东 falls to 1 + 3 = 4.
  EXPECT_EQ(Rank(a), (std::map<std::string, int>{{"广东", 10}, {"湖北", 6}}));
  Call(a, "setUserData", MakeRecord({{"RedBagWish", "1"}}).dump());
  EXPECT_EQ(Rank(a), (std::map<std::string, int>{{"广东", 4}, {"湖北", 6}}));
  // The raw rows show what the map hides: exactly two of them, and a score that is a JSON integer.
  json rows = Call(a, "getRank", R"({"content":"haha"})")["data"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0]["score"].is_number_integer());
}

TEST_F(Functions, FriendsRankingHoldsTheCallerAndFriendsHighestFirst) {
  Player a = client->NewPlayer(), b = client->NewPlayer(), stranger = client->NewPlayer();
  SetScore(a, 2);
  SetScore(b, 9);
  // With 50 the stranger would lead the list if strangers were let in.
  SetScore(stranger, 50);
  auto r = client->Post("/v1/friends", json{{"inviteCode", b.inviteCode}}.dump(), a.token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  // Only a sent an invite code, yet the same two rows must come back for b; just the self flag
  // depends on who asks.
  for (const Player* viewer : {&a, &b}) {  // both became friends
    auto rank = client->Get("/v1/friends/ranking?key=score", viewer->token);
    ASSERT_TRUE(rank);
    json rows = json::parse(rank->body)["data"];
    ASSERT_EQ(rows.size(), 2u) << rank->body;
    EXPECT_EQ(rows[0]["nickname"], b.nickname);
    EXPECT_EQ(rows[0]["value"], "9");
    EXPECT_EQ(rows[0]["avatarUrl"], b.avatarUrl);
    EXPECT_EQ(rows[1]["value"], "2");
    EXPECT_EQ(rows[0]["self"], viewer == &b);
  }
  // A player's own code is a bad request, an unknown code is not found.
  auto self = client->Post("/v1/friends", json{{"inviteCode", a.inviteCode}}.dump(), a.token);
  EXPECT_EQ(self->status, 400);
  auto unknown = client->Post("/v1/friends", R"({"inviteCode":"NOSUCH00"})", a.token);
  EXPECT_EQ(unknown->status, 404);
}

TEST_F(Functions, SharePicturesAreThoseOfTheShareTable) {
  for (int i = 1; i <= 4; ++i) {
    auto r = client->Get("/v1/share/share" + std::to_string(i) + ".png");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.substr(1, 3), "PNG");
  }
  EXPECT_EQ(client->Get("/v1/share/share9.png")->status, 404);
  EXPECT_EQ(client->Get("/v1/share/../avatars/1.png")->status, 404);
  EXPECT_EQ(client->Get("/v1/avatars/999.png")->status, 404);
}

TEST_F(Functions, HealthAndMetricsAnswer) {
  Player p = client->NewPlayer();
  client->Post("/v1/functions/getUserData", "{}", p.token);
  client->Post("/v1/functions/nope", "{}", p.token);
  EXPECT_EQ(client->Get("/healthz")->status, 200);
  auto m = client->Get("/metrics");
  ASSERT_TRUE(m);
  EXPECT_NE(m->body.find("blessing_cloud_requests_total{route=\"getUserData\"} 1"), std::string::npos);
  // An unknown function is counted under one fixed route label, not under the name the client
  // sent.
  EXPECT_NE(m->body.find("blessing_cloud_errors_total{route=\"unknown_function\",class=\"4xx\"} 1"), std::string::npos);
  // The +Inf bucket takes in requests of any duration, so it is 1 however slow the run is.
  EXPECT_NE(m->body.find("blessing_cloud_request_duration_seconds_bucket{route=\"getUserData\",le=\"+Inf\"} 1"),
            std::string::npos);
}

}  // namespace
}  // namespace cloudtest
