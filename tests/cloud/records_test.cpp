// The record functions driven straight through the service (no transport, so records of any size): versioned
// writes, the score a record tells, the province chosen once, and the verdicts on edge-case records.
#include <atomic>
#include <thread>

#include "CloudTestSupport.h"
#include "cloud/Catalog.h"
#include "cloud/Service.h"
#include "tests/support/RecordCases.h"

namespace cloudtest {
namespace {

// Every test drives Service::Handle in the test's own process: Send builds the request, and the
// named helpers wrap it for one route each. A player is just the bearer token that NewToken
// returns, and tests write with Call or PutScore, then read back through Held (record), Score
// (friends ranking) and Rank (province sums). GoogleTest builds a new fixture for each test, so
// version numbers and province sums start from nothing each time.
class ServiceTest : public testing::Test {
 protected:
  // An empty token leaves the authorization text wholly empty instead of sending a bare "Bearer ",
  // which is how NewToken asks for an account before any token exists.
  cloud::HttpResponse Send(const std::string& method, const std::string& path, const std::string& token,
                           const std::string& body) {
    cloud::HttpRequest r{method, path, "", token.empty() ? "" : "Bearer " + token, body};
    return service.Handle(r);
  }
  cloud::HttpResponse Call(const std::string& token, const std::string& name, const std::string& body) {
    return Send("POST", "/v1/functions/" + name, token, body);
  }
  std::string NewToken() { return json::parse(Send("POST", "/v1/accounts", "", "").body)["token"]; }
  // The storage finds an account by the SHA-256 hex of its token, not by the token itself. The
  // result is dereferenced at once, so the token must come from NewToken.
  std::int64_t AccountOf(const std::string& token) { return storage->AccountByTokenHash(cloud::Sha256Hex(token))->id; }
  // Before the first stored record this is an empty object; afterwards it holds "version" and
  // "data".
  json Held(const std::string& token) { return json::parse(Call(token, "getUserData", R"({"content":"haha"})").body); }
  // The record with its base: absent (discarded) for an unconditional write.
  static std::string WithBase(const json& record, const json& base) {
    json body = record;
    // A discarded base and a null base differ: discarded leaves "baseVersion" out, so the write is
    // unconditional, while null is sent as null and succeeds only while no record exists.
    if (!base.is_discarded()) body["baseVersion"] = base;
    return body.dump();
  }
  // Takes the first row, which is the player's own as long as the account has no friends. The
  // value is text, so callers compare it with "503" or std::to_string, not with a number.
  std::string Score(const std::string& token) {
    auto rows = json::parse(Send("GET", "/v1/friends/ranking", token, "").body)["data"];
    return rows.at(0)["value"];
  }
  // Collects the rows by province name. A caller that indexes the result with a province that has
  // no row gets 0.
  std::map<std::string, int> Rank(const std::string& token) {
    std::map<std::string, int> out;
    json rows = json::parse(Call(token, "getRank", R"({"content":"haha"})").body)["data"];
    for (auto& row : rows) out[row["area"]] = row["score"];
    return out;
  }
  cloud::HttpResponse PutScore(const std::string& token, const std::string& value) {
    // The extra pair of braces makes KVDataList a list holding one object; without it the object
    // itself would be the value.
    return Send("PUT", "/v1/cloud-values", token, json{{"KVDataList", {{{"key", "score"}, {"value", value}}}}}.dump());
  }

