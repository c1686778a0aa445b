/*
 * Checks that the game data asset is parsed into cats, levels, ad rewards and blessings, and that
 * bad text is refused. Parse takes the text and a name used in error messages, while Load reads
 * the shipped asset.
 */
#include "config/GameData.h"

#include "engine/Log.h"

#include <gtest/gtest.h>

TEST(GameData, ParsesCatsInDesignerOrderAndFindsThemById) {
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  // The cats are listed as 3 then 1, so a list sorted by id would fail.
  auto data = GameData::Parse(R"({"CatInfoes": [{"id": 3}, {"id": 1}],
      "LevelDatas": [{"id": 1, "name": "初来乍到", "needExp": 10, "award": 1}],
      "AdRewardTypes": [{"id": 1, "adBlessingUp": 3, "adAutoBlessSeconds": 30, "adLimitBlessingUp": 5,
                         "adGetBlessingRange": [100, 300]}],
      "BlessingDatas": [{"count": 5}], "WishCost": 2})",
                              "test");
  ASSERT_TRUE(data);
  ASSERT_EQ(data->CatInfoes().size(), 2u);
  EXPECT_EQ(data->CatInfoes()[0].id, 3);
  EXPECT_EQ(data->GetCatInfo(1).id, 1);
  // An unknown id answers a blank entry with id 0 and no pictures, so callers can tell a miss by
  // the id.
  CatInfo none = data->GetCatInfo(9);
  EXPECT_EQ(none.id, 0);
  EXPECT_FALSE(none.sketch);
  EXPECT_FALSE(none.character);
  EXPECT_EQ(data->LevelDatas()[0].name, "初来乍到");
  EXPECT_EQ(data->AdRewardTypes()[0].adGetBlessingRange, (std::vector<int>{100, 300}));
  EXPECT_EQ(data->BlessingDatas()[0].count, 5);
  EXPECT_EQ(data->WishCost(), 2);
}

TEST(GameData, MalformedAssetIsReportedAndAnswersNone) {
  engine::LogCapture log;
  // A list of the wrong type, a member of the wrong type and text that is not JSON each give no
  // data and exactly one logged error.
  EXPECT_FALSE(GameData::Parse("{\"CatInfoes\": 3}", "Data/GameData"));
  EXPECT_FALSE(GameData::Parse("{\"CatInfoes\": [{\"name\": 1}]}", "Data/GameData"));
  EXPECT_FALSE(GameData::Parse("not json", "Data/GameData"));
  EXPECT_EQ(log.Errors().size(), 3u);
  EXPECT_TRUE(log.Contains("Data/GameData"));
}

TEST(GameData, TheShippedAssetHoldsFourCatsStartingWithCatOne) {
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  engine::LogCapture log; // pictures may not be drawn yet
  auto data = GameData::Load();
  ASSERT_TRUE(data);
  std::vector<int> ids;
  for (const auto& c : data->CatInfoes()) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
}
