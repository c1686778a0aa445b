/*
 * Tests TableChecker from two sides: the shipped tables must pass every check, and a scratch copy
 * with a few tables spoiled must give the violations each test lists. A test overwrites or removes
 * table files through the fixture, runs Check, then looks for violations by table, row id, field
 * and a part of the message. Many tests also pin the total count, so one mistake must not cause
 * extra reports from other checks. The resource root, the table cache and the registered checks
 * are static state, so tests put back what they change.
 */
#include "TableFixture.h"

#include "config/TableChecker.h"
#include "engine/Log.h"

#include <algorithm>
#include <regex>

TEST(ShippedTables, PassEveryCheck) {
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  // Cleared before and after the test, so that rows loaded under another root cannot mix with the
  // shipped ones.
  ConfigLoader::Clear();
  // Opened before CheckAll so that errors logged while the tables load are seen as well as the
  // violations.
  engine::LogCapture log;
  auto violations = TableChecker::CheckAll();
  EXPECT_TRUE(violations.empty()) << TableChecker::FormatReport(violations);
  EXPECT_TRUE(log.Errors().empty());
  ConfigLoader::Clear();
}

TEST(ShippedTables, HoldWhatTheScreensShow) {
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  ConfigLoader::Clear();
  auto titles = *ConfigLoader::GetConfigsList<TitleConfig>();
  EXPECT_GE(titles.size(), 24u);
  for (const auto& t : titles) EXPECT_EQ(t->Name.size(), 12u) << t->Name; // four CJK characters in UTF-8
  auto provinces = *ConfigLoader::GetConfigsList<ProvinceConfig>();
  // An ASSERT, because front() and back() below must not run on an empty list.
  ASSERT_EQ(provinces.size(), 34u);
  EXPECT_EQ(provinces.front()->Province, "北京");
  EXPECT_EQ(provinces.back()->Province, "澳门");
  EXPECT_GE(ConfigLoader::GetConfigsList<ShareConfig>()->size(), 3u);
  EXPECT_GE(ConfigLoader::GetConfigsList<ShieldingConfig>()->size(), 30u);
  // The first levels come fast: needs never shrink as levels go up.
  auto levels = *ConfigLoader::GetConfigsList<LevelConfig>();
  // Strict: two neighbouring rows with the same need fail too. Starting at 1 gives each row a
  // predecessor, and a table with no rows skips the loop.
  for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_GT(levels[i]->ClickCnt, levels[i - 1]->ClickCnt);
  ConfigLoader::Clear();
}

// A copy of the shipped tables with one table replaced per test.
class BrokenTables : public TableFixture {
protected:
  // The base set-up must come first: it creates the scratch folder that the copy is written into
  // and points the resource root at it.
  void SetUp() override {
    TableFixture::SetUp();
    CopyRealTables();
  }
  // Log lines raised during the checks go to a capture that ends with this call. A test that has
  // to read them calls CheckAll itself, as the allowed-tables test does.
  TableViolations Check() {
    engine::LogCapture quiet;
    return TableChecker::CheckAll();
  }
  // Looks for one violation at an exact place. A row of nullopt does not mean any row: it matches
  // only violations about the table as a whole. Leaving problemPart out accepts whatever wording,
  // so such a call tests the place alone.
  static bool Has(const TableViolations& vs, const std::string& table, std::optional<int> row, const std::string& field,
                  const std::string& problemPart = "") {
    return std::any_of(vs.begin(), vs.end(), [&](const TableViolation& v) {
      return v.table == table && v.rowId == row && v.field == field && v.problem.find(problemPart) != std::string::npos;
    });
  }
};

// The baseline for the counts below: the untouched copy gives no violations, so whatever a later
// test finds comes from its own edit. The second Check runs only when the expectation fails, since
// gtest builds the message then.
TEST_F(BrokenTables, TheCopyPasses) { EXPECT_TRUE(Check().empty()) << TableChecker::FormatReport(Check()); }