  // Members are built in this order and destroyed in reverse: the storage needs the database's
  // URL, and the service is built from the storage, catalog and metrics above it. Keep the service
  // last.
  TestDatabase db;
  std::unique_ptr<cloud::Storage> storage = cloud::OpenStorage(db.Url(), 4);
  cloud::Catalog catalog = cloud::Catalog::Load(BLESSING_ASSETS_DIR);
  cloud::Metrics metrics{cloud::Service::Labels()};
  // Limited, so that every request is counted, but never reached here.
  cloud::Service service{*storage, catalog, metrics, cloud::ServiceLimits{1000000}};
};

using RecordWrites = ServiceTest;

// All steps act on one player, so each depends on the version the earlier ones left, and
// reordering them changes the expected answers.
TEST_F(RecordWrites, StoreOnlyOnTheLatestVersionAndAnswerTheCurrentRecordOtherwise) {
  std::string p = NewToken();
  const json absent = json::value_t::discarded;
  struct Step {
    const char* what;
    json base;
    const char* level;
    int status;
    int version;            // the answer's: stored, or the latest
    const char* heldLevel;  // a conflict's record (none: no record)
  };
  // A base of the wrong kind (negative, text, fractional) is a 400, while a well-formed one that
  // is not the latest version is a 409. Only the 409 and 200 rows have their version checked. The
  // conflict at "a version not made yet" names 2, and the next step succeeds by sending that 2 and
  // makes version 3.
  const std::vector<Step> steps = {
      {"a version while none exists", 1, "1", 409, 0, nullptr},
      {"version 0 names no version", 0, "1", 409, 0, nullptr},
      {"a negative base", -1, "1", 400, 0, nullptr},
      {"a base as text", "1", "1", 400, 0, nullptr},
      {"a fractional base", 1.5, "1", 400, 0, nullptr},
      {"null while none exists", nullptr, "1", 200, 1, nullptr},
      {"null once one exists", nullptr, "2", 409, 1, "1"},
      {"the latest version", 1, "2", 200, 2, nullptr},
      {"a stale version", 1, "3", 409, 2, "2"},
      {"a version not made yet", 7, "3", 409, 2, "2"},
      {"the retry on the version the conflict named", 2, "3", 200, 3, nullptr},
      {"no base: stored whatever is there", absent, "4", 200, 4, nullptr},
  };
  // Counts the stored writes and is also the expected version, since each stored write raises the
  // version by exactly one.
  int stored = 0;
  std::string storedLevel;
  for (const auto& s : steps) {
    auto r = Call(p, "setUserData", WithBase(MakeRecord({{"Level", s.level}}), s.base));
    ASSERT_EQ(r.status, s.status) << s.what << ": " << r.body;
    json answer = json::parse(r.body);
    if (s.status == 200) {
      ++stored;
      storedLevel = s.level;
      EXPECT_EQ(answer, (json{{"ok", true}, {"version", s.version}})) << s.what;
    } else if (s.status == 409) {
      EXPECT_TRUE(answer.contains("errMsg")) << s.what;
      EXPECT_EQ(answer["version"], s.version) << s.what;
      if (s.heldLevel) {
        EXPECT_EQ(answer["data"], MakeRecord({{"Level", s.heldLevel}})) << s.what;
      } else {
        EXPECT_FALSE(answer.contains("data")) << s.what << ": " << r.body;
      }
    }
    // Read back after refused steps too, so a refusal that still changed the record shows at its
    // own step.
    json held = Held(p);
    if (stored == 0) {
      EXPECT_EQ(held, json::object()) << s.what;
    } else {
      EXPECT_EQ(held["version"], stored) << s.what;
      EXPECT_EQ(held["data"]["Level"], storedLevel) << s.what;
    }
  }
  // Only the stored writes made versions.
  auto history = storage->History(AccountOf(p));
  ASSERT_EQ(history.size(), 4u);
  // The history runs from newest to oldest: Level "4" is in front and the first write's "1" at the
  // back.
  EXPECT_EQ(json::parse(history.front().data)["Level"], "4");
  EXPECT_EQ(json::parse(history.back().data)["Level"], "1");
}

TEST_F(RecordWrites, OfConcurrentWritesOnOneBaseExactlyOneWins) {
  std::string p = NewToken();
  // The null base makes version 1, which is the base that round 1 names.
  ASSERT_EQ(Call(p, "setUserData", WithBase(MakeRecord(), nullptr)).status, 200);
  constexpr int kRounds = 12, kWriters = 8;
  // At the start of round n the record is at version n, and all eight writers send that base. One
  // makes n + 1; the other seven get a 409 that already names n + 1.
  for (int round = 1; round <= kRounds; ++round) {
    std::atomic<int> ready{0};
    std::vector<cloud::HttpResponse> answers(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        std::string body = WithBase(MakeRecord({{"Level", std::to_string(w).c_str()}}), round);
        // Each writer prepares its body first, then spins until all eight have arrived, so that
        // the calls really overlap.
        ++ready;
        while (ready < kWriters) std::this_thread::yield();
        // Each thread fills only its own slot of a vector sized beforehand, and the slots are read
        // after the joins, so no lock is needed.
        answers[static_cast<std::size_t>(w)] = Call(p, "setUserData", body);
      });
    }
    for (auto& t : writers) t.join();
    int wins = 0, winner = -1;
    for (int w = 0; w < kWriters; ++w) {
      const auto& a = answers[static_cast<std::size_t>(w)];
      if (a.status == 200) {
        ++wins;
        winner = w;
        EXPECT_EQ(json::parse(a.body)["version"], round + 1);
      } else {
        ASSERT_EQ(a.status, 409) << a.body;
        EXPECT_EQ(json::parse(a.body)["version"], round + 1);
      }
    }
    ASSERT_EQ(wins, 1) << "round " << round;
    json held = Held(p);
    EXPECT_EQ(held["version"], round + 1);
    EXPECT_EQ(held["data"]["Level"], std::to_string(winner));
  }
  // One first write and one winner in each of the 12 rounds make 13.
  EXPECT_EQ(storage->History(AccountOf(p)).size(), 13u);
}

