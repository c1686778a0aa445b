// The ranking screens in their main states, drawn headless over the stand-in main screen and compared with
// the committed reference pictures under tests/panels/reference.
#include "bless_reference.h"
#include "rank_fixture.h"

namespace blesstest {
namespace {

using RankLook = RankTest;

TEST_F(RankLook, RankingWithoutAndWithTheOwnProvince) {
  Boot();
  RankPanel* rank = OpenRank();
  ASSERT_NE(rank, nullptr);
  front.RunSeconds(0.5);
  EXPECT_TRUE(MatchesReference(front, "rank_list"));
  rank->ShowMyIcon(19);
  front.RunFrames(1);
  EXPECT_TRUE(MatchesReference(front, "rank_own_province"));
}

TEST_F(RankLook, AreaChoiceBeforeAndAfter) {
  Boot();
  OpenRank();
  SelectAreaPanel* p = OpenArea();
  ASSERT_NE(p, nullptr);
  front.RunSeconds(0.5);
  EXPECT_TRUE(MatchesReference(front, "area_none_chosen"));
  p->OnPick(18);
  p->Choose();
  front.RunSeconds(2.0); // the confirmation over the ranking has risen and gone
  run->game.ui.PushPanel(UIPanelType::SelectAreaPanel);
  front.RunSeconds(0.5);
  EXPECT_TRUE(MatchesReference(front, "area_chosen"));
}

TEST_F(RankLook, FriendsRanking) {
  Boot();
  ASSERT_NE(Push<FriendsRankPanel>(UIPanelType::FriendsRankPanel), nullptr);
  front.RunSeconds(0.5);
  EXPECT_TRUE(MatchesReference(front, "friends_rank"));
}

} // namespace
} // namespace blesstest
