// The province ranking, the area choice and the friends' ranking of the device flavour.
#include "rank_fixture.h"

#include "online/HostBridge.h"
#include "panels/ChoiceNotice.h"
#include "panels/RankPanels.h"

namespace blesstest {
namespace {

using engine::GameObject;

engine::Color TextColor(GameObject* row, const char* child) {
  return row->Find(child)->GetComponent<engine::Text>()->color();
}

// Live effect copies under a row's "Effect".
int Effects(GameObject* row) {
  int n = 0;
  for (const auto& e : row->Find("Effect")->children())
    n += e->activeSelf() && !e->destroyed();
  return n;
}

TEST_F(RankTest, TheSampleListIsRankedByScoreWithTheTopThreeMarked) {
  Boot();
  RankPanel* p = OpenRank();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(IsOpen(p));
  EXPECT_EQ(Rows(p), "1 湖北 10 紫气东来|2 广东 8 万福金安|3 湖南 5 大富大贵|"
                     "4 上海 3 前程似锦|5 河南 3 前程似锦|6 福建 1 前程似锦");
  EXPECT_FALSE(Shown(p->rankContent, "temple"));
  engine::Color colors[4];
  for (int k = 0; k < 4; ++k)
    ASSERT_TRUE(engine::Color::Parse(p->colors[static_cast<std::size_t>(k)], colors[k]));
  for (std::size_t i = 0; i < p->targets.size(); ++i) {
    SCOPED_TRACE(i);
    GameObject* row = p->targets[i];
    EXPECT_EQ(row->name, std::to_string(i));
    EXPECT_TRUE(row->activeInHierarchy());
    const bool top = i < 3;
    EXPECT_EQ(TextColor(row, "RankNum"), top ? colors[i] : engine::Color::white());
    EXPECT_EQ(TextColor(row, "State"), top ? colors[i] : colors[3]);
    EXPECT_EQ(Effects(row), top ? 1 : 0);
  }
  // Each of the top three carries its own effect.
  EXPECT_NE(p->targets[0]->Find("Effect")->GetChild(0)->GetComponent<engine::Image>()->sprite(),
            p->targets[1]->Find("Effect")->GetChild(0)->GetComponent<engine::Image>()->sprite());
}

TEST_F(RankTest, ALaterListReusesTheRowsAndHidesTheRest) {
  Boot();
  RankPanel* p = OpenRank();
  p->ShowRank(std::vector<RankData>{{"四川", 4}, {"北京", 9}});
  front.RunFrames(1);
  EXPECT_EQ(Rows(p), "1 北京 9 紫气东来|2 四川 4 万福金安");
  for (const char* hidden : {"2", "3", "4", "5", "temple"})
    EXPECT_FALSE(Shown(p->rankContent, hidden)) << hidden;
  // A row keeps only the effect of its current rank.
  EXPECT_EQ(Effects(p->targets[0]), 1);
  p->ShowRank(std::vector<RankData>{{"云南", 7}});
  front.RunFrames(1);
  EXPECT_EQ(Rows(p), "1 云南 7 紫气东来");
  EXPECT_FALSE(Shown(p->rankContent, "1"));
  EXPECT_EQ(Effects(p->targets[0]), 1);
  ASSERT_NE(p->emptyTxt, nullptr);
  EXPECT_FALSE(p->emptyTxt->gameObject()->activeSelf());
  // No list at all: every row hidden, and the list says why; an empty one says what to do.
  p->ShowRank(std::nullopt);
  for (const char* hidden : {"0", "1", "temple"})
    EXPECT_FALSE(Shown(p->rankContent, hidden)) << hidden;
  EXPECT_TRUE(p->emptyTxt->gameObject()->activeSelf());
  EXPECT_NE(p->emptyTxt->text().find("连不上"), std::string::npos);
  p->ShowRank(std::vector<RankData>{});
  EXPECT_TRUE(p->emptyTxt->gameObject()->activeSelf());
  EXPECT_NE(p->emptyTxt->text().find("选好你的地区"), std::string::npos);
}

TEST_F(RankTest, TheAvatarShowsOnTheRowOfThePlayersProvinceOnly) {
  const struct {
    int storedArea;
    const char* avatarRows;
  } cases[] = {
      {0, ""}, {19, "广东"}, {17, "湖北"}, {3, ""} /* 河北 is not in the list */, {99, ""} /* names no province */};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedArea);
    TearDown();
    SetUp();
    StoreArea(c.storedArea);
    Boot();
    RankPanel* p = OpenRank();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(AvatarRows(p), c.avatarRows);
  }
  RankPanel* p = dynamic_cast<RankPanel*>(run->game.ui.FindPanel(UIPanelType::RankPanel));
  p->ShowMyIcon(18);
  EXPECT_EQ(AvatarRows(p), "湖南");
  p->ShowMyIcon(0);
  EXPECT_EQ(AvatarRows(p), "");
}