// Reads that run beside the writes never see a version go back, and the last write is what stays.
TEST_F(RecordWrites, ReadsBesideWritesNeverGoBack) {
  std::string p = NewToken();
  EXPECT_EQ(Held(p), json::object());  // no record yet: read before the first write
  constexpr int kWrites = 200, kReaders = 4;
  std::atomic<bool> writing{true};
  std::atomic<int> backwards{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      std::int64_t seen = 0;
      while (writing) {
        std::int64_t v = Held(p).value("version", std::int64_t{0});
        // Each reader compares only with the highest version it has seen itself; readers are not
        // compared with one another.
        if (v < seen) ++backwards;
        seen = std::max(seen, v);
      }
    });
  }
  for (int i = 1; i <= kWrites; ++i)
    ASSERT_EQ(Call(p, "setUserData", MakeRecord({{"Level", std::to_string(i).c_str()}}).dump()).status, 200);
  // Must come before the joins, as the readers loop until it is cleared.
  writing = false;
  for (auto& t : readers) t.join();
  EXPECT_EQ(backwards, 0);
  json held = Held(p);
  EXPECT_EQ(held["version"], kWrites);
  EXPECT_EQ(held["data"]["Level"], std::to_string(kWrites));
}

TEST_F(RecordWrites, ARecordOfFiveHundredLongWishesComesBackWhole) {
  std::string p = NewToken();
  std::string wishes;
  for (int i = 0; i < 500; ++i) {
    // The filling stops by bytes, not characters: the wishes come out at 144 to 146 bytes, about
    // 72 KB for all 500 with their separators, which is what carries the record past 64 KiB.
    std::string wish = "第" + std::to_string(i) + "个愿望";
    while (wish.size() < 48 * 3) wish += "福";  // 48 characters of three bytes
    wishes += (i ? "|" : "") + wish;
  }
  json record = MakeRecord({{"BlessingContents", wishes.c_str()}, {"RedBagWish", "3"}});
  ASSERT_GT(record.dump().size(), 64u * 1024);
  auto r = Call(p, "setUserData", WithBase(record, nullptr));
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
  json held = Held(p);
  EXPECT_EQ(held["data"], record);
  EXPECT_EQ(held["version"], 1);
  // 500 wishes written plus the 3 in RedBagWish.
  EXPECT_EQ(Score(p), "503");
}

// One player sends all the cases in turn, so the final version equals the number of sound ones.
TEST_F(ServiceTest, EachEdgeCaseRecordGetsItsVerdict) {
  std::string p = NewToken();
  int sound = 0;
  for (const auto& c : recordcases::RecordCases()) {
    auto r = Call(p, "setUserData", c.json);
    EXPECT_EQ(r.status, c.sound ? 200 : 400) << c.what << ": " << r.body;
    if (!c.sound) {
      EXPECT_TRUE(json::parse(r.body).contains("errMsg")) << c.what;
    }
    sound += c.sound;
  }
  // A refused record stores nothing.
  EXPECT_EQ(Held(p)["version"], sound);
}

