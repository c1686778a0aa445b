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

class RedBagsWaiting : public MainScreenTest {
protected:
  void BootWithRedBags() {
    PlayerPrefs::SetInt("BlessingCnt", 6);
    PlayerPrefs::SetInt("RedBag", 2);
    PlayerPrefs::SetInt("Level", 3);
    StoreRow({"0", "1", "0", "0"});
    Boot();
    Tap(main->goBtn);
    front.RunSeconds(0.3); // the point floats up from the button
  }
  // The broken screens must never become the reference.
  static bool Updating() { return std::getenv("BLESSING_UPDATE_REFERENCE") != nullptr; }
  static std::filesystem::path Diff(const std::string& name) {
    return std::filesystem::path(BLESSING_BUILD_DIR) / "screenshot-diffs" / (name + "_diff.png");
  }
};

TEST_F(RedBagsWaiting, LookWithATitleLit) {
  BootWithRedBags();
  EXPECT_TRUE(blesstest::MatchesReference(front, "main_red_bags"));
}

// The check itself: a screen that lost a badge or shows another label fails, by its region even where the
// whole frame changes too little to notice, and leaves its diff picture in the build tree.
TEST_F(RedBagsWaiting, AMissingBadgeFailsTheCheck) {
  if (Updating()) GTEST_SKIP() << "not while the references are rewritten";
  BootWithRedBags();
  engine::GameObject* badge = main->redBag->Find("Badge");
  ASSERT_NE(badge, nullptr);
  const auto region = screencheck::RegionOf("red bag badge", badge, front);
  ASSERT_TRUE(blesstest::MatchesReference(front, "main_red_bags", {region}));
  std::filesystem::remove(Diff("main_red_bags"));
  badge->SetActive(false);
  const auto result = blesstest::MatchesReference(front, "main_red_bags", {region});
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("region red bag badge"), std::string::npos) << result.message();
  EXPECT_TRUE(std::filesystem::exists(Diff("main_red_bags")));
}

TEST_F(RedBagsWaiting, AChangedLabelFailsTheCheckByItsRegion) {
  if (Updating()) GTEST_SKIP() << "not while the references are rewritten";
  BootWithRedBags();
  ASSERT_EQ(main->blessingCnt->text(), "7/10");
  const auto region = screencheck::RegionOf("points", main->blessingCnt->gameObject(), front);
  ASSERT_TRUE(blesstest::MatchesReference(front, "main_red_bags", {region}));
  main->blessingCnt->SetText("8/10");
  const auto result = blesstest::MatchesReference(front, "main_red_bags", {region});
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("region points"), std::string::npos) << result.message();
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