TEST_F(RankTest, TheHostsAvatarIsThePictureOfEveryRow) {
  Boot();
  auto avatar = std::make_shared<engine::Sprite>();
  gm->game().headSprite = avatar;
  RankPanel* p = OpenRank();
  for (GameObject* row : p->targets)
    EXPECT_EQ(row->Find("Icon")->GetComponent<engine::Image>()->sprite(), avatar);
}

// The host's nickname and avatar arrive while the screens that show them are open: they redraw.
TEST_F(RankTest, TheHostsUserInfoReachesTheOpenAreaScreenAndRanking) {
  Boot();
  SelectAreaPanel* area = OpenArea();
  ASSERT_NE(area, nullptr);
  ASSERT_NE(area->userName, nullptr);
  ASSERT_NE(area->userName->text(), "福星高照");
  RankPanel* rank = OpenRank();
  ASSERT_NE(rank, nullptr);
  auto avatar = std::make_shared<engine::Sprite>();
  gm->game().headSprite = avatar; // as the avatar's download would have left it
  HostBridge::Of(*gm).OnUserInfo("福星高照", "");
  EXPECT_EQ(area->userName->text(), "福星高照");
  for (GameObject* row : rank->targets)
    EXPECT_EQ(row->Find("Icon")->GetComponent<engine::Image>()->sprite(), avatar);
}

TEST_F(RankTest, TheAreaScreenListsTheProvincesAndStartsWithNoneChosen) {
  Boot();
  SelectAreaPanel* p = OpenArea();
  ASSERT_NE(p, nullptr);
  const auto provinces = *ConfigLoader::GetConfigsList<ProvinceConfig>();
  ASSERT_EQ(provinces.size(), 34u);
  ASSERT_EQ(p->targets.size(), provinces.size());
  for (std::size_t i = 0; i < provinces.size(); ++i) {
    EXPECT_EQ(p->targets[i]->name, std::to_string(i));
    EXPECT_EQ(TextOf(p->targets[i], "Area"), provinces[i]->Province);
    EXPECT_TRUE(p->targets[i]->activeInHierarchy()) << i;
  }
  EXPECT_EQ(p->curArea->text(), "未知");
  EXPECT_EQ(Lit(p), LitExcept(34, -1));
  EXPECT_TRUE(Shown(p->changeBtn->gameObject(), ""));
  EXPECT_FALSE(p->grayChangeBtn->activeInHierarchy());

  // Confirming before a row is picked changes nothing and keeps the screen open.
  Tap(p->changeBtn);
  EXPECT_FALSE(PlayerStore::HasKey("UserArea"));
  EXPECT_TRUE(IsOpen(p));
}

TEST_F(RankTest, APickedAndConfirmedProvinceIsStoredOnceAndShownInTheRanking) {
  Boot();
  RankPanel* rank = OpenRank();
  Tap(rank->changeBtn);
  front.RunFrames(2);
  auto* p = dynamic_cast<SelectAreaPanel*>(run->game.ui.FindPanel(UIPanelType::SelectAreaPanel));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(IsOpen(p));
  // A second pick moves the mark; the last one counts.
  Tap(p->targets[2]);
  EXPECT_EQ(Lit(p), LitExcept(34, 2));
  EXPECT_EQ(p->selectAreaId, 3);
  Tap(p->targets[18]);
  EXPECT_EQ(Lit(p), LitExcept(34, 18));
  // The choice is final, so the game asks once more; "再看看" keeps the screen and stores nothing.
  Tap(p->changeBtn);
  front.RunFrames(1);
  ASSERT_NE(ChoiceNotice::Current(), nullptr);
  EXPECT_EQ(ChoiceNotice::Current()->message->text(), "确定选择广东吗？选择后不可更改");
  ChoiceNotice::Current()->Back();
  front.RunFrames(1);
  EXPECT_EQ(ChoiceNotice::Current(), nullptr);
  EXPECT_FALSE(PlayerStore::HasKey("UserArea"));
  EXPECT_TRUE(IsOpen(p));
  front.RunSeconds(0.5); // the notice's guard against stray taps has passed
  Tap(p->changeBtn);
  front.RunFrames(1);
  ASSERT_NE(ChoiceNotice::Current(), nullptr);
  ChoiceNotice::Current()->Confirm();
  front.RunFrames(1);
  EXPECT_EQ(PlayerStore::GetIntData("UserArea", 0), 19);
  EXPECT_EQ(p->curArea->text(), "广东");
  EXPECT_FALSE(IsOpen(p));
  EXPECT_TRUE(IsOpen(rank));
  EXPECT_EQ(AvatarRows(rank), "广东");

  // Opened again: the choice stands and the confirm button has given way to its greyed look.
  front.RunSeconds(0.5);
  Tap(rank->changeBtn);
  front.RunFrames(2);
  EXPECT_TRUE(IsOpen(p));
  EXPECT_FALSE(p->changeBtn->gameObject()->activeInHierarchy());
  EXPECT_TRUE(p->grayChangeBtn->activeInHierarchy());
  EXPECT_EQ(Lit(p), LitExcept(34, 18));
}