// Ranges 1 to 3 and 6 to 9 leave levels 4 to 5 uncovered, and no row has id 1. Both are faults of
// the table, so they carry no row id. The other five belong to rows: a need of 0, a range with one
// number, a range running backwards, and the drops 77 and 0.
TEST_F(BrokenTables, LevelRowsMustCoverEveryLevelWithAPositiveNeed) {
  Table("LevelConfig", R"({"id": 2, "LevelRange": "1,3", "ClickCnt": 10, "DropID": 2},
                         {"id": 3, "LevelRange": "6,9", "ClickCnt": 0, "DropID": 2},
                         {"id": 4, "LevelRange": "10", "ClickCnt": 5, "DropID": 77},
                         {"id": 5, "LevelRange": "12,11", "ClickCnt": 5, "DropID": 0})");
  auto vs = Check();
  EXPECT_TRUE(Has(vs, "LevelConfig", std::nullopt, "", "4 到 5")) << TableChecker::FormatReport(vs);
  EXPECT_TRUE(Has(vs, "LevelConfig", std::nullopt, "", "id 为 1"));
  EXPECT_TRUE(Has(vs, "LevelConfig", 3, "ClickCnt"));
  EXPECT_TRUE(Has(vs, "LevelConfig", 4, "LevelRange"));
  EXPECT_TRUE(Has(vs, "LevelConfig", 4, "DropID", "77"));
  EXPECT_TRUE(Has(vs, "LevelConfig", 5, "LevelRange", "首级大于末级"));
  EXPECT_TRUE(Has(vs, "LevelConfig", 5, "DropID"));
  // The exact count also shows that the unusable ranges of rows 4 and 5 add no further gap reports
  // after level 9.
  EXPECT_EQ(vs.size(), 7u) << TableChecker::FormatReport(vs);
}

TEST_F(BrokenTables, LevelRangesThatStartAboveOneLeaveAGap) {
  // Coverage is measured from level 1, not from the first row, so a table starting at 2 has the
  // gap 1 to 1. Id 1 and drop 2 are valid, which leaves this as the only violation.
  Table("LevelConfig", R"({"id": 1, "LevelRange": "2,10", "ClickCnt": 10, "DropID": 2})");
  auto vs = Check();
  ASSERT_EQ(vs.size(), 1u) << TableChecker::FormatReport(vs);
  EXPECT_TRUE(Has(vs, "LevelConfig", std::nullopt, "", "等级 1 到 1"));
}

// Names are stored as "name,flag" entries joined by '|', so a name holding either separator could
// not be read back, and a repeated name would be a repeated key. Each faulty row is otherwise well
// formed, to tie each report to one cause.
TEST_F(BrokenTables, TitleIdsRunWithoutGapsAndNamesAreUsableKeys) {
  std::string rows;
  for (int id = 1; id <= 30; ++id) {
    std::string name = id == 5 ? "福,星" : id == 6 ? "平安|喜乐" : id == 7 ? "吉祥如意" : "称号" + std::to_string(id);
    // Rows 7 and 8 share a name. The report is expected on the later row and names the earlier
    // one.
    if (id == 8) name = "吉祥如意";
    // The last row takes id 31 instead of 30. That makes a gap in this table and also leaves title
    // 30 missing for the tables that refer to it.
    int shown = id == 30 ? 31 : id;
    rows += (id > 1 ? "," : "") + std::string("{\"id\": ") + std::to_string(shown) + ", \"Name\": \"" + name +
            "\", \"Limit\": " + (id == 1 ? "0" : "999") + "}";
  }
  Table("TitleConfig", rows);
  auto vs = Check();
  EXPECT_TRUE(Has(vs, "TitleConfig", 5, "Name", "','"));
  EXPECT_TRUE(Has(vs, "TitleConfig", 6, "Name", "'|'"));
  EXPECT_TRUE(Has(vs, "TitleConfig", 8, "Name", "与 id 7 重复"));
  EXPECT_TRUE(Has(vs, "TitleConfig", 31, "id"));
  EXPECT_TRUE(Has(vs, "TitleConfig", 1, "Limit"));
  // A reference from another table: row 30 of the shipped drop groups still names title 30, which
  // is gone.
  EXPECT_TRUE(Has(vs, "DropGroupConfig", 30, "propID", "30")) << TableChecker::FormatReport(vs);
}

