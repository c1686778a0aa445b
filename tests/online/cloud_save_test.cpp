// The cloud save against a host that answers as the test says: the record sent, the restore, the score, the
// whole-record check, the sync digest with its backup, and the upload that is sent again.
#include "HostFixture.h"

#include "engine/Timers.h"

namespace hosttest {
namespace {

using nlohmann::json;

class CloudSaveTest : public HostTest {
protected:
  Call UploadNow() {
    gm->UploadSaveData();
    EXPECT_EQ(fake->CallsNamed("setUserData"), 1);
    return fake->calls.back();
  }
};

TEST_F(CloudSaveTest, AnUploadSendsEveryMemberInOrderWithUnsetOnesEmptyAndIntsDefaultingToZero) {
  engine::PlayerPrefs::DeleteKey("AudioOpen");
  GameManager::SaveIntData("Wish", 2);
  GameManager::SaveIntData("TrusureBagLevel ", 4);
  GameManager::SaveIntData("UserArea", -3);
  const Call c = UploadNow();
  const auto record = Data(c);
  std::vector<std::string> names;
  for (auto& [k, v] : record.items()) {
    names.push_back(k);
    EXPECT_TRUE(v.is_string()) << k;
  }
  std::vector<std::string> expected;
  for (const auto& m : GameUserData::Members()) expected.emplace_back(m.name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(record["AudioOpen"], "0"); // never stored: the upload reads ints with default 0
  EXPECT_EQ(record["RedBagWish"], "2");
  EXPECT_EQ(record["TrusureBagLevel"], "4");
  EXPECT_EQ(record["UserArea"], "-3");
  EXPECT_EQ(record["BlessingContents"], "");
  EXPECT_EQ(record["Level"], "1"); // GameInit stored the first level
}

TEST_F(CloudSaveTest, ARestoreStoresTheRecordAndAnEmptyAreaKeepsTheStoredOne) {
  struct Case {
    std::string area;
    int stored;
  };
  for (const Case& c : {Case{"", 5}, Case{"7", 7}}) {
    SCOPED_TRACE(c.area);
    GameManager::SaveIntData("UserArea", 5);
    gm->OnUserDataAnswer(Answer(Record({{"Level", "3"}, {"RedBagWish", "2"}, {"UserArea", c.area},
                                        {"BlessingContents", "愿望：一|愿望：二"}, {"HadTitle", "3,1|5,2"}})));
    EXPECT_EQ(GameManager::GetIntData("Level", 0), 3);
    EXPECT_EQ(GameManager::GetIntData("Wish", 0), 2);
    EXPECT_EQ(GameManager::GetIntData("UserArea", 0), c.stored);
    EXPECT_EQ(gm->CurLevel, 3); // the game started again from the store
    // An upload right after sends back the same texts.
    const auto sent = Data(UploadNow());
    EXPECT_EQ(sent["BlessingContents"], "愿望：一|愿望：二");
    EXPECT_EQ(sent["HadTitle"], "3,1|5,2");
    fake->Answer(true, "{}");
  }
}

TEST_F(CloudSaveTest, ARowThatArrivesLitHasPaidItsWishAndOneThatArrivesUnlitHasNot) {
  struct Case {
    std::string row;
    bool paid;
  };
  for (const Case& c : {Case{"福星高照,1|吉祥如意,1|心想事成,1|万事如意,1", true},
                        Case{"福星高照,1|吉祥如意,0|心想事成,1|万事如意,1", false}}) {
    SCOPED_TRACE(c.row);
    GameManager::SaveIntData("RandomTitlesWished", c.paid ? 0 : 1); // what this device held before
    gm->OnUserDataAnswer(Answer(Record({{"RedBagWish", "1"}, {"RandomTitles", c.row}})));
    EXPECT_EQ(GameManager::GetIntData("RandomTitlesWished", -1), c.paid ? 1 : 0);
    if (c.paid) {
      EXPECT_FALSE(gm->PayLitRowWish()) << "a restored lit row paid its wish again";
      EXPECT_EQ(GameManager::GetIntData("Wish", 0), 1);
    }
  }
}

TEST_F(CloudSaveTest, ANewPlayerGetsTheSoundsOnAndTheGameStartsAgain) {
  GameManager::SaveIntData("AudioOpen", 0);
  GameManager::SaveIntData("Level", 4);
  mainScreens = 0;
  gm->OnUserDataAnswer("{}");
  EXPECT_EQ(GameManager::GetIntData("AudioOpen", 0), 1);
  EXPECT_EQ(GameManager::GetIntData("BGMOpen", 0), 1);
  EXPECT_EQ(GameManager::GetIntData("Level", 0), 4);
  EXPECT_EQ(mainScreens, 1);
  EXPECT_EQ(fake->cloudValues.size(), 1u);
}

TEST_F(CloudSaveTest, ARecordBadInOneMemberStoresNothingAndNamesIt) {
  struct Case {
    const char* what;
    json data;
    const char* member;
  };
  json missing = Record();
  missing.erase("HadTitle");
  json notString = Record();
  notString["BlessingCnt"] = 5;
  const std::vector<Case> cases{
      {"not a number", Record({{"Level", "3x"}}), "Level"},
      {"beyond 32 bits", Record({{"RedBag", "4294967296"}}), "RedBag"},
      {"area not a number", Record({{"UserArea", "abc"}}), "UserArea"},
      {"member missing", missing, "HadTitle"},
      {"member not a text", notString, "BlessingCnt"},
      {"not an object", json::array({1, 2}), "JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json data = c.data;
    if (data.is_object()) data["BlessingContents"] = "愿望：不该出现";
    GameManager::SaveIntData("Level", 2);
    engine::LogCapture log;
    mainScreens = 0;
    gm->OnUserDataAnswer(json{{"data", data}}.dump());
    EXPECT_EQ(GameManager::GetIntData("Level", 0), 2);
    EXPECT_FALSE(GameManager::GetStringData("BlessingContents").has_value());
    EXPECT_TRUE(log.Contains(c.member));
    EXPECT_EQ(mainScreens, 0);
  }
  engine::LogCapture log;
  gm->OnUserDataAnswer("not json");
  EXPECT_FALSE(log.Errors().empty());
}

TEST_F(CloudSaveTest, TheScoreCountsWishesToMakeAndWishesWritten) {
  struct Case {
    const char* contents;
    const char* score;
  };
  for (const Case& c : {Case{"愿望：一|愿望：二|愿望：三", "5"}, Case{nullptr, "2"}}) {
    fake->cloudValues.clear();
    engine::PlayerPrefs::DeleteKey("BlessingContents");
    if (c.contents) GameManager::SaveStringData("BlessingContents", c.contents);
    GameManager::SaveIntData("Wish", 1);
    gm->ChangeRedBagWish(1);
    ASSERT_EQ(fake->cloudValues.size(), 1u);
    ASSERT_EQ(fake->cloudValues[0].size(), 1u);
    EXPECT_EQ(fake->cloudValues[0][0].key, "score");
    EXPECT_EQ(fake->cloudValues[0][0].value, c.score);
  }
  fake->cloudValues.clear();
  gm->ChangeRedBagWish(-1);
  EXPECT_TRUE(fake->cloudValues.empty());
}

TEST_F(CloudSaveTest, LocalProgressTheCloudNeverSawIsUploadedInsteadOfRestoredOver) {
  // The last exchange: the cloud holds the record of level 2.
  GameManager::SaveIntData("Level", 2);
  gm->UploadSaveData();
  const Call first = fake->Answer(true, "{\"ok\":true}");
  const json cloudRecord = json::parse(first.data);
  // Played on, then killed before any hide: nothing of it reached the cloud.
  GameManager::SaveIntData("Level", 5);
  gm->OnUserDataAnswer(Answer(cloudRecord));
  EXPECT_EQ(GameManager::GetIntData("Level", 0), 5);
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  EXPECT_EQ(Data(fake->calls.back())["Level"], "5");
  EXPECT_FALSE(GameManager::HasLocalBackup());
}

TEST_F(CloudSaveTest, ARestoreOverOtherProgressKeepsABackupThatTheSettingsPutBack) {
  GameManager::SaveIntData("Level", 6);
  GameManager::SaveStringData("BlessingContents", "愿望：本机");
  // Another device moved the cloud on: its record wins, the local one is kept.
  gm->OnUserDataAnswer(Answer(Record({{"Level", "9"}, {"BlessingContents", "愿望：云端"}})));
  EXPECT_EQ(GameManager::GetIntData("Level", 0), 9);
  ASSERT_TRUE(GameManager::HasLocalBackup());
  fake->calls.clear();
  ASSERT_TRUE(gm->RestoreLocalBackup());
  EXPECT_EQ(GameManager::GetIntData("Level", 0), 6);
  EXPECT_EQ(GameManager::GetStringData("BlessingContents").value_or(""), "愿望：本机");
  EXPECT_FALSE(GameManager::HasLocalBackup());
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1); // and the cloud hears of it
  EXPECT_EQ(Data(fake->calls.back())["Level"], "6");
}

TEST_F(CloudSaveTest, AFreshDeviceRestoresWithoutABackupOfNothing) {
  gm->OnUserDataAnswer(Answer(Record({{"Level", "3"}})));
  EXPECT_EQ(GameManager::GetIntData("Level", 0), 3);
  EXPECT_FALSE(GameManager::HasLocalBackup());
}

TEST_F(CloudSaveTest, AFailedUploadIsSentAgainOneAtATimeWithTheLatestRecord) {
  GameManager::SaveIntData("Level", 2);
  gm->UploadSaveData();
  GameManager::SaveIntData("Level", 3);
  gm->UploadSaveData(); // while the first is in flight: it waits
  EXPECT_EQ(fake->CallsNamed("setUserData"), 1);
  fake->Answer(false, "connection error");
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_TRUE(gm->uploadPending());
  // After the back-off the latest record goes.
  Frames(60 * 6);
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  EXPECT_EQ(Data(fake->calls.front())["Level"], "3");
  fake->Answer(false, "connection error");
  // A show sends it at once, without waiting for the back-off.
  gm->OnHostShow();
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  const Call sent = fake->Answer(true, "{\"ok\":true}");
  EXPECT_FALSE(gm->uploadPending());
  EXPECT_EQ(GameManager::GetStringData(GameManager::kCloudDigestKey).value_or(""),
            GameManager::Digest(gm->CollectUserData()));
  Frames(60 * 12); // the back-off timer finds nothing left to send
  EXPECT_TRUE(fake->calls.empty());
}

} // namespace
} // namespace hosttest