TEST_F(RankTest, TheThirdRowStoresAreaThree) {
  Boot();
  SelectAreaPanel* p = OpenArea();
  p->OnPick(2);
  p->Choose();
  EXPECT_EQ(PlayerStore::GetIntData("UserArea", 0), 3);
  EXPECT_EQ(p->curArea->text(), "河北");
}

TEST_F(RankTest, AStoredAreaIsMarkedAndCannotBeConfirmedAgain) {
  StoreArea(5);
  Boot();
  SelectAreaPanel* p = OpenArea();
  EXPECT_EQ(p->curArea->text(), "内蒙古");
  EXPECT_EQ(Lit(p), LitExcept(34, 4));
  EXPECT_FALSE(p->changeBtn->gameObject()->activeInHierarchy());
  EXPECT_TRUE(p->grayChangeBtn->activeInHierarchy());
  EXPECT_EQ(PlayerStore::GetIntData("UserArea", 0), 5);
}

TEST_F(RankTest, TheTestButtonUploadsOnTheFiftyFirstTapAfterEntry) {
  Boot();
  RankPanel* p = OpenRank();
  ASSERT_NE(p->cheatBtn, nullptr);
  for (int i = 0; i < RankPanel::kCheatTaps; ++i)
    p->cheatBtn->onClick.Invoke();
  EXPECT_EQ(p->cnt, 50);
  p->cheatBtn->onClick.Invoke(); // the upload; counting starts again
  EXPECT_EQ(p->cnt, 0);
  p->cheatBtn->onClick.Invoke();
  p->OnExit();
  p->OnEnter();
  EXPECT_EQ(p->cnt, 0);
  // The hidden button draws nothing and sits over the title: the screen's own buttons still work.
  Tap(p->cheatBtn);
  EXPECT_EQ(p->cnt, 1);
  EXPECT_TRUE(IsOpen(p));
}

TEST_F(RankTest, TheRankingClosesWithItsCloseButton) {
  Boot();
  RankPanel* p = OpenRank();
  Tap(p->closeBtn);
  EXPECT_FALSE(IsOpen(p));
  p = OpenRank(); // entered again: the same rows
  EXPECT_EQ(p->targets.size(), 6u);
}

TEST_F(RankTest, AreaNamesComeFromTheProvinceTable) {
  Boot();
  EXPECT_EQ(AreaRank::ProvinceName(0), "未知");
  EXPECT_EQ(AreaRank::ProvinceName(-2), "未知");
  EXPECT_EQ(AreaRank::ProvinceName(1), "北京");
  EXPECT_EQ(AreaRank::ProvinceName(34), "澳门");
  engine::LogCapture log;
  EXPECT_EQ(AreaRank::ProvinceName(99), "未知"); // a stored area the table lacks reads as none
  EXPECT_TRUE(log.Contains("99"));
}

TEST_F(RankTest, TheDeviceFlavourAsksNoCloudForTheRanking) {
  Boot();
  bool called = false;
  AreaRank::CallGetAreaRank(&gm->game(), [&](const std::optional<std::vector<RankData>>&) { called = true; });
  AreaRank::CallSetAreaRank(&gm->game());
  front.RunFrames(2);
  EXPECT_FALSE(called);
}

TEST_F(RankTest, TheFriendsRankingSaysWhereItShowsAndClosesBothWays) {
  Boot();
  auto* p = Push<FriendsRankPanel>(UIPanelType::FriendsRankPanel);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(IsOpen(p));
  EXPECT_NE(p->rankBody, nullptr);
  EXPECT_EQ(TextOf(p->gameObject(), "Frame/Card/Line1"), "好友排行在小游戏中展示");
  Tap(p->closeBtn);
  EXPECT_FALSE(IsOpen(p));
  p = Push<FriendsRankPanel>(UIPanelType::FriendsRankPanel);
  Tap(p->gameObject()->Find("Frame/OkBtn"));
  EXPECT_FALSE(IsOpen(p));
}

} // namespace
} // namespace blesstest
