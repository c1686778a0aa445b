/*
 * Runs title drops, the stored title row and cat ids against a game built by the fixture. A test
 * first puts its tables in place with UseTables, then calls Make, then sets the row in memory or
 * the text in PlayerPrefs and calls into progression or store. What comes back is checked on
 * several sides: the row in memory, the stored text, the panels and awards the screens recorded,
 * and the captured errors. Text that the start itself must read is stored before Make.
 */
#include "CoreFixture.h"

#include "config/Util.h"

#include <set>

using namespace coretest;
using engine::LogCapture;
using engine::PlayerPrefs;

namespace {

using Titles = CoreTest;

// The real constants with the red-bag targets (id 9) replaced.
std::string Consts(const std::string& targets) {
  // The raw string is closed and reopened around targets, which lands inside a JSON string
  // unescaped: it must hold no quote or backslash.
  return R"({"info": [
    {"id": 1, "value": 30, "stringVal": ""},
    {"id": 3, "value": 1, "stringVal": ""},
    {"id": 4, "value": 5, "stringVal": ""},
    {"id": 5, "value": 50, "stringVal": "分享{0}"},
    {"id": 6, "value": 35, "stringVal": ""},
    {"id": 7, "value": 100, "stringVal": ""},
    {"id": 8, "value": 0, "stringVal": "1,30|2,40|3,20|4,10"},
    {"id": 9, "value": 0, "stringVal": ")" + targets + R"("}]})";
}

// The looked-up config is dereferenced unchecked, so id must be one the title table has.
std::string TitleName(int id) { return ConfigLoader::GetConfig<TitleConfig>(id)->Name; }

// For each r the draw can give, the answer of GetNeedFixCnt; r is found by drawing it from the same seed.
std::map<int, int> AnswersByRoll(GameManager* gm, int total) {
  std::map<int, int> byRoll;
  // Seeds are tried from 1 until each r in 0..total-1 has turned up, or 499 of them are used. The
  // map may therefore come back incomplete, and the caller has to check its size.
  for (uint64_t seed = 1; seed < 500 && byRoll.size() < static_cast<size_t>(total); ++seed) {
    engine::Random::Seed(seed);
    int r = engine::Random::Range(0, total);
    // Seeding again rewinds the generator, so the first draw inside GetNeedFixCnt repeats r. This
    // holds only while that draw comes first and covers the same range, which is why total must
    // equal the sum of the table's weights.
    engine::Random::Seed(seed);
    byRoll[r] = gm->game().progression.GetNeedFixCnt(9);
  }
  return byRoll;
}

// Each entry is "count,weight". For "0,1|2,3" the running totals are 1 and 4: r 0 and 1 are not
// above 1 and give 0, r 2 and 3 give 2. As r starts at 0, the first entry wins one roll more than
// its weight and the last one fewer.
TEST_F(Titles, GetNeedFixCntTakesTheFirstRunningTotalNotBelowTheRoll) {
  struct Case {
    const char* table;
    int total;
    // Left empty for the case with 100 rolls, which is checked by its thresholds instead of a
    // written-out map.
    std::map<int, int> expected;
  };
  const std::vector<Case> cases = {
      {"0,1|2,3", 4, {{0, 0}, {1, 0}, {2, 2}, {3, 2}}},
      {"5,0|7,2", 2, {{0, 5}, {1, 7}}}, // a first entry of weight 0 still wins r = 0
      {"2,20|3,50|4,30", 100, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    engine::Engine::Reset();
    UseTables({{"ConstConfig", Consts(c.table)}});
    GameManager* gm = Make();
    auto answers = AnswersByRoll(gm, c.total);
    // The threshold loop below looks only at rolls that were found, so without this a missing roll
    // would go unnoticed.
    ASSERT_EQ(answers.size(), static_cast<size_t>(c.total));
    if (!c.expected.empty()) {
      EXPECT_EQ(answers, c.expected);
    } else {
      // Running totals 20, 70, 100: r 0..20 -> 2, 21..70 -> 3, 71..99 -> 4.
      for (const auto& [r, count] : answers) EXPECT_EQ(count, r <= 20 ? 2 : r <= 70 ? 3 : 4) << r;
    }
  }
}

// The target table "3,1" has a single entry, so the answer is 3 for the only roll, 0. With two
// titles lit the target is not reached, and the drop must come from the row itself.
TEST_F(Titles, FixedDropPicksFromTheRowLitOrNot) {
  UseTables({{"ConstConfig", Consts("3,1")}});
  GameManager* gm = Make();
  const std::vector<std::string> row = {TitleName(1), TitleName(2), TitleName(3)};
  std::map<std::string, int> picked;
  for (int i = 0; i < 60; ++i) {
    // The row is put back each round: once the unlit title is picked three are lit, the target is
    // reached, and later drops would no longer be bound to the row.
    gm->game().progression.randomTitles = PlayerStore::StringDic{{row[0], "1"}, {row[1], "1"}, {row[2], "0"}};
    pushed.clear();
    screens.awards.clear();
    gm->game().progression.GetTitle();
    ASSERT_EQ(pushed, std::vector<UIPanelType>{UIPanelType::GetBlessNamePanel});
    ASSERT_EQ(screens.awards, std::vector<std::string>{TitleName(gm->game().progression.getTitleId)});
    const std::string& awarded = screens.awards.front();
    ASSERT_TRUE(gm->game().progression.randomTitles.contains(awarded));
    ++picked[awarded];
    // Only the unlit third title changes the number, from 2 to 3; picking a lit one leaves it at
    // 2.
    EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), awarded == row[2] ? 3 : 2);
    EXPECT_EQ(StoredText("RandomTitles"), Util::DicToText(gm->game().progression.randomTitles));
  }
  EXPECT_EQ(picked.size(), 3u); // lit titles are picked as well
  auto owned = PlayerStore::GetDicIntData("HadTitle");
  int total = 0;
  // Each of the 60 drops adds exactly one to some title's count, so the sum is 60 however the
  // picks are spread.
  for (const auto& [id, n] : owned) total += n;
  EXPECT_EQ(total, 60);
}

