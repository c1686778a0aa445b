/*
 * Checks the random draw that turns a drop id into a list of awarded rows. Most tests write a
 * small drop group and one drop row through the fixture, call Drop::RandomDropGroup, and compare
 * the result as a string of letters, so that order and repeats can be read at a glance. Outcomes
 * that depend on chance are counted over many draws from a seeded generator. The last test runs
 * the same draw over the shipped tables instead.
 */
#include "TableFixture.h"

#include "config/Drop.h"
#include "engine/Log.h"

#include <map>

// Drop rows by letter: A fixed (not put back), B weight 1, C weight 3, D weight 0.
class DropTest : public TableFixture {
protected:
  void SetUp() override {
    TableFixture::SetUp();
    // A fixed seed makes each run draw the same sequence, so the frequency checks cannot fail now
    // and then by chance.
    engine::Random::Seed(20240101);
  }
  void Group(const std::string& rows) { Table("DropGroupConfig", rows); }
  // Writes the single drop row with id 5, which is why the tests draw with 5. Drops(2, 1) stores
  // "2,1,1": two rows wanted from group 1.
  void Drops(int count, int group) {
    Table("DropConfig", "{\"id\": 5, \"DorpGroupString\": \"" + std::to_string(count) + "," + std::to_string(group) + ",1\"}");
  }
  static std::string Ids(const Drop::Rows& rows) {
    std::string s;
    // Maps id 1 to A, 2 to B and so on; the order of the letters is the order of the draw.
    for (const auto& r : rows) s += static_cast<char>('A' + r->id - 1);
    return s;
  }
  // Neither row is fixed or put back, so each can be drawn at most once per call. Their weights
  // add up to 4.
  static constexpr const char* BC = R"({"id": 2, "groupId": 1, "propID": 2, "dropWeight": 1},
                                       {"id": 3, "groupId": 1, "propID": 3, "dropWeight": 3})";
};

TEST_F(DropTest, FixedRowsComeFirstAndEndTheDrawWhenEnough) {
  Group(std::string(R"({"id": 1, "groupId": 1, "propID": 1, "dropWeight": 0, "isFixed": true},)") + BC);
  Drops(1, 1);
  // The fixed row alone meets the count of 1, so B and C must never appear although they carry all
  // the weight.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Ids(*Drop::RandomDropGroup(5)), "A");
}

TEST_F(DropTest, CountOneIsAWeightedPick) {
  Group(BC);
  Drops(1, 1);
  std::map<std::string, int> seen;
  for (int i = 0; i < 4000; ++i) ++seen[Ids(*Drop::RandomDropGroup(5))];
  EXPECT_EQ(seen.size(), 2u);
  // B has weight 1 of 4, hence a quarter. Over 4000 draws the standard deviation is about 0.007,
  // so 0.03 leaves a margin of more than four of them.
  EXPECT_NEAR(seen["B"] / 4000.0, 0.25, 0.03);
}

TEST_F(DropTest, CountTwoAwardsBothRowsInOnePassOrder) {
  Group(BC);
  Drops(2, 1);
  std::map<std::string, int> seen;
  for (int i = 0; i < 4000; ++i) ++seen[Ids(*Drop::RandomDropGroup(5))];
  // Both rows come out every time and only their order varies; a third string would mean a row was
  // missing or repeated.
  EXPECT_EQ(seen.size(), 2u);
  // B then C only when the first r is 0 (one value of four).
  EXPECT_NEAR(seen["BC"] / 4000.0, 0.25, 0.03);
  EXPECT_NEAR(seen["CB"] / 4000.0, 0.75, 0.03);
}

TEST_F(DropTest, RowsPutBackCanRepeat) {
  Group(R"({"id": 2, "groupId": 1, "propID": 2, "dropWeight": 1, "isBack": true},
           {"id": 3, "groupId": 1, "propID": 3, "dropWeight": 3, "isBack": true})");
  Drops(3, 1);
  bool repeated = false;
  for (int i = 0; i < 200; ++i) {
    auto rows = *Drop::RandomDropGroup(5);
    ASSERT_EQ(rows.size(), 3u);
    std::string s = Ids(rows);
    // Three draws from two rows always repeat one, but "BCB" has no neighbouring pair, so this
    // looks for at least one pair among 200 draws.
    repeated |= s.find("CC") != std::string::npos || s.find("BB") != std::string::npos;
  }
  EXPECT_TRUE(repeated);
}

TEST_F(DropTest, WeightZeroHitsThePassLimit) {
  Group(R"({"id": 4, "groupId": 1, "propID": 4, "dropWeight": 0})");
  Drops(1, 1);
  engine::LogCapture log;
  // A row of weight 0 can never be hit, so the draw runs until its pass limit, logs the drop id
  // and answers none.
  EXPECT_FALSE(Drop::RandomDropGroup(5));
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"掉落配置出错！！ 进入死循环 :5"}));
}

TEST_F(DropTest, EmptyGroupHitsThePassLimit) {
  Group(BC);
  // Group 9 has no rows at all, since B and C belong to group 1. This ends at the pass limit,
  // unlike a pool that runs empty during the draw.
  Drops(1, 9);
  engine::LogCapture log;
  EXPECT_FALSE(Drop::RandomDropGroup(5));
  EXPECT_TRUE(log.Contains("进入死循环 :5"));
}

