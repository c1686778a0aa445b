// The settings' offer of the newest local backup: it says what the backup holds and takes it only once the
// player confirms.
#include "notices_fixture.h"

#include "core/CloudMerge.h"
#include "core/StoreKeys.h"
#include "panels/ChoiceNotice.h"
#include "panels/SettingPanel.h"

#include <nlohmann/json.hpp>

namespace noticetest {
namespace {

TEST_F(NoticesTest, TheBackupOfferSaysWhatItHoldsAndTakesItOnlyOnceConfirmed) {
  Seed([] {
    GameUserData kept = cloudmerge::FreshRecord();
    kept.Level = "6";
    kept.BlessingContents = "愿望：一|愿望：二";
    const nlohmann::json list = nlohmann::json::array(
        {{{"time", 1767268800}, {"record", nlohmann::json::parse(kept.ToJson())}}});
    engine::PlayerPrefs::SetString(StoreKeys::CloudBackups, list.dump());
  });
  Boot();
  auto* settings = Push<SettingPanel>(UIPanelType::SettingPanel);
  ASSERT_NE(settings, nullptr);

  settings->OnClickRestore();
  ChoiceNotice* notice = ChoiceNotice::Current();
  ASSERT_NE(notice, nullptr);
  const std::string& says = notice->message->text();
  EXPECT_NE(says.find("等级 6"), std::string::npos) << says;
  EXPECT_NE(says.find("愿望 2 个"), std::string::npos) << says;
  EXPECT_NE(says.find("01-01"), std::string::npos) << says; // the day it was kept
  Tap(notice->otherBtn);
  Frames(2);
  EXPECT_EQ(PlayerStore::GetIntData(StoreKeys::Level, 0), 1); // thought better of it: nothing taken
  EXPECT_TRUE(gm->game().HasLocalBackup());

  settings->OnClickRestore();
  ASSERT_NE(ChoiceNotice::Current(), nullptr);
  ChoiceNotice::Current()->Confirm();
  Frames(2);
  EXPECT_EQ(PlayerStore::GetIntData(StoreKeys::Level, 0), 6);
  EXPECT_EQ(PlayerStore::GetStringData(StoreKeys::BlessingContents).value_or(""), "愿望：一|愿望：二");
  EXPECT_EQ(gm->game().progression.CurLevel, 6);
}

} // namespace
} // namespace noticetest
