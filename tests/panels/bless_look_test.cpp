// Every blessing screen and the treasure bag in its main states, drawn headless and compared with the
// committed reference pictures under tests/panels/reference.
#include "bless_fixture.h"
#include "bless_reference.h"

#include "panels/BlessingBagPanel.h"
#include "panels/BlessingPanel.h"
#include "panels/GetBlessNamePanel.h"
#include "panels/InfoPanel.h"
#include "panels/TreasureBagPanel.h"

namespace blesstest {

// Each test boots the game, opens one screen through the UI manager and compares the frame with a
// named reference picture, with taps or another Init leading to the next state. Store values go in
// before Boot, because the manager reads them there. The fixture's fixed random seed keeps the
// drawn row of titles the same from run to run.
TEST_F(PanelsTest, LookOfTheCatChoice) {
  // With cat 3 added to the always open cat 1, both pages show one open and one locked cat.
  PlayerStore::SaveStringData("UnlcokCats", "3");
  Boot();
  auto* p = Push<BlessingPanel>(UIPanelType::BlessingPanel);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(MatchesReference(front, "cats_first_page"));
  Tap(p->content->Find("0/Icon"));
  EXPECT_TRUE(MatchesReference(front, "cats_selected"));
  Tap(p->rightPageBtn);
  front.RunFrames(2);
  EXPECT_TRUE(MatchesReference(front, "cats_second_page"));
}

TEST_F(PanelsTest, LookOfTheBlessingBag) {
  Boot();
  ASSERT_NE(Push<BlessingBagPanel>(UIPanelType::BlessingBagPanel), nullptr);
  EXPECT_TRUE(MatchesReference(front, "bag"));
}

TEST_F(PanelsTest, LookOfTheAward) {
  Boot();
  ASSERT_FALSE(gm->game().progression.randomTitles.empty());
  const std::string inRow = gm->game().progression.randomTitles.At(0).first;
  auto* p = Push<GetBlessNamePanel>(UIPanelType::GetBlessNamePanel);
  ASSERT_NE(p, nullptr);
  p->Init(inRow);
  front.RunSeconds(1.0);
  EXPECT_TRUE(MatchesReference(front, "award_in_row"));
  // Init on the panel already open swaps its title without another push. The plain picture holds
  // only while this title is outside the drawn row.
  p->Init("百年好合");
  front.RunSeconds(1.0);
  EXPECT_TRUE(MatchesReference(front, "award_plain"));
}

TEST_F(PanelsTest, LookOfTheInformation) {
  Boot();
  auto* p = Push<InfoPanel>(UIPanelType::InfoPanel);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(MatchesReference(front, "info_page1"));
  Tap(p->rightPageBtn);
  EXPECT_TRUE(MatchesReference(front, "info_page2"));
}

TEST_F(PanelsTest, LookOfTheTreasureBag) {
  PlayerStore::SaveStringData("HadTitle", "1,2|2,1|3,5|7,12|30,1234");
  PlayerStore::SaveIntData("Wish", 3);
  PlayerStore::SaveIntData("TrusureBagExp", 4);
  Boot();
  auto* p = Push<TreasureBagPanel>(UIPanelType::TreasureBagPanel);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(MatchesReference(front, "treasure_first_page"));
  for (int i = 0; i < 4; ++i) Tap(p->rightPageBtn);
  front.RunFrames(2);
  EXPECT_TRUE(MatchesReference(front, "treasure_last_page"));
}

} // namespace blesstest