TEST_F(DropTest, ExhaustedPoolAnswersTheRowsSoFar) {
  Group(BC);
  Drops(3, 1);
  engine::LogCapture log;
  auto rows = Drop::RandomDropGroup(5);
  // Three rows are wanted and only two exist. The caller gets those two along with the logged
  // error, not an empty answer.
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 2u);
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"需求随机数量大于组数所含随机id....."}));

  // The same when the fixed rows alone empty the pool.
  Group(R"({"id": 1, "groupId": 1, "propID": 1, "isFixed": true})");
  // The group was rewritten after the first draw had cached it, so the cache must go. The drop row
  // is then read again, still with a count of 3.
  ConfigLoader::Clear();
  // Without this the error from the first draw would be counted again below.
  log.Clear();
  EXPECT_EQ(Ids(*Drop::RandomDropGroup(5)), "A");
  EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(DropTest, FixedRowPutBackAlsoTakesPartInTheRandomPasses) {
  Group(R"({"id": 1, "groupId": 1, "propID": 1, "dropWeight": 5, "isFixed": true, "isBack": true},
           {"id": 2, "groupId": 1, "propID": 2, "dropWeight": 5})");
  Drops(2, 1);
  std::map<std::string, int> seen;
  for (int i = 0; i < 400; ++i) ++seen[Ids(*Drop::RandomDropGroup(5))];
  // A comes first as the fixed row and then competes with B at equal weight for the second place.
  // Only "AA" and "AB" are possible.
  EXPECT_GT(seen["AA"], 0);
  EXPECT_GT(seen["AB"], 0);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(DropTest, ZeroCountAnswersNoneAfterTheFixedRows) {
  Group(BC);
  Drops(0, 1);
  engine::LogCapture log;
  // The group has no fixed rows, so a count of 0 leaves nothing to award. That answers none but is
  // not an error.
  EXPECT_FALSE(Drop::RandomDropGroup(5));
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(DropTest, IdZeroReadsNoTable) {
  engine::LogCapture log;
  auto rows = Drop::RandomDropGroup(0);
  // Id 0 gives an empty list, which differs from the none of a failed draw. The empty cache shows
  // that no table was even looked for.
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(ConfigLoader::configs().empty());
}

TEST_F(DropTest, MissingDropRowAnswersNone) {
  Group(BC);
  Drops(1, 1);
  engine::LogCapture log;
  EXPECT_FALSE(Drop::RandomDropGroup(6));
  EXPECT_TRUE(log.Contains("ID：6不存在。"));
}

TEST_F(DropTest, GetRandomPicksDistinctRowsUniformly) {
  Drop::Rows rows;
  for (int id = 1; id <= 4; ++id) {
    auto r = std::make_shared<DropGroupConfig>();
    r->id = id;
    rows.push_back(r);
  }
  std::map<int, int> firsts;
  for (int i = 0; i < 4000; ++i) {
    auto pick = Drop::GetRandom(rows, 3);
    ASSERT_EQ(pick.size(), 3u);
    // These compare pointers, so the three picks must be three different rows.
    EXPECT_NE(pick[0], pick[1]);
    EXPECT_NE(pick[1], pick[2]);
    EXPECT_NE(pick[0], pick[2]);
    ++firsts[pick[0]->id];
  }
  for (int id = 1; id <= 4; ++id) EXPECT_NEAR(firsts[id] / 4000.0, 0.25, 0.03);
  // Asking for more rows than there are gives all of them, once each.
  EXPECT_EQ(Drop::GetRandom(rows, 9).size(), 4u);
  EXPECT_EQ(Drop::GetDropIconPath(*rows[0]), "");
}

TEST(ShippedDrops, EveryDrawTheGameMakesAwardsTitles) {
  // There is no fixture here, so the test sets the asset root, the cache and the seed itself. Rows
  // left in the cache by an earlier test would otherwise stand in for the shipped ones.
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  ConfigLoader::Clear();
  engine::Random::Seed(99);
  engine::LogCapture log;
  // Row 3 of the constants holds the drop id used for random titles.
  int randomTitles = static_cast<int>(ConfigLoader::GetConfig<ConstConfig>(3)->value);
  for (int i = 0; i < 200; ++i) {
    auto row = Drop::RandomDropGroup(randomTitles);
    ASSERT_TRUE(row);
    std::set<int> titles;
    for (const auto& r : *row) titles.insert(r->propID);
    // The set drops duplicates, so equal sizes mean that no title appears twice in one draw.
    EXPECT_EQ(titles.size(), row->size());
    EXPECT_FALSE(row->empty());
  }
  for (const auto& level : *ConfigLoader::GetConfigsList<LevelConfig>()) {
    auto rows = Drop::RandomDropGroup(level->DropID);
    ASSERT_TRUE(rows && !rows->empty());
    // The propID of a level's first row must be the id of an existing title.
    EXPECT_TRUE(ConfigLoader::GetConfig<TitleConfig>((*rows)[0]->propID));
  }
  EXPECT_TRUE(log.Errors().empty());
  // Leaves no shipped rows behind for the tests that follow.
  ConfigLoader::Clear();
}