TEST_F(ServiceTest, TheScoreIsTheOneTheRecordTells) {
  std::string p = NewToken();
  ASSERT_EQ(Call(p, "setRankData", R"({"content":"广东"})").status, 200);
  struct Case {
    const char* wishes;
    const char* contents;
    int score;
  };
  // The score is RedBagWish plus the parts of BlessingContents between bars, kept within 0 and
  // 2147483647. Empty or blank contents count no wish, but empty parts beside a bar do: "1" with
  // "一||" gives 1 + 3 = 4. "-5" with one wish would be -4 and becomes 0, and the largest int plus
  // two wishes stays at the largest int.
  const std::vector<Case> cases = {
      {"2", "", 2},          {"2", "一|二|三", 5}, {"", "一", 1},  {"", "", 0},
      {"1", " \t", 1},       {"1", "一||", 4},      {"-5", "一", 0}, {"2147483647", "一|二", 2147483647},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Call(p, "setUserData", MakeRecord({{"RedBagWish", c.wishes}, {"BlessingContents", c.contents}}).dump()).status, 200);
    EXPECT_EQ(Score(p), std::to_string(c.score)) << c.wishes << " / " << c.contents;
    EXPECT_EQ(Rank(p)["广东"], c.score) << c.wishes << " / " << c.contents;
    // A told score that differs changes nothing once there is a record.
    ASSERT_EQ(PutScore(p, "1000000").status, 204);
    EXPECT_EQ(Score(p), std::to_string(c.score));
    EXPECT_EQ(Rank(p)["广东"], c.score);
  }
}

TEST_F(ServiceTest, AToldScoreCountsWithoutARecordWithinRange) {
  std::string p = NewToken();
  ASSERT_EQ(Call(p, "setRankData", R"({"content":"湖南"})").status, 200);
  ASSERT_EQ(PutScore(p, "7").status, 204);
  EXPECT_EQ(Rank(p)["湖南"], 7);
  // Out of range on either side, or not plain digits: a sign, a blank, a fraction and empty text
  // are all refused. 2147483648 is one above the largest accepted value.
  for (const char* bad : {"-1", "-1000000", "2147483648", "2000000000000", "abc", "", "+5", "1.5", " 5"}) {
    auto r = PutScore(p, bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_NE(r.body.find("score"), std::string::npos) << bad << ": " << r.body;
  }
  // The 7 from before the nine refused values still stands.
  EXPECT_EQ(Score(p), "7");
  EXPECT_EQ(Rank(p)["湖南"], 7);
  ASSERT_EQ(PutScore(p, "2147483647").status, 204);
  EXPECT_EQ(Rank(p)["湖南"], 2147483647);
  // Other values keep any text.
  EXPECT_EQ(Send("PUT", "/v1/cloud-values", p, R"({"KVDataList":[{"key":"motto","value":"-1"}]})").status, 204);
}

TEST_F(ServiceTest, AProvinceOnceSetStays) {
  std::string p = NewToken();
  // The score is told before any province is chosen, so the sum of 4 at the end also shows that
  // choosing a province brings an earlier score along.
  ASSERT_EQ(PutScore(p, "4").status, 204);
  struct Step {
    const char* area;
    int status;
  };
  for (const auto& s : std::vector<Step>{{"广东", 200}, {"广东", 200}, {"湖北", 409}, {"广东", 200}}) {
    auto r = Call(p, "setRankData", json{{"content", s.area}}.dump());
    EXPECT_EQ(r.status, s.status) << s.area << ": " << r.body;
    if (s.status == 409) {
      EXPECT_TRUE(json::parse(r.body).contains("errMsg"));
    }
  }
  // Comparing the whole map also shows that the refused 湖北 got no row.
  EXPECT_EQ(Rank(p), (std::map<std::string, int>{{"广东", 4}}));
}

}  // namespace
}  // namespace cloudtest
