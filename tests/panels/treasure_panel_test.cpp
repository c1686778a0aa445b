// The treasure bag: owned titles six to a page, the treasure-bag level, and the exchange of one of every
// title for a wish and a higher tap reward.
#include "bless_fixture.h"

#include "panels/TreasureBagPanel.h"

#include <map>

namespace blesstest {

using engine::GameObject;

class TreasureBagTest : public PanelsTest {
protected:
  TreasureBagPanel* Open() { return Push<TreasureBagPanel>(UIPanelType::TreasureBagPanel); }
  static int TitleCount() { return static_cast<int>(ConfigLoader::GetConfigsList<TitleConfig>()->size()); }
  // The name of the title in table position `index`.
  static std::string TitleName(std::size_t index) { return (*ConfigLoader::GetConfigsList<TitleConfig>())[index]->Name; }
  // Every title of the table owned `others` times, apart from the counts given.
  static std::string OwnedText(const std::map<int, int>& counts, int others = 1) {
    std::string text;
    for (int id = 1; id <= TitleCount(); ++id) {
      auto it = counts.find(id);
      const int n = it == counts.end() ? others : it->second;
      text += (text.empty() ? "" : "|") + std::to_string(id) + "," + std::to_string(n);
    }
    return text;
  }
  static std::string Count(TreasureBagPanel* p, int k) { return TextOf(p->content, (std::to_string(k) + "/Button/Count").c_str()); }
  // "1" per shown slot, "0" per hidden one.
  static std::string Shown(TreasureBagPanel* p) {
    std::string s;
    for (GameObject* slot : p->targets) s += slot->activeSelf() ? '1' : '0';
    return s;
  }
};

TEST_F(TreasureBagTest, EveryTitleOfTheTableIsListedWithItsOwnedCount) {
  PlayerStore::SaveStringData("HadTitle", "1,5|3,1234|2,0");
  Boot();
  TreasureBagPanel* p = Open();
  const auto titles = *ConfigLoader::GetConfigsList<TitleConfig>();
  ASSERT_EQ(static_cast<int>(p->targets.size()), TitleCount());
  ASSERT_GT(TitleCount(), 6) << "the template's six slots are not enough, so the rest are made";
  for (int k = 0; k < TitleCount(); ++k) {
    GameObject* slot = p->targets[static_cast<std::size_t>(k)];
    EXPECT_EQ(slot->name, std::to_string(k));
    EXPECT_EQ(slot->parent(), p->content);
    EXPECT_EQ(TextOf(slot, "Button/Text"), titles[static_cast<std::size_t>(k)]->Name);
  }
  EXPECT_EQ(Count(p, 0), "005/1");
  EXPECT_EQ(Count(p, 1), "000/1");
  EXPECT_EQ(Count(p, 2), "1234/1");
  EXPECT_EQ(Count(p, 3), "000/1");
  // The header counts the kinds owned (a count of 0 owns none) of all the table holds.
  EXPECT_EQ(p->collectedTxt->text(), "已集齐祝福语 2/" + std::to_string(TitleCount()));
}

// The caption tells what each tap gives now, the bar the level row's experience.
TEST_F(TreasureBagTest, TheLevelRowGivesTheBarAndTheCaptionTheTapsReward) {
  struct Case {
    int level; // stored under the key with its trailing blank; -1 for none
    int exp;
    int clickReward; // 0: none stored
    const char* lvCnt;
    const char* lvTitle;
    float fill;
  };
  const Case cases[] = {
      {-1, 0, 0, "1", "祈福值：1", 0.0f}, // nothing stored: level 1, taps give 1
      {0, 5, 0, "1", "祈福值：1", 0.5f},  // level 0 reads as 1 (Exp 10)
      {2, 5, 3, "2", "祈福值：3", 0.25f}, // Exp 20, after the exchange that raised taps to 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    if (c.level >= 0) PlayerStore::SaveIntData("TrusureBagLevel ", c.level);
    PlayerStore::SaveIntData("TrusureBagLevel", 5); // the key without the blank is not the level
    PlayerStore::SaveIntData("TrusureBagExp", c.exp);
    PlayerStore::SaveIntData("Wish", 4);
    if (c.clickReward > 0) PlayerStore::SaveIntData("ClickReward", c.clickReward);
    Boot();
    TreasureBagPanel* p = Open();
    EXPECT_EQ(p->LvCnt->text(), c.lvCnt);
    EXPECT_EQ(p->LvTitle->text(), c.lvTitle);
    EXPECT_FLOAT_EQ(p->LvFill->fillAmount(), c.fill);
    EXPECT_EQ(p->redBagCnt->text(), "4");
  }
}

TEST_F(TreasureBagTest, NothingOwnedAnswersTheShortageTipAndChangesNothing) {
  Boot();
  TreasureBagPanel* p = Open();
  for (int k = 0; k < TitleCount(); ++k) EXPECT_EQ(Count(p, k), "000/1");
  Tap(p->oneKeyBtn);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0], "祝福语数量不足，无法兑换\n还差：" + TitleName(0) + "、" + TitleName(1) + " 等 " +
                         std::to_string(TitleCount()) + " 句");
  EXPECT_FALSE(PlayerStore::HasKey("HadTitle"));
  EXPECT_EQ(PlayerStore::GetIntData("Wish", 0), 0);
  EXPECT_EQ(gm->game().progression.CurClickReward, 1);
}

