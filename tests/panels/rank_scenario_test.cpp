// The ranking screens in the whole booted game, played through the headless driver: from the main screen's
// buttons to the area stored and kept across a restart.
#include "notices_fixture.h"

namespace noticetest {
namespace {

using RankScenario = NoticesTest;

TEST_F(RankScenario, TheMainScreenOpensTheRankingWhereTheAreaIsChosenOnceAndKept) {
  Boot();
  std::ostringstream out, err;
  const char* script = R"(tap GamePanel.rankBtn
frames 2
expect RankPanel shown
expect RankPanel.rankContent/0/Area 湖北
expect RankPanel.rankContent/2/State 大富大贵
expect RankPanel.rankContent/1/Icon inactive
tap RankPanel.changeBtn
frames 2
expect SelectAreaPanel shown
expect SelectAreaPanel.curArea 未知
tap SelectAreaPanel.changeBtn
expect SelectAreaPanel shown
expect-store UserArea (none)
tap SelectAreaPanel.content/18
tap SelectAreaPanel.changeBtn
expect-store UserArea (none)
wait 0.5
tap ChoiceNotice/Frame/okBtn
frames 2
expect SelectAreaPanel hidden
expect-store UserArea 19
expect RankPanel.rankContent/1/Icon active
expect RankPanel.rankContent/0/Icon inactive
restart
frames 60
tap ReadyPanel.closeBtn
frames 2
tap GamePanel.rankBtn
frames 2
expect RankPanel.rankContent/1/Icon active
tap RankPanel.changeBtn
frames 2
expect SelectAreaPanel.curArea 广东
expect SelectAreaPanel.changeBtn inactive
expect SelectAreaPanel.grayChangeBtn active
tap SelectAreaPanel.closeBtn
tap RankPanel.closeBtn
expect RankPanel hidden
tap GamePanel.friendsRankBtn
frames 2
expect FriendsRankPanel shown
tap FriendsRankPanel.closeBtn
expect FriendsRankPanel hidden
)";
  EXPECT_EQ(game->RunScript(script, out, err), 0) << err.str() << out.str();
}

} // namespace
} // namespace noticetest
