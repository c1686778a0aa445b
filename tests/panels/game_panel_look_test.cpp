// The main screen's look in its main states, against committed reference pictures.
#include "bless_reference.h"
#include "game_panel_fixture.h"

namespace maintest {
namespace {

using engine::PlayerPrefs;

TEST_F(MainScreenTest, LookOfAFreshStart) {
  Boot();
  front.RunSeconds(0.5);
  EXPECT_TRUE(blesstest::MatchesReference(front, "main_fresh"));
}

TEST_F(MainScreenTest, LookWithRedBagsWaitingAndATitleLit) {
  PlayerPrefs::SetInt("BlessingCnt", 6);
  PlayerPrefs::SetInt("RedBag", 2);
  PlayerPrefs::SetInt("Level", 3);
  StoreRow({"0", "1", "0", "0"});
  Boot();
  Tap(main->goBtn);
  front.RunSeconds(0.3); // the point floats up from the button
  EXPECT_TRUE(blesstest::MatchesReference(front, "main_red_bags"));
}

TEST_F(MainScreenTest, LookOfALitRowWithItsWishWaiting) {
  PlayerPrefs::SetInt("UsingCatId", 3);
  StoreRow({"1", "1", "1", "1"});
  Boot();
  front.RunSeconds(0.5);
  EXPECT_TRUE(blesstest::MatchesReference(front, "main_all_lit"));
}

TEST_F(MainScreenTest, LookOfTheAutomaticBlessingWithAnotherCat) {
  PlayerPrefs::SetInt("UsingCatId", 4);
  Boot();
  main->AutoClick();
  front.RunSeconds(1.2);
  EXPECT_TRUE(blesstest::MatchesReference(front, "main_auto_bless"));
}

} // namespace
} // namespace maintest