TEST_F(TreasureBagTest, OneExchangeTakesOneOfEachTitleForAWishAndTheLevelsTapReward) {
  PlayerStore::SaveStringData("HadTitle", OwnedText({{1, 2}, {2, 1}, {3, 5}}));
  PlayerStore::SaveIntData("Wish", 3);
  Boot();
  TreasureBagPanel* p = Open();
  Tap(p->rightPageBtn);
  Tap(p->oneKeyBtn);
  EXPECT_EQ(tips, std::vector<std::string>{"兑换成功：兑换成功1个愿望"});
  // Titles owned once are used up and leave the store; the others keep their order.
  EXPECT_EQ(PlayerStore::GetStringData("HadTitle", ""), "1,1|3,4");
  EXPECT_EQ(PlayerStore::GetIntData("Wish", 0), 4);
  EXPECT_EQ(PlayerStore::GetIntData("ClickReward", 0), 2);
  EXPECT_EQ(gm->game().progression.CurClickReward, 2);
  // The screen shows the new counts from the first page.
  EXPECT_EQ(p->redBagCnt->text(), "4");
  EXPECT_EQ(p->curInd, 0);
  EXPECT_EQ(Count(p, 0), "001/1");
  EXPECT_EQ(Count(p, 1), "000/1");
  EXPECT_EQ(Count(p, 2), "004/1");
  EXPECT_EQ(Shown(p), std::string(static_cast<std::size_t>(TitleCount()), '1'));

  Tap(p->oneKeyBtn);
  EXPECT_EQ(tips.back().rfind("祝福语数量不足，无法兑换\n还差：" + TitleName(1) + "、", 0), 0u) << tips.back();
  EXPECT_EQ(PlayerStore::GetStringData("HadTitle", ""), "1,1|3,4");
  EXPECT_EQ(PlayerStore::GetIntData("Wish", 0), 4);
}

TEST_F(TreasureBagTest, TwoOfEverythingExchangesTwiceAtTheStoredLevel) {
  PlayerStore::SaveStringData("HadTitle", OwnedText({}, 2));
  PlayerStore::SaveIntData("TrusureBagLevel ", 3);
  Boot();
  TreasureBagPanel* p = Open();
  Tap(p->oneKeyBtn);
  Tap(p->oneKeyBtn);
  Tap(p->oneKeyBtn);
  ASSERT_EQ(tips.size(), 3u);
  EXPECT_EQ(tips[1], "兑换成功：兑换成功1个愿望");
  EXPECT_EQ(tips[2].rfind("祝福语数量不足，无法兑换\n还差：", 0), 0u);
  EXPECT_EQ(PlayerStore::GetStringData("HadTitle", "x"), "");
  EXPECT_EQ(PlayerStore::GetIntData("Wish", 0), 2);
  EXPECT_EQ(PlayerStore::GetIntData("ClickReward", 0), 4);
}

TEST_F(TreasureBagTest, AStoredCountOfZeroIsNotATitleOwned) {
  // A restored store may hold an entry whose count is used up; it buys no wish.
  PlayerStore::SaveStringData("HadTitle", OwnedText({{2, 0}}));
  Boot();
  TreasureBagPanel* p = Open();
  Tap(p->oneKeyBtn);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].rfind("祝福语数量不足，无法兑换\n还差：", 0), 0u);
  EXPECT_NE(tips[0].find(TitleName(1)), std::string::npos) << "the title counted 0 is missing";
  EXPECT_EQ(PlayerStore::GetIntData("Wish", 0), 0);
}

TEST_F(TreasureBagTest, PagesOfSixHideTheSlotsOfEarlierPages) {
  Boot();
  TreasureBagPanel* p = Open();
  const int n = TitleCount();
  const int pages = (n + 5) / 6;
  EXPECT_EQ(p->totalPageCnt, pages);
  const engine::Vector2 top = engine::WidgetCenter(p->targets[0]);
  auto expectShown = [&](int firstShown) {
    std::string want;
    for (int k = 0; k < n; ++k) want += k < firstShown ? '0' : '1';
    EXPECT_EQ(Shown(p), want);
  };

  Tap(p->rightPageBtn);
  expectShown(6);
  front.RunFrames(1);
  // The first slot of the page takes the place of slot 0.
  EXPECT_NEAR(engine::WidgetCenter(p->targets[6]).y, top.y, 1.0f);
  EXPECT_NEAR(engine::WidgetCenter(p->targets[6]).x, top.x, 1.0f);
  for (int i = 1; i < pages + 2; ++i) Tap(p->rightPageBtn);
  EXPECT_EQ(p->curInd, pages - 1);
  expectShown(6 * (pages - 1));
  Tap(p->leftPageBtn);
  EXPECT_EQ(p->curInd, pages - 2);
  expectShown(6 * (pages - 2));
  for (int i = 0; i < pages + 2; ++i) Tap(p->leftPageBtn);
  EXPECT_EQ(p->curInd, 0);
  expectShown(0);

  // Every entry starts on the first page again.
  Tap(p->rightPageBtn);
  Tap(p->closeBtn);
  EXPECT_FALSE(IsOpen(p));
  Open();
  EXPECT_EQ(p->curInd, 0);
  expectShown(0);
}

} // namespace blesstest
