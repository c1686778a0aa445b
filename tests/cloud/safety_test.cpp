// No request reaches another player's data, and bad input is refused with a clear message and no change.
#include "CloudTestSupport.h"

namespace cloudtest {
namespace {

// These tests go over HTTP to a running server with two players: a makes the requests, and b is
// the one who must stay untouched. SetUp gives b a record, a told score and a province, and
// StateOfB reads them back as one text. A test takes that text first, sends its requests, then
// compares it again, so any change to b shows whichever request caused it.
class Safety : public CloudTest {
 protected:
  void SetUp() override {
    // The base class must be set up first, because the client is used right after. A failed ASSERT
    // in here makes GoogleTest skip the test body.
    CloudTest::SetUp();
    a = client->NewPlayer();
    b = client->NewPlayer();
    ASSERT_EQ(client->Post("/v1/functions/setUserData", MakeRecord({{"Level", "9"}}).dump(), b.token)->status, 200);
    // b already has a record, so this told score is accepted without replacing the score that the
    // record tells.
    ASSERT_EQ(client->Put("/v1/cloud-values", R"({"KVDataList":[{"key":"score","value":"40"}]})", b.token)->status, 204);
    ASSERT_EQ(client->Post("/v1/functions/setRankData", R"({"content":"四川"})", b.token)->status, 200);
  }
  // Everything of b that another request could touch.
  std::string StateOfB() {
    std::string s = client->Record(b);
    s += client->Get("/v1/friends/ranking?key=score", b.token)->body;
    // b's row of the province ranking (the other rows are other players').
    json rank = json::parse(client->Post("/v1/functions/getRank", R"({"content":"haha"})", b.token)->body);
    // Only the row of b's own province is kept. One of the attempts puts a into 西藏, so comparing
    // the whole ranking would fail although b is unchanged.
    for (auto& row : rank["data"])
      if (row["area"] == "四川") s += row.dump();
    return s;
  }
  Player a, b;
};

TEST_F(Safety, NoAttemptActsOnAnotherPlayer) {
  std::string before = StateOfB();
  std::string bad = b.token;
  // Swaps one character for another hex digit and keeps the length. Testing for 'a' first
  // guarantees that the result differs from the real token.
  bad[10] = bad[10] == 'a' ? 'b' : 'a';
  struct Attempt {
    const char* what;
    std::string path, body;
    httplib::Headers headers;
    int status;
  };
  std::string other = b.inviteCode;
  json named = MakeRecord({{"Level", "1"}});
  // The record is complete and valid apart from this one added member, so the member alone causes
  // the 400.
  named["openid"] = other;
  // There are two kinds of attempt. Those with missing, damaged or doubled credentials must get a
  // 401; httplib::Headers is a multimap, so "two tokens" really sends both headers. The others
  // carry a's valid token and put b's id in the body, query or headers: the id has no effect and
  // the request succeeds for a, except inside a record, where an unknown member is refused.
  std::vector<Attempt> attempts = {
      {"no token", "/v1/functions/setUserData", MakeRecord().dump(), {}, 401},
      {"empty bearer", "/v1/functions/setUserData", MakeRecord().dump(), {{"Authorization", "Bearer "}}, 401},
      {"truncated token", "/v1/functions/setUserData", MakeRecord().dump(),
       {{"Authorization", "Bearer " + b.token.substr(0, 63)}}, 401},
      {"token with a changed digit", "/v1/functions/setUserData", MakeRecord().dump(),
       {{"Authorization", "Bearer " + bad}}, 401},
      {"token under another scheme", "/v1/functions/setUserData", MakeRecord().dump(),
       {{"Authorization", "Basic " + b.token}}, 401},
      {"token with junk after it", "/v1/cloud-values", R"({"KVDataList":[{"key":"score","value":"1"}]})",
       {{"Authorization", "Bearer " + b.token + "00"}}, 401},
      {"record naming another player", "/v1/functions/setUserData", named.dump(),
       {{"Authorization", "Bearer " + a.token}}, 400},
      {"player id in the body", "/v1/functions/setRankData",
       json{{"content", "西藏"}, {"openid", other}, {"playerId", other}}.dump(),
       {{"Authorization", "Bearer " + a.token}}, 200},
      {"player id in the query", "/v1/functions/setUserData?openid=" + other + "&player=" + other,
       MakeRecord({{"Level", "2"}, {"RedBagWish", "2"}}).dump(), {{"Authorization", "Bearer " + a.token}}, 200},
      {"player id in a header", "/v1/cloud-values", R"({"KVDataList":[{"key":"score","value":"1"}]})",
       {{"Authorization", "Bearer " + a.token}, {"X-Player-Id", other}, {"X-Openid", other}}, 204},
      {"values naming another player", "/v1/cloud-values",
       json{{"openid", other}, {"KVDataList", {{{"key", "score"}, {"value", "2"}, {"openid", other}}}}}.dump(),
       {{"Authorization", "Bearer " + a.token}}, 204},
      {"two tokens", "/v1/functions/setUserData", MakeRecord({{"Level", "3"}}).dump(),
       {{"Authorization", "Bearer " + a.token}, {"Authorization", "Bearer " + b.token}}, 401},
  };
  for (const auto& at : attempts) {
    // Values are written with PUT and the functions are called with POST. The whole path is
    // compared, so a values attempt with a query string would go out as a POST.
    auto r = at.path == "/v1/cloud-values"
                 ? client->Raw().Put(at.path, at.headers, at.body, "application/json")
                 : client->Raw().Post(at.path, at.headers, at.body, "application/json");
    ASSERT_TRUE(r) << at.what;
    EXPECT_EQ(r->status, at.status) << at.what << ": " << r->body;
    if (r->status >= 400) {
      EXPECT_TRUE(json::parse(r->body).contains("errMsg")) << at.what;
    }
  }
  EXPECT_EQ(StateOfB(), before);
  // What the accepted attempts did, they did to the caller (whose score is the one its record tells).
  EXPECT_EQ(json::parse(client->Record(a))["data"]["Level"], "2");
  auto rank = client->Get("/v1/friends/ranking?key=score&openid=" + other, a.token);
  json rows = json::parse(rank->body)["data"];
  // Naming b in the query adds no row: a sees only its own, with the 2 from its record's
  // RedBagWish.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["value"], "2");
  EXPECT_EQ(rows[0]["self"], true);
  // Reading is tried with b's id in the query, the body and a header at once. The answer must hold
  // a's Level "2", not b's "9".
  auto read = client->Post("/v1/functions/getUserData?openid=" + other, json{{"content", "haha"}, {"openid", other}}.dump(),
                           a.token, {{"X-Player-Id", other}});
  EXPECT_EQ(json::parse(read->body)["data"]["Level"], "2");
}

TEST_F(Safety, BadInputIsRefusedAndChangesNothing) {
  std::string before = client->Record(a) + StateOfB();
  // Each variant below spoils one member of an otherwise valid record, so the refusal can be
  // traced to that member, which the message must name.
  json missing = MakeRecord();
  missing.erase("HadTitle");
  json extra = MakeRecord();
  extra["Cheat"] = "1";
  json number = MakeRecord();
  number["Level"] = 3;
  // One above the largest 32-bit signed integer.
  json big = MakeRecord({{"RedBag", "2147483648"}});
  json text = MakeRecord({{"BlessingCnt", "12a"}});
  json spaced = MakeRecord({{"BlessingCnt", " 12"}});
  struct Case {
    const char* what;
    std::string method, path, body;
    int status;
    const char* message;  // a part of errMsg
  };
  // The size limit depends on the function: 70 KiB is too much for setRankData, while setUserData
  // refuses only above 1 MiB, here by 1 KiB. Both oversized bodies are blanks and so not valid
  // JSON either; the 413 shows that size is judged before content. For a wrong method, the message
  // must name the right one.
  std::vector<Case> cases = {
      {"body over 64 KiB", "POST", "/v1/functions/setRankData", std::string(70 * 1024, ' '), 413, "64 KiB"},
      {"record body over 1 MiB", "POST", "/v1/functions/setUserData", std::string(1025 * 1024, ' '), 413, "1 MiB"},
      {"malformed JSON", "POST", "/v1/functions/setUserData", R"({"Level":)", 400, "not valid JSON"},
      {"not an object", "POST", "/v1/functions/setUserData", "[1,2]", 400, "JSON object"},
      {"member missing", "POST", "/v1/functions/setUserData", missing.dump(), 400, "HadTitle"},
      {"member extra", "POST", "/v1/functions/setUserData", extra.dump(), 400, "Cheat"},
      {"member not a string", "POST", "/v1/functions/setUserData", number.dump(), 400, "Level"},
      {"int beyond 32 bits", "POST", "/v1/functions/setUserData", big.dump(), 400, "RedBag"},
      {"int that does not parse", "POST", "/v1/functions/setUserData", text.dump(), 400, "BlessingCnt"},
      {"int with a blank", "POST", "/v1/functions/setUserData", spaced.dump(), 400, "BlessingCnt"},
      {"unknown function", "POST", "/v1/functions/dropTables", "{}", 404, "no such cloud function"},
      {"wrong method", "GET", "/v1/functions/getUserData", "", 405, "POST"},
      {"wrong method on values", "POST", "/v1/cloud-values", "{}", 405, "PUT"},
      {"province outside the table", "POST", "/v1/functions/setRankData", R"({"content":"火星"})", 400, "province"},
      {"unknown province text", "POST", "/v1/functions/setRankData", R"({"content":"未知"})", 400, "province"},
      {"province not a string", "POST", "/v1/functions/setRankData", R"({"content":19})", 400, "content"},
      {"values not a list", "PUT", "/v1/cloud-values", R"({"KVDataList":"score"})", 400, "KVDataList"},
      {"value not a string", "PUT", "/v1/cloud-values", R"({"KVDataList":[{"key":"score","value":5}]})", 400,
       "key and value"},
      {"unknown route", "GET", "/v1/players", "", 404, "no such route"},
  };
  httplib::Headers auth = {{"Authorization", "Bearer " + a.token}};
  for (const auto& c : cases) {
    // The request is built by hand because the method varies from case to case.
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    req.headers = auth;
    req.body = c.body;
    if (!c.body.empty()) req.set_header("Content-Type", "application/json");
    auto r = client->Raw().send(req);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    // Parsing without exceptions turns a body that is not JSON into a discarded value. That
    // contains no errMsg, so the case fails with its name and body instead of ending the test by a
    // throw.
    json j = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(j.contains("errMsg")) << c.what << ": " << r->body;
    EXPECT_NE(j["errMsg"].get<std::string>().find(c.message), std::string::npos) << c.what << ": " << r->body;
  }
  // Compared once after all the cases, for both players: a sent every request, so a partly applied
  // one would show in a's record.
  EXPECT_EQ(client->Record(a) + StateOfB(), before);
}

TEST_F(Safety, OversizedHeadersAndEndlessBodiesAreRefused) {
  // The padding alone is 9 KiB. The token is valid and the body small, so the headers' size is
  // what gets refused.
  httplib::Headers huge = {{"Authorization", "Bearer " + a.token}, {"X-Pad", std::string(9 * 1024, 'p')}};
  auto r = client->Raw().Post("/v1/functions/getUserData", huge, "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 431);
  // A chunked body has no length to refuse up front: it is dropped as it comes and answered 413.
  std::string chunk(16 * 1024, ' ');
  int sent = 0;
  httplib::Client raw("127.0.0.1", server->Port());
  auto streamed = raw.Post("/v1/functions/setUserData", {{"Authorization", "Bearer " + a.token}},
                           [&](size_t, httplib::DataSink& sink) {
                             // The provider is called again for each chunk. Calls 0 to 79 write 16
                             // KiB each, 1280 KiB in all and so above the 1 MiB record limit; the
                             // next call ends the body.
                             if (sent++ < 80) return sink.write(chunk.data(), chunk.size());  // 1.25 MiB in all
                             sink.done();
                             return true;
                           },
                           "application/json");
  // The client must still receive an answer, not just a dropped connection, although it was
  // sending when the limit was passed.
  ASSERT_TRUE(streamed);
  EXPECT_EQ(streamed->status, 413);
  // An empty object means that a still has no record, so nothing of the streamed body was stored.
  EXPECT_EQ(client->Record(a), "{}");
}

}  // namespace
}  // namespace cloudtest