// With "0,1" the target is 0, which a row with nothing lit already meets, so the title comes from
// the level's drop and not from the row.
TEST_F(Titles, RandomDropWhenTheTargetIsReachedAndItLightsTheRow) {
  UseTables({{"ConstConfig", Consts("0,1")}});
  GameManager* gm = Make();
  // Every title in the row: whatever the level's drop gives is lit.
  PlayerStore::StringDic all;
  for (const auto& t : *ConfigLoader::GetConfigsList<TitleConfig>()) all.Add(t->Name, "0");
  gm->game().progression.randomTitles = all;
  gm->game().progression.GetTitle();
  ASSERT_NE(gm->game().progression.getTitleId, 0);
  EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), 1);
  EXPECT_EQ(*gm->game().progression.randomTitles.Find(TitleName(gm->game().progression.getTitleId)), "1");
  EXPECT_EQ(StoredText("HadTitle"), Util::StringBuilder(gm->game().progression.getTitleId, ",1"));

  // A title of the level's drop that is outside the row changes nothing in the row.
  gm->game().progression.randomTitles = PlayerStore::StringDic{{"不在掉落中", "0"}};
  // With the key removed, its absence after the drop shows that a row left unchanged is not saved
  // either.
  PlayerPrefs::DeleteKey("RandomTitles");
  gm->game().progression.GetTitle();
  EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), 0);
  EXPECT_FALSE(PlayerPrefs::HasKey("RandomTitles"));
}

// Each title in the table starts at 999, so whichever one a drop gives, the stored text must stay
// the same to the letter.
TEST_F(Titles, OwnedCountsStopAt999) {
  GameManager* gm = Make();
  std::string full;
  for (const auto& t : *ConfigLoader::GetConfigsList<TitleConfig>())
    full += (full.empty() ? "" : "|") + Util::StringBuilder(t->id, ",999");
  PlayerPrefs::SetString("HadTitle", full);
  for (int i = 0; i < 5; ++i)
    gm->game().progression.GetTitle();
  EXPECT_EQ(StoredText("HadTitle"), std::optional<std::string>(full));

  PlayerPrefs::SetString("HadTitle", "");
  gm->game().progression.GetTitle();
  gm->game().progression.GetTitle();
  auto owned = PlayerStore::GetDicIntData("HadTitle");
  int total = 0;
  for (const auto& [id, n] : owned) total += n;
  // The sum is 2 whether the two drops gave the same title or two different ones.
  EXPECT_EQ(total, 2);
}

// A stored count text that does not decode is reported once and kept (rewriting it would drop its other
// entries); one that is only white space holds nothing and starts over.
TEST_F(Titles, BrokenOwnedCountsAreKeptWithOneError) {
  GameManager* gm = Make();
  // The first text has an entry without a count, the second names id 1 twice.
  for (const char* broken : {"1,2|3", "1,2|1,3"}) {
    PlayerPrefs::SetString("HadTitle", broken);
    // A new capture for each text, so that the single error counted belongs to this drop alone.
    LogCapture log;
    gm->game().progression.GetTitle();
    EXPECT_EQ(log.Errors().size(), 1u) << broken;
    EXPECT_EQ(StoredText("HadTitle"), std::optional<std::string>(broken));
  }
  PlayerPrefs::SetString("HadTitle", "  ");
  gm->game().progression.GetTitle();
  EXPECT_EQ(StoredText("HadTitle"), Util::StringBuilder(gm->game().progression.getTitleId, ",1"));
}

