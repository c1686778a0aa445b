// Screenshot checks of the wish screens in their main states against committed reference pictures.
#include "bless_reference.h"
#include "wish_fixture.h"

namespace wishtest {
namespace {

using blesstest::MatchesReference;

class WishLookTest : public WishTest {};

TEST_F(WishLookTest, WishScreenWithATypedWish) {
  PlayerStore::SaveIntData("Wish", 2);
  auto* p = Push<WishPanel>(UIPanelType::WishPanel);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(MatchesReference(front, "wish_screen_open"));
  // The text goes in after the first screenshot, so the two references differ by the typed wish on
  // the same open panel.
  Type(p->inputField, "家人身体健康，万事如意");
  EXPECT_TRUE(MatchesReference(front, "wish_screen_typed"));
}

TEST_F(WishLookTest, WishListWithThreeWishesAndEmpty) {
  auto* p = Push<WishListPanel>(UIPanelType::WishListPanel);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(MatchesReference(front, "wish_list_empty"));
  // The panel is left before the wishes are stored, so the next opening builds the list from them.
  p->OnExit();

  PlayerStore::SaveStringData("BlessingContents",
                              "愿望：家人平安，身体健康|愿望：今年考试顺利通过|愿望：早日见到远方的朋友");
  PlayerStore::SaveIntData("FirstWishDay", static_cast<int>(Unix(kStart)));
  // 30 hours after the first wish gives day 2 on the card.
  now = kStart + 30h;
  p = Push<WishListPanel>(UIPanelType::WishListPanel);
  EXPECT_TRUE(MatchesReference(front, "wish_list_first_page"));
  Tap(p->rightPageBtn);
  // Starts at 1 because the first background is already in the page shot. The tap before the loop
  // means these pictures show the second wish.
  for (size_t i = 1; i < p->selectBgs.size(); ++i) {
    Tap(p->refreshBtn);
    EXPECT_TRUE(MatchesReference(front, "wish_list_background_" + std::to_string(i))) << i;
  }
}

TEST_F(WishLookTest, ALongLatinWishStaysInsideTheCardsBorderOnEveryBackground) {
  // One long run without blanks, so the text cannot be wrapped between words and has to break or
  // shrink inside the card.
  PlayerStore::SaveStringData("BlessingContents", "WishingMyFamilyHealthHappinessAndGoodLuckIn2027!");
  PlayerStore::SaveIntData("FirstWishDay", static_cast<int>(Unix(kStart)));
  // 123 full days give day 124, which fills all three digits of the day count.
  now = kStart + 24h * 123;
  auto* p = Push<WishListPanel>(UIPanelType::WishListPanel);
  ASSERT_NE(p, nullptr);
  for (size_t i = 0; i < p->selectBgs.size(); ++i) {
    // The first pass takes the background shown on opening; each later pass steps on by one.
    if (i > 0) Tap(p->refreshBtn);
    EXPECT_TRUE(MatchesReference(front, "wish_list_long_latin_" + std::to_string(i))) << i;
  }
}

TEST_F(WishLookTest, SharedJoyAvailableAndWaiting) {
  PlayerStore::SaveIntData("Wish", 1);
  auto* p = Push<CopyJoyPanel>(UIPanelType::CopyJoyPanel);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(MatchesReference(front, "wish_joy_available"));
  p->OnExit();
  PlayerStore::SaveIntData("ShareCDStartTime", static_cast<int>(Unix(kStart)));
  // Ten minutes into the wait, so the panel must still show the share as used when it opens.
  now = kStart + 10min;
  // A wait stored while the screen was closed (a cloud restore) shows as taken.
  p = Push<CopyJoyPanel>(UIPanelType::CopyJoyPanel);
  EXPECT_EQ(p->shareTxt->text(), "1/1");
  EXPECT_TRUE(MatchesReference(front, "wish_joy_waiting"));
}

} // namespace
} // namespace wishtest
