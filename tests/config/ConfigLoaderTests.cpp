/*
 * Checks how configuration tables are named, loaded, cached and looked up, and the ordered
 * dictionary and lookup helper used with them. The loader tests write a JSON table through the
 * fixture, look rows up through ConfigLoader, and compare both the answers and the exact errors
 * captured from the log. Loaded tables stay in a cache shared by all lookups, so a test that
 * rewrites a table already loaded must clear the cache or reload before it can see the new rows.
 */
#include "TableFixture.h"

#include "config/DictionaryExtension.h"
#include "engine/Log.h"

#include <map>

namespace ns1::ns2 {
// A record type two namespaces deep, to show that everything up to the last dot is dropped. The
// path functions need nothing from it but kFullName.
struct Inner {
  static constexpr const char* kFullName = "ns1.ns2.Inner";
};
} // namespace ns1::ns2

TEST(ConfigPath, NamesTablesAfterTheRecordType) {
  EXPECT_EQ(ConfigPath::RemoveNameSpece("Game.Config.TitleConfig"), "TitleConfig");
  EXPECT_EQ(ConfigPath::RemoveNameSpece("TitleConfig"), "TitleConfig");
  EXPECT_EQ(ConfigPath::GetPath<TitleConfig>(), "Configs/Json/TitleConfig");
  EXPECT_EQ(ConfigPath::GetPath<LevelConfig>(), "Configs/Json/LevelConfig");
  EXPECT_EQ(ConfigPath::FullName<ns1::ns2::Inner>(), "ns1.ns2.Inner");
  EXPECT_EQ(ConfigPath::GetPath<ns1::ns2::Inner>(), "Configs/Json/Inner");
  EXPECT_EQ(ConfigPath::GetPath("ShareConfig"), "Configs/Json/ShareConfig");
}

using ConfigLoaderTest = TableFixture;

TEST_F(ConfigLoaderTest, LoadsOnceAndMapsMembersByName) {
  // Row 2 leaves out Exp, Star and Limit on purpose, for the check on defaults below.
  Table("TitleConfig", R"({"id": 1, "Name": "福星高照", "Exp": 10, "Star": 2, "Limit": 999},
                         {"id": 2, "Name": "平安喜乐"})");
  auto t = ConfigLoader::GetConfig<TitleConfig>(1);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Name, "福星高照");
  EXPECT_EQ(t->Exp, 10);
  EXPECT_EQ(t->Star, 2);
  EXPECT_EQ(t->Limit, 999);
  EXPECT_EQ(ConfigLoader::GetConfig<TitleConfig>(2)->Limit, 0); // absent member keeps its default

  // The resource is read only on the first lookup: later lookups are served from the cache.
  Remove("TitleConfig");
  engine::LogCapture log;
  // This compares pointers, not contents: a second lookup must hand out the same record object.
  EXPECT_EQ(ConfigLoader::GetConfig<TitleConfig>(1), t);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ConfigLoaderTest, DuplicateIdKeepsTheRowsBeforeIt) {
  // Loading stops at the second row with id 2. Rows 1 and 2 stay with their first values, 10 and
  // 20; the value 30 is dropped and row 3 is never reached.
  Table("LevelConfig", R"({"id": 1, "ClickCnt": 10}, {"id": 2, "ClickCnt": 20}, {"id": 2, "ClickCnt": 30},
                         {"id": 3, "ClickCnt": 40})");
  {
    engine::LogCapture log;
    // The lookup that triggers the load fails even for id 1, which was read before the duplicate.
    // Later lookups find the rows that were kept and do not report the duplicate again.
    EXPECT_FALSE(ConfigLoader::GetConfig<LevelConfig>(1));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"配置表:Configs/Json/LevelConfig ID：2重复。"}));
  }
  engine::LogCapture log;
  EXPECT_EQ(ConfigLoader::GetConfig<LevelConfig>(1)->ClickCnt, 10);
  EXPECT_EQ(ConfigLoader::GetConfig<LevelConfig>(2)->ClickCnt, 20);
  EXPECT_FALSE(ConfigLoader::GetConfig<LevelConfig>(3));
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"配置表:Configs/Json/LevelConfig ID：3不存在。"}));
}

TEST_F(ConfigLoaderTest, MissingTableIsReportedAndRetriedOnEveryLookup) {
  for (int i = 0; i < 2; ++i) {
    engine::LogCapture log;
    EXPECT_FALSE(ConfigLoader::GetConfig<ShareConfig>(1));
    EXPECT_FALSE(ConfigLoader::GetConfigsList<ShareConfig>());
    EXPECT_FALSE(ConfigLoader::GetConfigs<ShareConfig>());
    int missing = 0;
    // Counts exact matches only. Three are expected per round, one from each kind of lookup, and
    // the second round shows that a missing table is not remembered as missing.
    for (const auto& e : log.Errors()) missing += e == "配置表:Configs/Json/ShareConfig 不存在。";
    EXPECT_EQ(missing, 3);
  }
  Table("ShareConfig", R"({"id": 1, "Content": "来祈福", "ImageURL": "Share/a.png"})");
  // The table is found without clearing the cache, because the failed lookups left nothing behind
  // that could hide it.
  EXPECT_EQ(ConfigLoader::GetConfig<ShareConfig>(1)->ImageURL, "Share/a.png");
}