TEST_F(Titles, SetRandomTitleReplacesTheRow) {
  GameManager* gm = Make();
  // Making the game may already have drawn rows, so only the difference from here is compared.
  const int drawnBefore = screens.rowsDrawn;
  std::set<std::string> rows;
  for (int i = 0; i < 8; ++i) {
    // Lighting the whole row first makes the zero below prove that a new row starts unlit, not
    // that nothing was lit before.
    for (auto& e : gm->game().progression.randomTitles)
      e.second = "1";
    gm->game().progression.SetRandomTitle();
    ASSERT_EQ(gm->game().progression.randomTitles.size(), 4u); // DropConfig 1 of the real tables draws four titles
    EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), 0);
    EXPECT_EQ(StoredText("RandomTitles"), Util::DicToText(gm->game().progression.randomTitles));
    rows.insert(Util::DicToText(gm->game().progression.randomTitles));
  }
  EXPECT_EQ(screens.rowsDrawn - drawnBefore, 8);
  EXPECT_GT(rows.size(), 1u); // independent draws
}

// Stored values that a cloud restore may have broken: never a crash, one error keeping the stored text, and
// the nearest sound state.
TEST_F(Titles, BrokenStoredRowIsRedrawnAtStart) {
  // The second text has a title without its flag and the third has one title twice.
  for (const char* broken : {"不是祝福语,0|福星高照,1", "福星高照,0|吉祥如意", "福星高照,0|福星高照,1"}) {
    SCOPED_TRACE(broken);
    engine::Engine::Reset();
    // Stored between the reset and Make, because the row is read during the start.
    PlayerPrefs::SetString("RandomTitles", broken);
    LogCapture log;
    GameManager* gm = Make();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("RandomTitles"), std::string::npos);
    // The error has to quote the old text, since the redrawn row replaces it in the store.
    EXPECT_NE(log.Errors()[0].find(broken), std::string::npos);
    EXPECT_EQ(gm->game().progression.randomTitles.size(), 4u);
    EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), 0);
    EXPECT_EQ(StoredText("RandomTitles"), Util::DicToText(gm->game().progression.randomTitles));
  }
}

// FitRandomTitles takes the number of slots: a row of three fits three and is accepted, but with
// two slots it is reported, redrawn unlit and saved.
TEST_F(Titles, RowLongerThanTheSlotsIsRedrawn) {
  GameManager* gm = Make();
  PlayerPrefs::SetString("RandomTitles", "福星高照,1|吉祥如意,0|万事如意,1");
  // The game has already started, so the stored row is loaded into memory by hand.
  gm->game().progression.randomTitles = PlayerStore::GetDicStringData("RandomTitles");
  EXPECT_TRUE(gm->game().progression.FitRandomTitles(3));
  LogCapture log;
  EXPECT_FALSE(gm->game().progression.FitRandomTitles(2));
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("福星高照,1|吉祥如意,0|万事如意,1"), std::string::npos);
  EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), 0);
  EXPECT_EQ(StoredText("RandomTitles"), Util::DicToText(gm->game().progression.randomTitles));
}

// An id without a cat falls back to cat 1 when a single cat is asked for, and is left out when a
// list is read.
TEST_F(Titles, CatIdsThatNameNoCat) {
  GameManager* gm = Make();
  ASSERT_NE(gm->game().gameData, nullptr);
  PlayerPrefs::SetInt("UsingCatId", 2);
  EXPECT_EQ(gm->game().store.GetUsingCatId(), 2);
  PlayerPrefs::SetInt("UsingCatId", 42);
  {
    LogCapture log;
    EXPECT_EQ(gm->game().store.GetUsingCatId(), 1);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("42"), std::string::npos);
  }
  EXPECT_EQ(StoredInt("UsingCatId"), 42); // kept: the next restore may bring the right value
  EXPECT_EQ(gm->game().store.ValidCatId(3), 3);
  EXPECT_EQ(gm->game().store.ValidCatId(0), 1);

  // 42 is dropped and the known ids keep their order, while the error quotes the whole stored
  // list.
  PlayerPrefs::SetString("UnlcokCats", "1|42|2");
  LogCapture log;
  EXPECT_EQ(gm->game().store.GetUnlockedCats(), std::optional<std::vector<int>>({1, 2}));
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("1|42|2"), std::string::npos);
  PlayerPrefs::SetString("UnlcokCats", "1|2");
  EXPECT_EQ(gm->game().store.GetUnlockedCats(), std::optional<std::vector<int>>({1, 2}));
  // The same capture spans both reads: a count still at 1 shows that the sound list logged
  // nothing.
  EXPECT_EQ(log.Errors().size(), 1u);
}

} // namespace
