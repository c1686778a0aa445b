// The wish screen: the blocked-word filter, making a wish, the first-wish time, the icon cycle, entering.
#include "wish_fixture.h"

#include "config/Util.h"
#include "panels/GamePanel.h"

namespace wishtest {
namespace {

class WishPanelTest : public WishTest {
protected:
  WishPanel* Open() { return Push<WishPanel>(UIPanelType::WishPanel); }
};

struct FilterCase {
  const char* name;
  const char* typed;
  const char* left;
};

TEST_F(WishPanelTest, BlockedWordsAndCharactersTheFontCannotDrawAreTakenOutWhileTyping) {
  const FilterCase cases[] = {
      // Every 坏 and every 人 goes, also the 人 of 好人 outside the word.
      {"word and its characters", "愿望：好人坏人", "愿望：好"},
      // The probe keeps only Chinese characters, so a blank and a letter do not hide the word.
      {"split by a blank and a letter", "坏 a 人", " a "},
      // 傻B: the probe never holds a Latin letter, so the word never matches.
      {"Latin letter never matches", "你傻B", "你傻B"},
      {"several words", "你是笨蛋，讨厌", "你是，"},
      // Taking out 坏人 leaves 大笨, a word the first probe did not hold: the change filters again.
      {"re-run until clean", "大坏人笨", ""},
      {"nothing blocked", "愿望：身体健康", "愿望：身体健康"},
      // Emoji would show as empty boxes on the card and in its picture.
      {"emoji at the end", "新年快乐🎉😊", "新年快乐"},
      {"an emoji with its skin tone and variation selector", "点赞👍🏻好✌️", "点赞好"},
      {"a byte that is no UTF-8", "福\xff到", "福到"},
      // The emoji goes first; what is left then holds the blocked word 坏人.
      {"an emoji inside a blocked word", "坏🎉人", ""},
      {"Latin, digits and punctuation stay", "Happy 2027, 万事如意！（全家）", "Happy 2027, 万事如意！（全家）"},
  };
  WishPanel* p = Open();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->shielding.size(), 5u);
  for (const auto& c : cases) {
    p->inputField->SetText(c.typed);
    EXPECT_EQ(p->inputField->text(), c.left) << c.name;
  }
  // Typed on the keyboard, character by character as the IME commits them.
  p->inputField->SetText("愿望：");
  Type(p->inputField, "坏");
  EXPECT_EQ(p->inputField->text(), "愿望：坏") << "a single character is no word";
  Type(p->inputField, "人");
  EXPECT_EQ(p->inputField->text(), "愿望：");
  Type(p->inputField, "平安");
  Type(p->inputField, "😊");
  EXPECT_EQ(p->inputField->text(), "愿望：平安");
}

TEST_F(WishPanelTest, ProbeKeepsOnlyCommonIdeographs) {
  EXPECT_EQ(WishPanel::Probe("愿望：好 a1人！"), "愿望好人");
  EXPECT_EQ(WishPanel::Probe("𠀀龥一"), "龥一") << "U+20000 lies outside, U+9FA5 and U+4E00 inside";
  EXPECT_EQ(WishPanel::RemoveCharsOf("坏人好人", "坏人"), "好");
}

TEST_F(WishPanelTest, MakingAWishSpendsOneAndStoresTheText) {
  PlayerStore::SaveIntData("Wish", 1);
  WishPanel* p = Open();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->redBagCnt->text(), "x1");
  EXPECT_EQ(p->inputField->text(), "愿望：");
  Type(p->inputField, "家人平安");
  Shot("wish_typed");
  Tap(p->costBtn);

  EXPECT_EQ(StoredText("BlessingContents"), "愿望：家人平安");
  EXPECT_EQ(Stored("Wish"), 0);
  EXPECT_EQ(p->redBagCnt->text(), "x0");
  EXPECT_EQ(p->inputField->text(), "愿望：") << "the input starts again from the default text";
  EXPECT_TRUE(tips.empty());
  EXPECT_TRUE(p->entered()) << "the screen stays open after a wish";
  Shot("wish_made");

  // None left: a tip, nothing spent or stored.
  Type(p->inputField, "万事如意");
  Tap(p->costBtn);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0], "许愿次数不足");
  EXPECT_EQ(StoredText("BlessingContents"), "愿望：家人平安");
  EXPECT_EQ(Stored("Wish"), 0);
}

