// The cloud save against a host that answers as the test says, in the service's shapes: the record sent on
// the base's version, the first sync before any upload, the restore of a fresh device, the merge on a
// conflict and its retry, answers that are no answer, the write stored before a kill, the backups, a record
// too large for the service, the score, and a store of the earlier version.
#include "HostFixture.h"

#include "core/CloudMerge.h"
#include "engine/Timers.h"
#include "protocol/Answers.h"

#include <openssl/evp.h>

#include <fmt/format.h>

namespace hosttest {
namespace {

using nlohmann::json;

class CloudSaveTest : public HostTest {
protected:
  // getUserData answers `answer` (the start's sync).
  void FirstSync(const std::string& answer) {
    HostBridge::Of(*gm).CallGetUserData();
    ASSERT_EQ(fake->CallsNamed("getUserData"), 1);
    fake->Answer(true, answer);
  }
  // Synced with a cloud that holds this device's record at `version`.
  void SyncedAt(int version) {
    FirstSync(Answer(Local(), version));
    ASSERT_TRUE(fake->calls.empty());
  }
  Call UploadNow() {
    HostBridge::Of(*gm).UploadSaveData();
    EXPECT_EQ(fake->CallsNamed("setUserData"), 1);
    return fake->calls.back();
  }
  json Local() const { return json::parse(HostBridge::CollectUserData().ToJson()); }
  static json StoredJson(const char* key) { return json::parse(PlayerStore::GetStringData(key, "null")); }
  static std::string Conflict(const json& record, int version) {
    return protocol::ConflictAnswer(record.dump(), version);
  }
  static std::string Stored(int version) { return protocol::SetUserDataAnswer(version); }
  // The next run on the same store, the calls in flight lost with the old one.
  void Restart() {
    fake->calls.clear();
    engine::Engine::Reset();
    gm = run->Manager();
  }
};

TEST_F(CloudSaveTest, AnUploadSendsEveryMemberInOrderOnTheBasesVersion) {
  SyncedAt(3);
  engine::PlayerPrefs::DeleteKey("AudioOpen");
  PlayerStore::SaveIntData("Wish", 2);
  PlayerStore::SaveIntData("TrusureBagLevel ", 4);
  PlayerStore::SaveIntData("UserArea", -3);
  const auto body = Data(UploadNow());
  std::vector<std::string> names;
  for (auto& [k, v] : body.items()) names.push_back(k);
  std::vector<std::string> expected;
  for (const auto& m : GameUserData::Members()) expected.emplace_back(m.name);
  expected.emplace_back("baseVersion");
  EXPECT_EQ(names, expected);
  EXPECT_EQ(body["baseVersion"], 3);
  EXPECT_EQ(body["AudioOpen"], "0"); // never stored: the upload reads ints with default 0
  EXPECT_EQ(body["RedBagWish"], "2");
  EXPECT_EQ(body["TrusureBagLevel"], "4");
  EXPECT_EQ(body["UserArea"], "-3");
  EXPECT_EQ(body["BlessingContents"], "");
  EXPECT_EQ(body["Level"], "1");
  // The record goes in the store's note before it is sent; the stored answer makes it the base.
  EXPECT_EQ(StoredJson(HostBridge::kCloudInFlightKey)["baseVersion"], 3);
  fake->Answer(true, Stored(4));
  EXPECT_EQ(StoredJson(HostBridge::kCloudBaseKey)["version"], 4);
  EXPECT_EQ(StoredJson(HostBridge::kCloudBaseKey)["record"]["RedBagWish"], "2");
  EXPECT_FALSE(PlayerStore::HasKey(HostBridge::kCloudInFlightKey));
  HostBridge::Of(*gm).UploadSaveData(); // nothing new since
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(CloudSaveTest, AFreshDeviceTakesTheCloudsRecordWholeAndAnEmptyAreaKeepsItsOwn) {
  struct Case {
    std::string area;
    int stored;
  };
  for (const Case& c : {Case{"", 5}, Case{"7", 7}}) {
    SCOPED_TRACE(c.area);
    engine::PlayerPrefs::DeleteAll();
    gm->GameInit();
    PlayerStore::SaveIntData("UserArea", 5);
    screens.tips.clear();
    FirstSync(Answer(Record({{"Level", "3"}, {"RedBagWish", "2"}, {"UserArea", c.area}, {"AudioOpen", "0"},
                             {"BlessingContents", "愿望：一|愿望：二"}, {"HadTitle", "3,1|5,2"}}),
                     4));
    EXPECT_EQ(PlayerStore::GetIntData("Level", 0), 3);
    EXPECT_EQ(PlayerStore::GetIntData("Wish", 0), 2);
    EXPECT_EQ(PlayerStore::GetIntData("AudioOpen", 1), 0); // the player's choice comes along
    EXPECT_EQ(PlayerStore::GetStringData("HadTitle").value_or(""), "3,1|5,2");
    EXPECT_EQ(PlayerStore::GetIntData("UserArea", 0), c.stored);
    EXPECT_EQ(gm->game().progression.CurLevel, 3); // the game started again from the store
    EXPECT_EQ(screens.tips, std::vector<std::string>{"已同步另一台设备的进度（等级 3）"});
    EXPECT_FALSE(gm->game().HasLocalBackup()); // nothing was here to keep
    EXPECT_TRUE(fake->calls.empty()); // nothing new to send

  }
}

TEST_F(CloudSaveTest, ARowThatArrivesLitHasPaidItsWishAndOneThatArrivesUnlitHasNot) {
  struct Case {
    std::string row;
    bool paid;
  };
  int version = 1;
  for (const Case& c : {Case{"福星高照,1|吉祥如意,1|心想事成,1|万事如意,1", true},
                        Case{"福星高照,1|吉祥如意,0|心想事成,1|万事如意,1", false}}) {
    SCOPED_TRACE(c.row);
    PlayerStore::SaveIntData("RandomTitlesWished", c.paid ? 0 : 1); // what this device held before
    HostBridge::Of(*gm).OnUserDataAnswer(Answer(Record({{"RedBagWish", "1"}, {"RandomTitles", c.row}}), ++version));
    EXPECT_EQ(PlayerStore::GetIntData("RandomTitlesWished", -1), c.paid ? 1 : 0);
    if (c.paid) {
      EXPECT_FALSE(gm->game().progression.PayLitRowWish()) << "a restored lit row paid its wish again";
      EXPECT_EQ(PlayerStore::GetIntData("Wish", 0), 1);
    }
    fake->calls.clear();
  }
}

TEST_F(CloudSaveTest, ACloudWithoutARecordGetsTheSoundsOnAndThisDevicesRecordOnNoVersion) {
  PlayerStore::SaveIntData("AudioOpen", 0);
  PlayerStore::SaveIntData("Level", 4);
  mainScreens = 0;
  FirstSync("{}");
  EXPECT_EQ(PlayerStore::GetIntData("AudioOpen", 0), 1);
  EXPECT_EQ(PlayerStore::GetIntData("BGMOpen", 0), 1);
  EXPECT_EQ(PlayerStore::GetIntData("Level", 0), 4);
  EXPECT_EQ(mainScreens, 1);
  EXPECT_EQ(fake->cloudValues.size(), 1u);
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  const auto body = Data(fake->calls.back());
  EXPECT_TRUE(body["baseVersion"].is_null());
  EXPECT_EQ(body["Level"], "4");
  fake->Answer(true, Stored(1));
  EXPECT_EQ(StoredJson(HostBridge::kCloudBaseKey)["version"], 1);
}

TEST_F(CloudSaveTest, NothingGoesUpBeforeTheFirstAnswerAndAFailedReadIsAskedAgain) {
  PlayerStore::SaveIntData("Level", 3);
  HostBridge::Of(*gm).CallGetUserData();
  HostBridge::Of(*gm).UploadSaveData(); // a hide before the cloud answered
  EXPECT_EQ(fake->CallsNamed("setUserData"), 0);
  fake->Answer(false, "connection error: refused");
  HostBridge::Of(*gm).UploadSaveData();
  EXPECT_TRUE(fake->calls.empty());
  Frames(60 * 6); // the back-off asks again
  ASSERT_EQ(fake->CallsNamed("getUserData"), 1);
  fake->Answer(false, "connection error: refused");
  HostBridge::Of(*gm).OnHostShow(); // and so does a show, without waiting
  ASSERT_EQ(fake->CallsNamed("getUserData"), 1);
  HostBridge::Of(*gm).OnHostShow(); // one read at a time
  EXPECT_EQ(fake->CallsNamed("getUserData"), 1);
  // The cloud holds the other device's level 2 and wish: both sides' progress goes up on its version.
  fake->Answer(true, Answer(Record({{"Level", "2"}, {"BlessingContents", "愿望：另一台"}}), 6));
  EXPECT_EQ(PlayerStore::GetIntData("Level", 0), 4);
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  const auto body = Data(fake->calls.back());
  EXPECT_EQ(body["baseVersion"], 6);
  EXPECT_EQ(body["Level"], "4");
  EXPECT_EQ(body["BlessingContents"], "愿望：另一台");
  EXPECT_FALSE(HostBridge::Of(*gm).uploadPending());
}

TEST_F(CloudSaveTest, ADeviceThatNeverSyncedKeepsWhatItEarnedOfAnyKind) {
  struct Case {
    const char* key;
    const char* value;
  };
  for (const Case& c : {Case{"Level", "3"}, Case{"UnlcokCats", "1|2"}, Case{"ClickReward", "3"}}) {
    SCOPED_TRACE(c.key);
    engine::PlayerPrefs::DeleteAll();
    gm->GameInit();
    int n = 0;
    if (GameUserData::ParseDecimal(c.value, n))
      PlayerStore::SaveIntData(c.key, n);
    else
      PlayerStore::SaveStringData(c.key, c.value);
    FirstSync(Answer(Record({{"Level", "2"}, {"BlessingContents", "愿望：另一台"}}), 5));
    const json mine = Local();
    EXPECT_EQ(mine[c.key], std::string(c.key) == "Level" ? "4" : c.value);
    EXPECT_EQ(mine["BlessingContents"], "愿望：另一台");
    fake->Answer(true, Stored(6));
  }
}

TEST_F(CloudSaveTest, AConflictIsMergedAndWrittenOnTheCloudsVersionUntilItIsStored) {
  PlayerStore::SaveStringData("BlessingContents", "愿望：旧");
  SyncedAt(3);
  const json base = Local();
  PlayerStore::AddStringListData("BlessingContents", "愿望：本机");
  PlayerStore::SaveIntData("Wish", 1);
  UploadNow();
  screens.tips.clear();
  json cloud = base;
  cloud["BlessingContents"] = "愿望：旧|愿望：云端一";
  cloud["Level"] = "5";
  cloud["RedBag"] = "4";
  fake->Answer(true, Conflict(cloud, 5));
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  auto body = Data(fake->calls.back());
  EXPECT_EQ(body["baseVersion"], 5);
  EXPECT_EQ(body["BlessingContents"], "愿望：旧|愿望：云端一|愿望：本机");
  EXPECT_EQ(body["Level"], "5");
  EXPECT_EQ(body["RedBagWish"], "1");
  EXPECT_EQ(gm->game().progression.CurLevel, 5);
  EXPECT_FALSE(PlayerStore::HasKey("AudioOpen")); // never chosen here: still on, not the "0" a record carries
  EXPECT_EQ(screens.tips, std::vector<std::string>{"已同步另一台设备的进度（等级 5）"});
  ASSERT_EQ(gm->game().LocalBackups().size(), 1u);
  EXPECT_EQ(gm->game().LocalBackups()[0].record.BlessingContents, "愿望：旧|愿望：本机");
  // Another device wrote meanwhile: merged again over the record of version 5.
  cloud["BlessingContents"] = "愿望：旧|愿望：云端一|愿望：云端二";
  cloud["RedBagWish"] = "2";
  fake->Answer(true, Conflict(cloud, 6));
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  body = Data(fake->calls.back());
  EXPECT_EQ(body["baseVersion"], 6);
  EXPECT_EQ(body["BlessingContents"], "愿望：旧|愿望：云端一|愿望：云端二|愿望：本机");
  EXPECT_EQ(body["RedBagWish"], "3");
  fake->Answer(true, Stored(7));
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_EQ(StoredJson(HostBridge::kCloudBaseKey)["version"], 7);
  EXPECT_EQ(PlayerStore::GetStringData("BlessingContents").value_or(""),
            "愿望：旧|愿望：云端一|愿望：云端二|愿望：本机");
}

TEST_F(CloudSaveTest, AnAnswerNotOfTheRoutesShapeIsAFailureRetriedAndChangesNothing) {
  const std::vector<std::string> notAnswers{
      "<html><body>请先登录网络</body></html>", R"({"data":{"Level":"3")", "", R"({"ok":true})", "{\"version\":2}",
      R"({"errMsg":"moved on","version":9})",
  };
  SyncedAt(3);
  PlayerStore::SaveIntData("Level", 2);
  for (const auto& text : notAnswers) {
    SCOPED_TRACE(text);
    UploadNow();
    engine::LogCapture log;
    fake->Answer(true, text);
    EXPECT_FALSE(log.Errors().empty());
    EXPECT_EQ(StoredJson(HostBridge::kCloudBaseKey)["version"], 3);
    EXPECT_TRUE(HostBridge::Of(*gm).uploadPending());
    HostBridge::Of(*gm).OnHostShow(); // sent again
    ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
    EXPECT_EQ(Data(fake->calls.back())["baseVersion"], 3);
    fake->Answer(false, "connection error");
  }
  // A read of that kind stores nothing and is asked again.
  for (const auto& text : {notAnswers[0], notAnswers[1], notAnswers[4]}) {
    SCOPED_TRACE(text);
    engine::Engine::Reset(); // a new run: the retry timers of the loop above are gone
    gm = run->Manager();
    engine::PlayerPrefs::DeleteKey(HostBridge::kCloudBaseKey);
    FirstSync(text);
    EXPECT_EQ(PlayerStore::GetIntData("Level", 0), 2);
    EXPECT_FALSE(HostBridge::cloudSynced());
    Frames(60 * 6);
    EXPECT_EQ(fake->CallsNamed("getUserData"), 1);
    fake->calls.clear();
  }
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
    PlayerStore::SaveIntData("Level", 2);
    engine::LogCapture log;
    mainScreens = 0;
    HostBridge::Of(*gm).OnUserDataAnswer(json{{"data", data}, {"version", 2}}.dump());
    EXPECT_EQ(PlayerStore::GetIntData("Level", 0), 2);
    EXPECT_FALSE(PlayerStore::GetStringData("BlessingContents").has_value());
    EXPECT_TRUE(log.Contains(c.member));
    EXPECT_EQ(mainScreens, 0);
  }
}

TEST_F(CloudSaveTest, TheScoreCountsWishesToMakeAndWishesWritten) {
  struct Case {
    const char* contents;
    const char* score;
  };
  for (const Case& c : {Case{"愿望：一|愿望：二|愿望：三", "5"}, Case{nullptr, "2"}}) {
    fake->cloudValues.clear();
    engine::PlayerPrefs::DeleteKey("BlessingContents");
    if (c.contents) PlayerStore::SaveStringData("BlessingContents", c.contents);
    PlayerStore::SaveIntData("Wish", 1);
    gm->game().progression.ChangeRedBagWish(1);
    ASSERT_EQ(fake->cloudValues.size(), 1u);
    ASSERT_EQ(fake->cloudValues[0].size(), 1u);
    EXPECT_EQ(fake->cloudValues[0][0].key, "score");
    EXPECT_EQ(fake->cloudValues[0][0].value, c.score);
  }
  fake->cloudValues.clear();
  gm->game().progression.ChangeRedBagWish(-1);
  EXPECT_TRUE(fake->cloudValues.empty());
}

TEST_F(CloudSaveTest, LocalProgressOnACloudThatHasNotMovedIsUploadedAndNothingIsMerged) {
  SyncedAt(2);
  PlayerStore::SaveIntData("Level", 5); // played on, killed before any hide
  Restart();
  FirstSync(Answer(StoredJson(HostBridge::kCloudBaseKey)["record"], 2));
  EXPECT_EQ(PlayerStore::GetIntData("Level", 0), 5);
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  EXPECT_EQ(Data(fake->calls.back())["Level"], "5");
  EXPECT_EQ(Data(fake->calls.back())["baseVersion"], 2);
  EXPECT_FALSE(gm->game().HasLocalBackup());
}

TEST_F(CloudSaveTest, AWriteTheServiceStoredBeforeAKillIsKnownAsTheGamesOwnAtTheNextStart) {
  SyncedAt(3);
  PlayerStore::SaveStringData("BlessingContents", "愿望：一");
  const json sent = Data(UploadNow());
  PlayerStore::SaveIntData("BlessingCnt", 7); // taps after the write went, before the kill
  Restart();
  json stored = sent;
  stored.erase("baseVersion");
  FirstSync(Answer(stored, 4)); // the service had stored it as version 4
  EXPECT_EQ(PlayerStore::GetStringData("BlessingContents").value_or(""), "愿望：一");
  EXPECT_EQ(PlayerStore::GetIntData("BlessingCnt", 0), 7);
  EXPECT_FALSE(gm->game().HasLocalBackup());
  EXPECT_TRUE(screens.tips.empty());
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  const auto body = Data(fake->calls.back());
  EXPECT_EQ(body["baseVersion"], 4);
  EXPECT_EQ(body["BlessingContents"], "愿望：一");
  EXPECT_EQ(body["BlessingCnt"], "7");
}

TEST_F(CloudSaveTest, AWriteThatLandedBeforeAKillAndThatAnotherDeviceBuiltOnCountsOnce) {
  SyncedAt(3);
  PlayerStore::SaveStringData("BlessingContents", "愿望：一");
  PlayerStore::SaveIntData("Wish", 1);
  json landed = Data(UploadNow());
  landed.erase("baseVersion");
  Restart();
  // Version 4 was this write; the other device merged it and added its own wish as version 5.
  json cloud = landed;
  cloud["BlessingContents"] = "愿望：一|愿望：二";
  cloud["RedBagWish"] = "3";
  FirstSync(Answer(cloud, 5));
  EXPECT_EQ(PlayerStore::GetStringData("BlessingContents").value_or(""), "愿望：一|愿望：二");
  EXPECT_EQ(PlayerStore::GetIntData("Wish", 0), 3);
  EXPECT_TRUE(fake->calls.empty()); // nothing of this device's is missing there
}

TEST_F(CloudSaveTest, EveryReplacingSyncKeepsABackupTheLastFiveRollAndTheNewestComesBackAsked) {
  SyncedAt(1);
  int version = 1;
  for (int i = 1; i <= 6; ++i) {
    PlayerStore::AddStringListData("BlessingContents", fmt::format("愿望：本机{0}", i));
    PlayerStore::SaveStringData("RandomTitles", fmt::format("福星高照,{0}", i % 2));
    json cloud = StoredJson(HostBridge::kCloudBaseKey)["record"];
    const std::string before = cloud["BlessingContents"];
    cloud["BlessingContents"] = (before.empty() ? "" : before + "|") + fmt::format("愿望：云端{0}", i);
    cloud["RandomTitles"] = fmt::format("吉祥如意,{0}", i % 2);
    HostBridge::Of(*gm).OnUserDataAnswer(Answer(cloud, ++version));
    fake->Answer(true, Stored(++version));
  }
  const auto backups = gm->game().LocalBackups();
  ASSERT_EQ(backups.size(), 5u);
  EXPECT_EQ(cloudmerge::WishCount(backups.front().record), 3); // the one of the second round: 2 + 1
  EXPECT_EQ(cloudmerge::WishCount(backups.back().record), 11);
  EXPECT_GT(backups.back().time, 0);
  const std::string wishes = PlayerStore::GetStringData("BlessingContents").value_or("");
  EXPECT_EQ(cloudmerge::WishCount(HostBridge::CollectUserData()), 12);
  EXPECT_EQ(PlayerStore::GetStringData("RandomTitles").value_or(""), "吉祥如意,0"); // the cloud wrote later

  // The newest backup's row comes back; no wish goes, so the sync that follows takes none from the cloud.
  ASSERT_TRUE(HostBridge::Of(*gm).RestoreLocalBackup());
  EXPECT_EQ(PlayerStore::GetStringData("RandomTitles").value_or(""), "福星高照,0");
  EXPECT_EQ(PlayerStore::GetStringData("BlessingContents").value_or(""), wishes);
  ASSERT_EQ(gm->game().LocalBackups().size(), 5u);
  EXPECT_EQ(gm->game().LocalBackups().back().record.RandomTitles, "吉祥如意,0"); // what it replaced
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  EXPECT_EQ(Data(fake->calls.back())["RandomTitles"], "福星高照,0");
  EXPECT_EQ(Data(fake->calls.back())["baseVersion"], version);
}

TEST_F(CloudSaveTest, ARecordTooLargeForTheServiceIsToldOnceAndKeptHere) {
  SyncedAt(1);
  PlayerStore::SaveStringData("BlessingContents", std::string(2000, 'x'));
  screens.tips.clear();
  UploadNow();
  fake->Answer(false, "HTTP 413: request body larger than 1 MiB");
  EXPECT_EQ(screens.tips, std::vector<std::string>{HostBridge::kTooLargeTip});
  Frames(60 * 70);
  HostBridge::Of(*gm).OnHostShow();
  HostBridge::Of(*gm).UploadSaveData(); // unchanged: not sent again
  EXPECT_TRUE(fake->calls.empty());
  PlayerStore::AddStringListData("BlessingContents", "愿望：又一个");
  UploadNow();
  fake->Answer(false, "HTTP 413: request body larger than 1 MiB");
  EXPECT_EQ(screens.tips.size(), 1u);
  EXPECT_EQ(PlayerStore::GetStringData("BlessingContents")->size(), 2000u + 1 + std::string("愿望：又一个").size());
}

std::string DigestOf(const json& record) {
  GameUserData r;
  std::string bad;
  EXPECT_TRUE(GameUserData::FromJson(record, r, bad));
  const std::string text = r.ToJson();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

TEST_F(CloudSaveTest, AStoreOfTheEarlierVersionFindsItsBaseInTheDigest) {
  // Local: level 4 with wishes a, b; the cloud: level 3 with wishes a, c.
  const json cloud = Record({{"Level", "3"}, {"BlessingContents", "愿望：a|愿望：c"}, {"RedBagWish", "2"}});
  struct Case {
    const char* what;
    std::string digest;
    const char* level;
    const char* wishes;
    const char* owed;
  };
  const std::vector<Case> cases{
      {"the cloud is what was exchanged", DigestOf(cloud), "4", "愿望：a|愿望：b", "1"},
      {"the cloud had none", "-", "6", "愿望：a|愿望：c|愿望：a|愿望：b", "3"},
      {"both moved: the larger side", "0123", "4", "愿望：a|愿望：c|愿望：b", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::PlayerPrefs::DeleteAll();
    gm->GameInit();
    PlayerStore::SaveIntData("Level", 4);
    PlayerStore::SaveIntData("Wish", 1);
    PlayerStore::SaveStringData("BlessingContents", "愿望：a|愿望：b");
    PlayerStore::SaveStringData("CloudSyncDigest", c.digest);
    FirstSync(Answer(cloud, 8));
    ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
    const auto body = Data(fake->calls.back());
    EXPECT_EQ(body["baseVersion"], 8);
    EXPECT_EQ(body["Level"], c.level);
    EXPECT_EQ(body["BlessingContents"], c.wishes);
    EXPECT_EQ(body["RedBagWish"], c.owed);
    EXPECT_FALSE(PlayerStore::HasKey("CloudSyncDigest"));
    fake->Answer(true, Stored(9));
  }
}

TEST_F(CloudSaveTest, AFailedUploadIsSentAgainOneAtATimeWithTheLatestRecord) {
  SyncedAt(1);
  PlayerStore::SaveIntData("Level", 2);
  HostBridge::Of(*gm).UploadSaveData();
  PlayerStore::SaveIntData("Level", 3);
  HostBridge::Of(*gm).UploadSaveData(); // while the first is in flight: it waits
  EXPECT_EQ(fake->CallsNamed("setUserData"), 1);
  fake->Answer(false, "connection error");
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_TRUE(HostBridge::Of(*gm).uploadPending());
  // After the back-off the latest record goes.
  Frames(60 * 6);
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  EXPECT_EQ(Data(fake->calls.front())["Level"], "3");
  fake->Answer(false, "connection error");
  // A show sends it at once, without waiting for the back-off.
  HostBridge::Of(*gm).OnHostShow();
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  fake->Answer(true, Stored(2));
  EXPECT_FALSE(HostBridge::Of(*gm).uploadPending());
  EXPECT_EQ(StoredJson(HostBridge::kCloudBaseKey)["record"]["Level"], "3");
  Frames(60 * 12); // the back-off timer finds nothing left to send
  EXPECT_TRUE(fake->calls.empty());
}

} // namespace
} // namespace hosttest