// An entry reads count, group, weight: "1,9,5" asks for one row of group 9, which does not exist.
// Drop 1 takes 4 from group 1, which has an isBack row and lists propID 2 twice. Drop 3 has two
// numbers instead of three, and drop 4 has a piece that is no number.
TEST_F(BrokenTables, DropsMustNameExistingGroupsWithEnoughRows) {
  Table("DropConfig", R"({"id": 1, "DorpGroupString": "4,1,100"}, {"id": 2, "DorpGroupString": "1,2,100|1,9,5"},
                        {"id": 3, "DorpGroupString": "1,3"}, {"id": 4, "DorpGroupString": "0,4,0|1,x,1"},
                        {"id": 10, "DorpGroupString": "3,6,10"})");
  Table("DropGroupConfig", R"({"id": 1, "groupId": 1, "propID": 1, "dropWeight": 5},
      {"id": 2, "groupId": 1, "propID": 2, "dropWeight": 5}, {"id": 3, "groupId": 1, "propID": 2, "dropWeight": 5, "isBack": true},
      {"id": 4, "groupId": 2, "propID": 3, "dropWeight": 5}, {"id": 5, "groupId": 3, "propID": 99, "dropWeight": 1},
      {"id": 6, "groupId": 4, "propID": 4, "dropWeight": -1}, {"id": 7, "groupId": 6, "propID": 5, "dropWeight": 1},
      {"id": 8, "groupId": 6, "propID": 6, "dropWeight": 0, "isFixed": true})");
  auto vs = Check();
  const auto report = TableChecker::FormatReport(vs);
  EXPECT_TRUE(Has(vs, "DropConfig", 1, "DorpGroupString", "isBack")) << report;
  EXPECT_TRUE(Has(vs, "DropConfig", 1, "DorpGroupString", "出现多次")) << report;
  EXPECT_TRUE(Has(vs, "DropConfig", 2, "DorpGroupString", "没有掉落组 9")) << report;
  EXPECT_TRUE(Has(vs, "DropConfig", 3, "DorpGroupString", "三个数字")) << report;
  EXPECT_TRUE(Has(vs, "DropConfig", 4, "DorpGroupString")) << report;
  // Group 6 has rows 7 and 8, so asking for 3 is one too many. The fixed row counts towards the 2
  // although its weight is 0.
  EXPECT_TRUE(Has(vs, "DropConfig", 10, "DorpGroupString", "最多只能掉落 2 行")) << report;
  EXPECT_TRUE(Has(vs, "DropGroupConfig", 5, "propID", "99")) << report;
  EXPECT_TRUE(Has(vs, "DropGroupConfig", 6, "dropWeight")) << report;
  EXPECT_FALSE(Has(vs, "DropGroupConfig", 8, "dropWeight")) << report; // a fixed row needs no weight
}

TEST_F(BrokenTables, ZeroCountAndZeroWeightEntriesAreReported) {
  // The drop ids that other tables may name stay in place. A missing one would add violations
  // there, as DropID 77 does in the level test, and spoil the count of two.
  Table("DropConfig", R"({"id": 1, "DorpGroupString": "4,1,100"}, {"id": 2, "DorpGroupString": "0,2,100"},
                        {"id": 3, "DorpGroupString": "1,3,0"}, {"id": 4, "DorpGroupString": "1,4,100"},
                        {"id": 10, "DorpGroupString": "1,5,100"})");
  auto vs = Check();
  EXPECT_TRUE(Has(vs, "DropConfig", 2, "DorpGroupString", "数量 0")) << TableChecker::FormatReport(vs);
  EXPECT_TRUE(Has(vs, "DropConfig", 3, "DorpGroupString", "权重 0"));
  EXPECT_EQ(vs.size(), 2u) << TableChecker::FormatReport(vs);
}

// The missing type 3 is reported for the whole table, the bad Value for its own row: 55 in the
// type 2 row is refused, while 3 in the type 1 row passes.
TEST_F(BrokenTables, AdOffersNeedOneRowPerTypeAndARainDrop) {
  Table("AdConfig", R"({"id": 1, "Type": 1, "Value": "3", "AdCD2": "5,10"},
                      {"id": 2, "Type": 2, "Value": "55", "AdCD2": "5,10"})");
  auto vs = Check();
  EXPECT_TRUE(Has(vs, "AdConfig", std::nullopt, "", "Type 为 3"));
  EXPECT_TRUE(Has(vs, "AdConfig", 2, "Value", "55"));
  EXPECT_EQ(vs.size(), 2u) << TableChecker::FormatReport(vs);
}

