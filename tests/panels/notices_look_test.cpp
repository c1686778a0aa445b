// The notice screens in their main states, drawn headless over a plain stand-in main screen and compared
// with the committed reference pictures under tests/panels/reference.
#include "bless_fixture.h"
#include "bless_reference.h"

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

TEST_F(NoticesLook, PaidReset) {
  Boot();
  ASSERT_NE(Push<ResetPanel>(UIPanelType::ResetPanel), nullptr);
  front.RunSeconds(0.5);
  EXPECT_TRUE(MatchesReference(front, "notice_reset"));
}

TEST_F(NoticesLook, ReadyNotice) {
  Boot();
  ASSERT_NE(Push<ReadyPanel>(UIPanelType::ReadyPanel), nullptr);
  front.RunSeconds(0.5);
  EXPECT_TRUE(MatchesReference(front, "notice_ready"));
}

TEST_F(NoticesLook, Tip) {
  Boot();
  auto* tip = Push<TipsPanel>(UIPanelType::TipsPanel);
  ASSERT_NE(tip, nullptr);
  tip->Init("许愿次数不足，集齐一组祝福语可获得愿望");
  front.RunSeconds(0.5);
  EXPECT_TRUE(MatchesReference(front, "notice_tip"));
}

} // namespace
} // namespace blesstest