TEST_F(ConfigLoaderTest, MalformedTablesAreReportedWithThePath) {
  struct Case {
    const char* text;
    const char* detail; // part of the parser's message
  } cases[] = {
      {"{\"info\": [", "parse"},
      {"[]", "info"},
      {"{\"rows\": []}", "info"},
      {"{\"info\": [1]}", "info[0]"},
      {"{\"info\": [{\"id\": \"1\"}]}", "info[0].id"},
      {"{\"info\": [{\"id\": 1, \"ClickCnt\": 1.5}]}", "ClickCnt"},
      {"{\"info\": [{\"id\": 1, \"LevelRange\": 5}]}", "LevelRange"},
      {"{\"info\": [{\"id\": 4294967296}]}", "id"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty cache, so no result can come from the case before it.
    ConfigLoader::Clear();
    Raw("LevelConfig", c.text);
    engine::LogCapture log;
    EXPECT_FALSE(ConfigLoader::GetConfigsList<LevelConfig>()) << c.text;
    auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u) << c.text;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(errors[0].rfind("配置表:Configs/Json/LevelConfig 格式错误：", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.detail), std::string::npos) << errors[0];
    // Unlike a table with a duplicate id, a malformed one leaves no cache entry at all.
    EXPECT_FALSE(ConfigLoader::configs().count("Configs/Json/LevelConfig")) << c.text;
  }
  // The number 1 is not taken as true for a boolean member.
  Raw("DropGroupConfig", R"({"info": [{"id": 1, "isFixed": 1}]})");
  engine::LogCapture log;
  EXPECT_FALSE(ConfigLoader::GetConfig<DropGroupConfig>(1));
  EXPECT_TRUE(log.Contains("isFixed"));
}

TEST_F(ConfigLoaderTest, WholeTableLookupsKeepTableOrder) {
  // Both helpers fetch the view anew on every call, so they hold no pointer across the Clear and
  // the reload further down. A table that cannot be loaded gives an empty list of ids.
  auto listIds = [] {
    std::vector<int> ids;
    if (const auto* list = ConfigLoader::GetConfigsList<LevelConfig>())
      for (const auto& r : *list) ids.push_back(r->id);
    return ids;
  };
  auto mapIds = [] {
    std::vector<int> ids;
    if (const auto* map = ConfigLoader::GetConfigs<LevelConfig>())
      for (const auto& [id, r] : *map) ids.push_back(id);
    return ids;
  };
  // The ids 7, 2, 5 are neither rising nor falling, so a container sorted by id could not pass.
  Table("LevelConfig", R"({"id": 7, "LevelRange": "1,3"}, {"id": 2, "LevelRange": "4,9"}, {"id": 5})");
  const auto* list = ConfigLoader::GetConfigsList<LevelConfig>();
  const auto* map = ConfigLoader::GetConfigs<LevelConfig>();
  ASSERT_TRUE(list && map);
  // Reading twice shows that a repeated call does not add the rows to the kept view again.
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(listIds(), (std::vector<int>{7, 2, 5}));
    EXPECT_EQ(mapIds(), (std::vector<int>{7, 2, 5}));
  }
  // Every call answers the one view kept with the cache, over the records the single-row lookup shares.
  EXPECT_EQ(ConfigLoader::GetConfigsList<LevelConfig>(), list);
  EXPECT_EQ(ConfigLoader::GetConfigs<LevelConfig>(), map);
  // List, map and single-row lookup must share the same record objects, not equal copies.
  EXPECT_EQ(map->Find(2)->get(), list->at(1).get());
  EXPECT_EQ(ConfigLoader::GetConfig<LevelConfig>(7).get(), list->at(0).get());
  EXPECT_EQ((*list)[0]->LevelRange, "1,3");

  // Forgotten and loaded afresh, or reloaded in place, the table answers its new rows.
  Table("LevelConfig", R"({"id": 4}, {"id": 1})");
  ConfigLoader::Clear();
  EXPECT_EQ(listIds(), (std::vector<int>{4, 1}));
  EXPECT_EQ(mapIds(), (std::vector<int>{4, 1}));
  Table("LevelConfig", R"({"id": 9})");
  // Loading over a cached table must replace the rows and both views together; the old ids 4 and 1
  // may not remain in either.
  ASSERT_TRUE(ConfigLoader::LoadConfigs<LevelConfig>(ConfigPath::GetPath<LevelConfig>()));
  EXPECT_EQ(listIds(), (std::vector<int>{9}));
  EXPECT_EQ(mapIds(), (std::vector<int>{9}));
}

TEST(DictionaryExtension, TryGetAnswersTheEmptyValueOnAMiss) {
  std::map<std::string, int> m{{"a", 3}};
  EXPECT_EQ(DictionaryExtension::TryGet(m, "a"), 3);
  // The empty value depends on the value type: 0 for an int here, a null pointer for the
  // shared_ptr below.
  EXPECT_EQ(DictionaryExtension::TryGet(m, "b"), 0);
  OrderedDict<int, std::shared_ptr<int>> d;
  d.Set(1, std::make_shared<int>(5));
  EXPECT_EQ(*DictionaryExtension::TryGet(d, 1), 5);
  EXPECT_EQ(DictionaryExtension::TryGet(d, 2), nullptr);
}

TEST(OrderedDict, KeepsInsertionOrderThroughChangesAndRemovals) {
  OrderedDict<std::string, int> d;
  // The second Set of "c" overwrites its value, and Add refuses "a" because it exists, leaving 2
  // in place. Once "c" has been removed, setting it again puts it at the end, which gives a, b, c
  // with 2, 4, 5.
  d.Set("c", 1);
  d.Set("a", 2);
  d.Set("c", 3);
  d["b"] = 4;
  EXPECT_FALSE(d.Add("a", 9));
  EXPECT_TRUE(d.Remove("c"));
  d.Set("c", 5);
  std::vector<std::pair<std::string, int>> entries(d.begin(), d.end());
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{{"a", 2}, {"b", 4}, {"c", 5}}));
  // Removing "c" moved "b" one place forward, and a lookup by key must still reach its value.
  EXPECT_EQ(*d.Find("b"), 4);
}