// Six rows hold one fault each and id 7 is absent, which makes seven. Id 1 is valid, and id 2 may
// be absent without a report. In row 8 the second entry lacks its second number; in row 9 both
// second numbers are 0.
TEST_F(BrokenTables, NamedConstantsMustBePresentAndWellFormed) {
  Table("ConstConfig", R"({"id": 1, "value": 30}, {"id": 3, "value": 42}, {"id": 4, "value": 0.5},
                         {"id": 5, "value": 50, "stringVal": "分享得祈福值"}, {"id": 6, "value": -5},
                         {"id": 8, "stringVal": "1,3|2"}, {"id": 9, "stringVal": "0,0|1,0"})");
  auto vs = Check();
  const auto report = TableChecker::FormatReport(vs);
  EXPECT_TRUE(Has(vs, "ConstConfig", std::nullopt, "", "id 为 7")) << report;
  EXPECT_TRUE(Has(vs, "ConstConfig", 3, "value", "42")) << report;
  EXPECT_TRUE(Has(vs, "ConstConfig", 4, "value")) << report;
  EXPECT_TRUE(Has(vs, "ConstConfig", 5, "stringVal", "{0}")) << report;
  EXPECT_TRUE(Has(vs, "ConstConfig", 6, "value")) << report;
  EXPECT_TRUE(Has(vs, "ConstConfig", 8, "stringVal")) << report;
  EXPECT_TRUE(Has(vs, "ConstConfig", 9, "stringVal")) << report;
  EXPECT_EQ(vs.size(), 7u) << report;
}

// What the game can live with: a rain chance above 100 (every tap catches) and no blocked-word table at all
// (the filter does nothing), which the start only warns of. A blocked-word table that is there but broken, and
// a constant no int holds, still refuse the start.
TEST_F(BrokenTables, AllowedTablesPassAndTheirNearMissesDoNot) {
  // Valid rows for the constants except id 6. The text ends in a comma so that each step below can
  // append its own row 6.
  const std::string consts = R"({"id": 1, "value": 30}, {"id": 3, "value": 1}, {"id": 4, "value": 5},
      {"id": 5, "value": 50, "stringVal": "分享{0}"}, {"id": 7, "value": 100},
      {"id": 8, "stringVal": "1,30|2,40"}, {"id": 9, "stringVal": "2,20|3,50"}, )";
  Table("ConstConfig", consts + R"({"id": 6, "value": 150})");
  Remove("ShieldingConfig");
  {
    // CheckAll is called directly here because Check would discard the warning this block looks
    // for.
    engine::LogCapture log;
    auto vs = TableChecker::CheckAll();
    EXPECT_TRUE(vs.empty()) << TableChecker::FormatReport(vs);
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    EXPECT_TRUE(log.Contains("ShieldingConfig 不存在")) << "a warning names the missing table";
  }
  // The name is a number where a text is needed. The table fails to load as a whole, so the
  // violation has no row id.
  Raw("ShieldingConfig", R"({"info": [{"id": 1, "name": 7}]})");
  // 3e9 is above 2147483647, the largest int. It must be reported, not cut down to fit, although
  // 150 passed above.
  Table("ConstConfig", consts + R"({"id": 6, "value": 3e9})");
  auto vs = Check();
  EXPECT_TRUE(Has(vs, "ShieldingConfig", std::nullopt, "", "name")) << TableChecker::FormatReport(vs);
  EXPECT_TRUE(Has(vs, "ConstConfig", 6, "value", "超出整数范围")) << TableChecker::FormatReport(vs);
  EXPECT_EQ(vs.size(), 2u) << TableChecker::FormatReport(vs);
}