TEST_F(WishPanelTest, EmptyOrDefaultWishSpendsNothing) {
  PlayerStore::SaveIntData("Wish", 2);
  WishPanel* p = Open();
  ASSERT_NE(p, nullptr);
  for (const char* text : {"愿望：", "", "   "}) {
    p->inputField->SetText(text);
    p->OnCost();
    EXPECT_EQ(Stored("Wish"), 2) << '"' << text << '"';
  }
  EXPECT_EQ(StoredText("BlessingContents"), "(none)");
  EXPECT_EQ(Stored("FirstWishDay"), 0);
  EXPECT_TRUE(tips.empty());
}

TEST_F(WishPanelTest, BarInAWishIsStoredFullWidthSoEveryWishComesBackWhole) {
  PlayerStore::SaveIntData("Wish", 2);
  WishPanel* p = Open();
  ASSERT_NE(p, nullptr);
  p->inputField->SetText("平安|喜乐");
  p->OnCost();
  p->inputField->SetText("愿望：团圆");
  p->OnCost();
  auto wishes = PlayerStore::GetStringListData("BlessingContents");
  ASSERT_TRUE(wishes.has_value());
  EXPECT_EQ(*wishes, (std::vector<std::string>{"平安｜喜乐", "愿望：团圆"}));
}

TEST_F(WishPanelTest, FirstWishTimeIsWrittenOnce) {
  PlayerStore::SaveIntData("Wish", 2);
  WishPanel* p = Open();
  ASSERT_NE(p, nullptr);
  p->inputField->SetText("愿望：一");
  p->OnCost();
  EXPECT_EQ(Stored("FirstWishDay"), Unix(kStart));
  now = kStart + 26h;
  p->inputField->SetText("愿望：二");
  p->OnCost();
  EXPECT_EQ(Stored("FirstWishDay"), Unix(kStart));
  EXPECT_EQ(Stored("Wish"), 0);
}

TEST_F(WishPanelTest, IconButtonCyclesAllButTheLastIcon) {
  WishPanel* p = Open();
  ASSERT_NE(p, nullptr);
  const int n = static_cast<int>(p->icons.size());
  ASSERT_GE(n, 3);
  std::vector<int> seen;
  for (int i = 0; i < n + 1; ++i) {
    Tap(p->refreshBtn);
    seen.push_back(p->iconInd);
    EXPECT_EQ(p->icon->sprite(), p->icons[static_cast<size_t>(p->iconInd)]);
  }
  std::vector<int> expected;
  for (int i = 0; i < n + 1; ++i)
    expected.push_back((i + 1) % (n - 1));
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Stored("WishIconInd"), seen.back());

  // A stored index at the last icon shows it until the button is pressed.
  p->OnExit();
  PlayerStore::SaveIntData("WishIconInd", n - 1);
  p = Open();
  EXPECT_EQ(p->icon->sprite(), p->icons.back());
  Shot("wish_last_icon");
  Tap(p->refreshBtn);
  EXPECT_EQ(p->iconInd, 0);
}

TEST_F(WishPanelTest, EnteringClearsTheBadgeAndRunsThePendingAllLitActionOnce) {
  PlayerStore::SaveIntData("Wish", 1);
  PlayerStore::SaveIntData("WishNew", 1);
  auto* main = dynamic_cast<GamePanel*>(run->game.ui.FindPanel(UIPanelType::GamePanel));
  ASSERT_NE(main, nullptr);
  ASSERT_NE(main->wishBtn, nullptr);
  engine::GameObject* badge = main->wishBtn->gameObject()->Find("New");
  ASSERT_NE(badge, nullptr);
  main->UpdateWishRed();
  ASSERT_TRUE(badge->activeSelf()) << "a new wish shows the badge";
  int runs = 0;
  WishPanel* p = WishPanel::Open(run->game.ui, [&runs] { ++runs; });
  ASSERT_NE(p, nullptr);
  front.RunFrames(2);
  EXPECT_EQ(Stored("WishNew"), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(badge->activeSelf()) << "entering the wish screen clears the main screen's badge";
  Shot("wish_open");
  p->OnExit();
  Push<WishPanel>(UIPanelType::WishPanel);
  EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace wishtest
