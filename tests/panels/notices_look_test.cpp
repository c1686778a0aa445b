// The notice screens in their main states, drawn headless over a plain stand-in main screen and compared
// with the committed reference pictures under tests/panels/reference.
#include "bless_fixture.h"
#include "bless_reference.h"

#include "panels/ChoiceNotice.h"
#include "panels/Privacy.h"
#include "panels/ReadyPanel.h"
#include "panels/ResetPanel.h"
#include "panels/SettingPanel.h"
#include "panels/TipsPanel.h"

namespace blesstest {
namespace {

using NoticesLook = PanelsTest;

TEST_F(NoticesLook, PrivacyNoticeFirstAndLastPage) {
  Boot();
  engine::GameObject* o = engine::Instantiate("UI/Panels/Privacy");
  ASSERT_NE(o, nullptr);
  auto* notice = o->GetComponent<Privacy>();
  ASSERT_NE(notice, nullptr);
  front.RunFrames(2);
  EXPECT_TRUE(MatchesReference(front, "notice_privacy_first"));
  notice->ShowPage(static_cast<int>(notice->pages.size()) - 1);
  front.RunFrames(1);
  EXPECT_TRUE(MatchesReference(front, "notice_privacy_last"));
}

TEST_F(NoticesLook, SettingsOnAndOff) {
  Boot();
  auto* p = Push<SettingPanel>(UIPanelType::SettingPanel);
  ASSERT_NE(p, nullptr);
  front.RunSeconds(0.5);
  EXPECT_TRUE(MatchesReference(front, "notice_settings_on"));
  Tap(p->audioOpen);
  Tap(p->BGMOpen);
  front.RunFrames(2);
  EXPECT_TRUE(MatchesReference(front, "notice_settings_off"));
}

// The screens with one main state, each alone over the main screen.
TEST_F(NoticesLook, ResetReadyNoticeAndTip) {
  Boot();
  const struct {
    UIPanelType type;
    const char* reference;
  } cases[] = {{UIPanelType::ResetPanel, "notice_reset"},
               {UIPanelType::ReadyPanel, "notice_ready"},
               {UIPanelType::TipsPanel, "notice_tip"}};
  for (const auto& c : cases) {
    BasePanel* panel = Push<BasePanel>(c.type);
    ASSERT_NE(panel, nullptr) << c.reference;
    if (auto* tip = dynamic_cast<TipsPanel*>(panel)) tip->Init("许愿次数不足，集齐一组祝福语可获得愿望");
    front.RunSeconds(0.5);
    EXPECT_TRUE(MatchesReference(front, c.reference));
    panel->OnExit();
  }
}

// The notice with two choices, as the back key's question and as the answer to a refused login.
TEST_F(NoticesLook, TheQuestionBeforeQuittingAndTheRefusedLogin) {
  Boot();
  ASSERT_NE(ChoiceNotice::Open(run->game, "退出游戏", "福气都为你存好了，\n确定要离开福猫吗？", {"继续祈福", nullptr},
                               {"退出游戏", nullptr}),
            nullptr);
  front.RunSeconds(0.5);
  EXPECT_TRUE(MatchesReference(front, "notice_quit"));
  ChoiceNotice::Open(run->game, "温馨提示", "今日游戏时长已用完", {"重新登录", nullptr}, {"退出游戏", nullptr});
  front.RunSeconds(0.5);
  EXPECT_TRUE(MatchesReference(front, "notice_refused"));
  ChoiceNotice::Current()->Close();
}

} // namespace
} // namespace blesstest