// Levels 2 and 4 lack the first level, and row 2 adds a negative Exp and a zero ClickCnt. The
// second table has levels 1, 4 and 4: the gap is 2 to 3, and the repeat is reported on the later
// row.
TEST_F(BrokenTables, TreasureBagLevelsStartAtOneWithoutGaps) {
  Table("TreasureBagConfig", R"({"id": 1, "Level": 2, "Exp": 10, "ClickCnt": 2}, {"id": 2, "Level": 4, "Exp": -1, "ClickCnt": 0})");
  auto vs = Check();
  EXPECT_TRUE(Has(vs, "TreasureBagConfig", std::nullopt, "", "Level 为 1"));
  EXPECT_TRUE(Has(vs, "TreasureBagConfig", 2, "Exp"));
  EXPECT_TRUE(Has(vs, "TreasureBagConfig", 2, "ClickCnt"));
  Table("TreasureBagConfig", R"({"id": 1, "Level": 1, "ClickCnt": 2}, {"id": 2, "Level": 4, "ClickCnt": 3}, {"id": 3, "Level": 4, "ClickCnt": 3})");
  // The table was rewritten after the first Check with no Clear between, so this call has to see
  // the new text and not the rows loaded before.
  vs = Check();
  EXPECT_TRUE(Has(vs, "TreasureBagConfig", std::nullopt, "", "2 到 3")) << TableChecker::FormatReport(vs);
  EXPECT_TRUE(Has(vs, "TreasureBagConfig", 3, "Level", "重复"));
}

// Three unrelated tables are broken at once, and each gives one violation. The id gap is reported
// on row 3, the first after it, while a table without rows has no row to name.
TEST_F(BrokenTables, ProvincesShareAndBlockedWords) {
  Table("ProvinceConfig", R"({"id": 1, "Province": "北京"}, {"id": 3, "Province": "天津"})");
  Table("ShareConfig", "");
  Table("ShieldingConfig", R"({"id": 1, "name": ""})");
  auto vs = Check();
  EXPECT_TRUE(Has(vs, "ProvinceConfig", 3, "id"));
  EXPECT_TRUE(Has(vs, "ShareConfig", std::nullopt, ""));
  EXPECT_TRUE(Has(vs, "ShieldingConfig", 1, "name"));
  EXPECT_EQ(vs.size(), 3u) << TableChecker::FormatReport(vs);
}

// A missing file, a JSON text cut short and a repeated id each become one violation for the whole
// table. Checks that need an unreadable table must stay silent: drop groups name titles, yet none
// is reported here although TitleConfig could not be loaded.
TEST_F(BrokenTables, LoadFailuresBecomeViolations) {
  Remove("ShareConfig");
  Raw("TitleConfig", "{\"info\": [");
  Table("ProvinceConfig", R"({"id": 1, "Province": "北京"}, {"id": 1, "Province": "天津"})");
  auto vs = Check();
  EXPECT_TRUE(Has(vs, "ShareConfig", std::nullopt, "", "不存在"));
  EXPECT_TRUE(Has(vs, "TitleConfig", std::nullopt, "", "格式错误"));
  EXPECT_TRUE(Has(vs, "ProvinceConfig", std::nullopt, "", "ID：1重复"));
  EXPECT_EQ(vs.size(), 3u) << TableChecker::FormatReport(vs); // no knock-on reports from the absent tables
}

TEST_F(BrokenTables, RegisteredChecksRunAfterTheBuiltInOnes) {
  // The check reads its table through ConfigLoader, as a check may do while CheckAll runs.
  TableChecker::RegisterCheck("extra", [](TableViolations& out) {
    auto ads = ConfigLoader::GetConfigsList<AdConfig>();
    out.push_back({"AdConfig", ads->front()->id, "AdCD2", "extra"});
  });
  auto vs = Check();
  // Removed before the ASSERT, which leaves the test when it fails. The registration is static, so
  // a check left behind would add its violation to every later test.
  TableChecker::UnregisterCheck("extra");
  ASSERT_EQ(vs.size(), 1u);
  EXPECT_EQ(vs[0], (TableViolation{"AdConfig", 1, "AdCD2", "extra"}));
  EXPECT_TRUE(Check().empty());
}

// The row id and the field are left out together with their blanks when a violation has none.
// Lines are joined without a closing newline, and an empty list gives the pass text instead of a
// count of 0.
TEST(TableCheckerReport, OneLinePerViolation) {
  TableViolations vs{{"LevelConfig", 3, "ClickCnt", "应至少为 1"}, {"ShareConfig", std::nullopt, "", "至少需要一行"}};
  EXPECT_EQ(TableChecker::FormatReport(vs),
            "配置表检查发现 2 处错误：\n  LevelConfig id 3 ClickCnt: 应至少为 1\n  ShareConfig: 至少需要一行");
  EXPECT_EQ(TableChecker::FormatReport({}), "配置表检查通过");
}
