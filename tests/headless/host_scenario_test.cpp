// The host flavour from end to end through the driver, against a blessing-cloud process on loopback: a new
// player, a second device of the same player, a kill before any hide, shared provinces, invites and the
// friends' ranking, the service going away during play, the wish card in the album, and the host's video.
#include "host_fixture.h"

#include "engine/Clipboard.h"
#include "engine/Log.h"
#include "host/HttpWorker.h"
#include "host/LocalHost.h"
#include "online/HostBridge.h"
#include "panels/SelectAreaPanel.h"
#include "tests/support/Files.h"
#include "ui/UIManager.h"

#include <nlohmann/json.hpp>

namespace hostscenario {
namespace {

// Taps up to level 3 (10 points a level), opens the red bags for their titles, writes one wish and takes
// the second cat; answers with the store as it then is.
constexpr const char* kPlayToLevel3 = R"(
store-set Wish int 1
store-set UnlcokCats text 1|2
store-set UsingCatId int 2
)";

// The record the store keeps as last exchanged with the cloud, as its JSON text.
std::string BaseRecord() {
  // Exceptions are switched off in the parse, so malformed text gives a discarded value that is
  // not an object. That case, an unset key, a missing record and a null record all end in the
  // empty string.
  const auto base = nlohmann::json::parse(PlayerStore::GetStringData(HostBridge::kCloudBaseKey, "{}"), nullptr, false);
  if (!base.is_object() || !base.contains("record") || base["record"].is_null()) return {};
  // The stored record is read into GameUserData and written out again, so its text can be compared
  // directly with CollectUserData().ToJson(), whatever key order or spacing the stored JSON has.
  GameUserData r;
  std::string bad;
  return GameUserData::FromJson(base["record"], r, bad) ? r.ToJson() : std::string();
}

// Builds n script lines, each with its own line end, so more commands can follow directly. A level
// takes 10 taps from level 1: Taps(12) ends at level 2 with 2 points over, Taps(20) at level 3,
// and Taps(25) at level 3 with 5 over.
std::string Taps(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "tap GamePanel.goBtn\n";
  return s;
}

TEST_F(HostScenarioTest, ANewPlayerGivesConsentAndMeetsTheirNameAndAvatarOnTheAreaScreen) {
  Play("phone", "ann");
  ASSERT_EQ(Run("frames 3\nexpect Privacy active\ntap Privacy/Frame/Buttons/agreeBtn\nwait 0.5\ncloud wait\n"), 0)
      << err.str();
  EXPECT_EQ(Root("TapLoginSheet"), nullptr); // the host gives the player: no login of the phone app
  // Unlike kFirstStart, no consent answer is given before this tap, so the sheet stays up and can
  // be checked before the script allows it.
  ASSERT_EQ(Run("tap-at 540 1500\nframes 2\n"), 0) << err.str();
  ASSERT_NE(Root("HostConsentSheet"), nullptr);
  ASSERT_EQ(Run("screenshot consent.png\nhost consent allow\nframes 2\ncloud wait\nframes 2\n"), 0) << err.str();
  EXPECT_EQ(Root("HostConsentSheet"), nullptr);
  const std::string nickname = AccountMember("ann", "nickname");
  // AccountMember answers an empty string when the file or the member is missing. Stopping here
  // keeps the area screen from being compared with an empty name.
  ASSERT_FALSE(nickname.empty());
  ASSERT_EQ(Run("tap ReadyPanel.closeBtn\nframes 2\ntap GamePanel.rankBtn\nwait 0.3\ncloud wait\n"
                "tap RankPanel.changeBtn\nwait 0.5\nexpect SelectAreaPanel.userName " +
                nickname + "\nscreenshot area.png\n"),
            0)
      << err.str();
  auto* area = dynamic_cast<SelectAreaPanel*>(game->run()->game.ui.FindPanel(UIPanelType::SelectAreaPanel));
  ASSERT_TRUE(area && area->userIcon && area->userIcon->sprite());
  EXPECT_NE(area->userIcon->sprite()->file.find("/host/cache/"), std::string::npos); // downloaded over HTTP

  // The account file is the player's alone and the token never reaches the game's log.
  const std::string token = AccountMember("ann", "token");
  // The length check also guards the search below: an empty token would be found at position 0 of
  // any log and would look like a leak.
  ASSERT_EQ(token.size(), 64u);
  // The game is ended before its logs are read, so lines written while it shuts down are searched
  // too.
  game.reset();
  for (const auto& f : fs::directory_iterator(root + "/phone")) {
    if (f.path().extension() != ".log") continue;
    EXPECT_EQ(testsupport::ReadFile(f.path()).find(token), std::string::npos) << f.path();
  }
}

TEST_F(HostScenarioTest, ASecondDeviceOfThePlayerRestoresLevelWishesTitlesAndCat) {
  Play("phone", "ann");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  // kPlayToLevel3 presets the store with one wish, cats 1 and 2 unlocked and cat 2 in use; the
  // climb itself is the 20 taps. The preset wish is what the wish screen then spends on the text
  // checked at the end.
  ASSERT_EQ(Run(std::string(kPlayToLevel3) + Taps(20) +
                "expect-store Level 3\ntap GamePanel.redBag\nwait 1\ntap GetBlessNamePanel.closeBtn\nframes 2\n"
                "tap GamePanel.wishBtn\nframes 2\ntype WishPanel.inputField 全家平安\ntap WishPanel.costBtn\n"
                "tap WishPanel.closeBtn\nframes 2\nexpect-store BlessingContents 愿望：全家平安\n"),
            0)
      << err.str();
  // The titles are read back rather than written into the test, since the red bag decides them;
  // the tablet has to show this same text.
  const std::string titles = Store("HadTitle");
  ASSERT_FALSE(titles.empty());
  // The hide starts the upload and the wait lets it finish, so the record is in the cloud before
  // the tablet asks for it.
  ASSERT_EQ(Run("host hide\ncloud wait\n"), 0) << err.str();

  Play("tablet", "ann"); // a new data directory: a new device of the same player
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  // The tablet's store began empty, so these values came from the cloud. The LvCnt check adds that
  // the main screen shows the restored level and not just the store.
  EXPECT_EQ(Run("expect-store Level 3\nexpect-store BlessingContents 愿望：全家平安\nexpect-store UsingCatId 2\n"
                "expect-store UnlcokCats 1|2\nexpect GamePanel.LvCnt 3\n"),
            0)
      << err.str() << out.str();
  EXPECT_EQ(Store("HadTitle"), titles);
}

TEST_F(HostScenarioTest, ProgressOfAKilledGameIsKeptAndUploadedAtTheNextStart) {
  Play("phone", "ann");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  ASSERT_EQ(Run(Taps(25) + "expect-store Level 3\n"), 0) << err.str();
  Kill(); // no hide: the cloud never saw level 3

  Play("phone", "ann");
  ASSERT_EQ(Run(kLaterStart), 0) << err.str();
  // These 5 points over level 3 come from the phone's own store. The cloud's record is older here,
  // so this also checks that the restore at the start does not overwrite newer local progress.
  EXPECT_EQ(Run("expect-store Level 3\nexpect-store BlessingCnt 5\n"), 0) << err.str();
  ASSERT_EQ(Run("cloud wait\n"), 0) << err.str();

  Play("tablet", "ann"); // the cloud has it now
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  EXPECT_EQ(Run("expect-store Level 3\nexpect-store BlessingCnt 5\n"), 0) << err.str();
}

TEST_F(HostScenarioTest, QuittingIsAHideThatWaitsForItsUpload) {
  Play("phone", "ann");
  // No hide is scripted here, so whatever reaches the cloud has to be sent by the quit itself.
  ASSERT_EQ(Run(kFirstStart + Taps(12) + "expect-store Level 2\n"), 0) << err.str();
  game.reset(); // the player closes the game: the upload it starts is waited for
  // The worker is shared and outlives the game, so it can still be asked here. Nothing in flight
  // means the reset came back after the upload had ended, not while it was still running.
  EXPECT_EQ(host::HttpWorker::Shared().inFlight(), 0);

  Play("tablet", "ann");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  EXPECT_EQ(Run("expect-store Level 2\nexpect-store BlessingCnt 2\n"), 0) << err.str();
}

TEST_F(HostScenarioTest, TwoPlayersOfOneProvinceAddUpInTheRanking) {
  // Each player has a device and an account of their own, but both talk to the one cloud process
  // of this test, which is what lets their scores meet.
  for (const auto& [player, wishes] : {std::pair<std::string, int>{"ann", 2}, {"bo", 3}}) {
    Play(player + "-phone", player);
    ASSERT_EQ(Run(kFirstStart), 0) << err.str();
    // Wishes to make count in the score; the next start publishes it.
    ASSERT_EQ(Run("store-set Wish int " + std::to_string(wishes) + "\nrestart\n" + kLaterStart +
                  "tap GamePanel.rankBtn\nwait 0.3\ncloud wait\ntap RankPanel.changeBtn\nwait 0.3\n"
                  "tap SelectAreaPanel.content/18\ntap SelectAreaPanel.changeBtn\nwait 0.5\ntap ChoiceNotice/Frame/okBtn\nwait 0.3\ncloud wait\n"
                  "frames 2\nexpect-store UserArea 19\n"),
              0)
        << err.str();
  }
  // This still runs in bo's game with the ranking open. The first row's number is the sum of both
  // players' wishes, 2 + 3 = 5.
  ASSERT_EQ(Run("expect RankPanel.rankContent/0/Area 广东\nexpect RankPanel.rankContent/0/Number 5\n"
                "expect RankPanel.rankContent/0/Icon active\nscreenshot ranking.png\n"),
            0)
      << err.str();
}

TEST_F(HostScenarioTest, ALaterStartsFirstTapReachesTheGameAndTheNicknameComesAtOnce) {
  Play("phone", "fay");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  const std::string nickname = AccountMember("fay", "nickname");
  // The script gives no consent answer, so a sheet that came up would stay up. With a single tap
  // on the button, a tap swallowed by anything else would leave ReadyPanel shown and fail the last
  // expectation.
  ASSERT_EQ(Run("restart\nframes 3\nwait 0.5\ncloud wait\nframes 2\nexpect ReadyPanel shown\n"
                "tap ReadyPanel.closeBtn\nframes 2\nexpect ReadyPanel hidden\n"),
            0)
      << "one tap on the ready notice's button closes it: " << err.str();
  EXPECT_EQ(Root("HostConsentSheet"), nullptr) << "no sheet for a player who allowed it before";
  // No screen that shows the name has been opened since the restart, so the name must have arrived
  // with the start itself.
  EXPECT_EQ(game->run()->game.userName, nickname);
}

TEST_F(HostScenarioTest, TheFriendsOverlayGoesWithItsScreenHoweverItCloses) {
  Play("dee-phone", "dee");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  // The three ways out are the close button, the OK button and the back key. They share one game,
  // so each later pass also shows that the overlay can be opened again after the previous close.
  for (const char* close : {"tap FriendsRankPanel.closeBtn", "tap FriendsRankPanel.Frame/OkBtn", "key back"}) {
    SCOPED_TRACE(close);
    ASSERT_EQ(Run("tap GamePanel.friendsRankBtn\nwait 0.3\ncloud wait\nframes 2\n"), 0) << err.str();
    ASSERT_NE(Root("HostFriendsRanking"), nullptr);
    ASSERT_EQ(Run(std::string(close) + "\nframes 2\nexpect FriendsRankPanel hidden\n"), 0) << err.str();
    EXPECT_EQ(Root("HostFriendsRanking"), nullptr) << "the host's overlay stays over the main screen";
  }
}

TEST_F(HostScenarioTest, AnInviteMakesFriendsWhoSeeEachOtherInTheFriendsRanking) {
  Play("ann-phone", "ann");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  ASSERT_EQ(Run("tap GamePanel.copyJoyBtn\nframes 2\ntap CopyJoyPanel.shareBtn\nframes 2\nscreenshot share.png\n"
                "host share confirm\nframes 2\n"),
            0)
      << err.str();
  const std::string code = AccountMember("ann", "inviteCode");
  ASSERT_FALSE(code.empty());
  // Confirming the share leaves the link in the clipboard. It is kept in a local because the third
  // player pastes it later, after other games have run.
  const std::string link = engine::Clipboard::GetText();
  EXPECT_NE(link.find(code), std::string::npos) << link;

  Play("bo-phone", "bo", code);
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  // Opens the ranking in the running game and expects both players there. The first two rows are
  // joined before the search, so their order does not matter; the player's own row carries the
  // suffix （我）, and a missing row reads as "(none)". It returns void, as the ASSERT macros need.
  auto friends = [&](const std::string& self, const std::string& other) {
    ASSERT_EQ(Run("tap GamePanel.friendsRankBtn\nwait 0.3\ncloud wait\nframes 2\n"), 0) << err.str();
    engine::GameObject* overlay = Root("HostFriendsRanking");
    ASSERT_NE(overlay, nullptr);
    std::string names = TextAt(overlay, "Body/0/Nickname") + "|" + TextAt(overlay, "Body/1/Nickname");
    EXPECT_NE(names.find(AccountMember(self, "nickname") + "（我）"), std::string::npos) << names;
    EXPECT_NE(names.find(AccountMember(other, "nickname")), std::string::npos) << names;
    ASSERT_EQ(Run("tap FriendsRankPanel.closeBtn\nframes 2\n"), 0) << err.str();
    EXPECT_EQ(Root("HostFriendsRanking"), nullptr); // hidden with the screen
  };
  friends("bo", "ann");
  // Ann did nothing to accept the invite; her later start on her own device must show bo all the
  // same, so the friendship holds in both directions.
  Play("ann-phone", "ann");
  ASSERT_EQ(Run(kLaterStart), 0) << err.str();
  friends("ann", "bo");

  // A code pasted in one's own share sheet does the same.
  Play("cy-phone", "cy");
  // Cy starts without an invite and pastes the whole link, not the bare code, so the code has to
  // be found inside it. The sheet is then cancelled, which leaves the main screen free for the
  // ranking.
  ASSERT_EQ(Run(kFirstStart + std::string("tap GamePanel.copyJoyBtn\nframes 2\ntap CopyJoyPanel.shareBtn\nframes 2\n"
                                           "type HostShareSheet/Sheet/Face/Paste/Field ") +
                link + "\ntap HostShareSheet/Sheet/Face/Paste/Add\ncloud wait\nhost share cancel\nframes 2\n"),
            0)
      << err.str();
  friends("cy", "ann");
}

TEST_F(HostScenarioTest, TheGamePlaysOnWithoutTheServiceAndTheUploadGoesOnceItIsBack) {
  Play("phone", "ann");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  // The capture begins after the first start, so the music line checked below cannot be one logged
  // during that start.
  engine::LogCapture log;
  ASSERT_EQ(Run("cloud down\n" + Taps(12) + "host hide\ncloud wait\nhost show\ncloud wait\nexpect-store Level 2\n"),
            0)
      << err.str();
  EXPECT_TRUE(log.Contains("bgm.isPlaying:")); // the show resumes the music
  GameManager* gm = game->run()->game.manager;
  ASSERT_NE(gm, nullptr);
  EXPECT_TRUE(HostBridge::Of(*gm).uploadPending());
  // The stored base must still be the last record the cloud really took: if a failed upload moved
  // it forward, the 12 taps would look as if they had been delivered.
  EXPECT_NE(BaseRecord(), HostBridge::CollectUserData().ToJson());
  // No tap is made in between, so what goes up now is the progress left over from the time without
  // the service.
  ASSERT_EQ(Run("cloud up\nhost hide\nhost show\ncloud wait\n"), 0) << err.str();
  EXPECT_FALSE(HostBridge::Of(*gm).uploadPending());
  EXPECT_EQ(BaseRecord(), HostBridge::CollectUserData().ToJson());
}

TEST_F(HostScenarioTest, TheWishCardIsWrittenInTheHostsFilesAndSavedToTheAlbum) {
  Play("phone", "ann");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  ASSERT_EQ(Run("tap GamePanel.wishListBtn\nframes 2\ntap WishListPanel.shareBtn\nframes 3\n"), 0) << err.str();
  EXPECT_TRUE(fs::is_regular_file(root + "/phone/host/usr/wish.png"));
  int saved = 0;
  // A directory_iterator on a missing folder throws, so the folder is checked first. With no album
  // the count stays 0 and the expectation below fails plainly. SetUp points XDG_PICTURES_DIR at
  // this folder, away from the user's own pictures.
  if (fs::is_directory(root + "/Pictures"))
    for (const auto& f : fs::directory_iterator(root + "/Pictures")) saved += f.path().filename().string().rfind("wish-card-", 0) == 0;
  EXPECT_EQ(saved, 1);
}

TEST_F(HostScenarioTest, TheHostsVideoPaysWhenWatchedNotWhenSkippedAndOffersAShareWhenItFails) {
  Play("phone", "ann");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  // Watched to the end: the automatic blessing starts and its screen closes.
  ASSERT_EQ(Run("tap GamePanel.blessingBagBtn\nframes 2\nhost video complete\ntap BlessingBagPanel.adBtn\nwait 1\n"
                "screenshot video.png\nwait 6.5\nexpect BlessingBagPanel hidden\n"),
            0)
      << err.str();
  // Skipped: no reward, the screen stays, and the player is told why.
  ASSERT_EQ(Run("wait 20\ntap GamePanel.blessingBagBtn\nframes 2\nhost video skip\ntap BlessingBagPanel.adBtn\n"
                "wait 2\nexpect BlessingBagPanel shown\nexpect TipsPanel.text 视频没有看完，这次没有奖励哦\n"
                "tap TipsPanel.closeBtn\nframes 2\n"),
            0)
      << err.str();
  EXPECT_EQ(Root("HostVideo"), nullptr);
  // Failing: the error line and a share instead.
  ASSERT_EQ(Run("host video error\ntap BlessingBagPanel.adBtn\nwait 1.5\nexpect BlessingBagPanel shown\n"), 0)
      << err.str();
  EXPECT_NE(Root("HostShareSheet"), nullptr);
  ASSERT_EQ(Run("host share cancel\nframes 2\n"), 0) << err.str();
  EXPECT_EQ(Root("HostShareSheet"), nullptr);
}

// Runs the same scenarios' helpers without a process of its own: SetUp skips cloud.Start, so the
// CloudProcess member keeps pid -1 and its destructor has nothing to stop.
class EmbeddedCloudScenarioTest : public HostScenarioTest {
protected:
  bool UseProcess() const override { return false; }
};

TEST_F(EmbeddedCloudScenarioTest, WithNoServiceSetTheGameRunsItsOwnAndRestoresFromIt) {
  Play("phone", "ann");
  ASSERT_EQ(Run(kFirstStart), 0) << err.str();
  auto* h = dynamic_cast<host::LocalHost*>(game->run()->host());
  ASSERT_NE(h, nullptr);
  // The port is not fixed, so only the start of the address is compared; rfind with position 0 is
  // a starts-with test.
  EXPECT_EQ(h->cloudUrl().rfind("http://127.0.0.1:", 0), 0u) << h->cloudUrl();
  EXPECT_TRUE(fs::is_regular_file(root + "/cloud.db")); // beside the account, not in the data directory
  ASSERT_EQ(Run(Taps(12) + "host hide\ncloud wait\n"), 0) << err.str();
  // Equal texts mean the embedded service accepted the upload, since the base record follows what
  // was exchanged with the cloud.
  EXPECT_EQ(BaseRecord(), HostBridge::CollectUserData().ToJson());
  ASSERT_EQ(Run(std::string("restart\n") + kLaterStart + "cloud wait\nexpect-store Level 2\n"), 0) << err.str();
}

TEST_F(EmbeddedCloudScenarioTest, TheCloudTestPanelTriesTheFunctionsAndLogsTheAnswers) {
  // The fourth argument turns on the cloud test panel. It is there as soon as the game has
  // started, so this test does not go through kFirstStart.
  Play("phone", "ann", {}, true);
  ASSERT_NE(Root("CloudTest"), nullptr);
  engine::LogCapture log;
  ASSERT_EQ(Run("frames 2\ntap CloudTest/Card/Face/GetUserData\ncloud wait\nframes 2\n"), 0) << err.str();
  EXPECT_TRUE(log.Contains(" 数据库无数据"));
  ASSERT_EQ(Run("tap CloudTest/Card/Face/SetUserData\ncloud wait\nframes 2\ntap CloudTest/Card/Face/SetRank\n"
                "cloud wait\nframes 2\nscreenshot cloud-test.png\n"),
            0)
      << err.str();
  EXPECT_TRUE(log.Contains(R"({"ok":true})"));
  // The first GetUserData logged that there was no data. Without this clear, that old line would
  // still be in the capture and fail the last check, and the wish could not be tied to the second
  // answer.
  log.Clear();
  ASSERT_EQ(Run("tap CloudTest/Card/Face/GetUserData\ncloud wait\nframes 2\n"), 0) << err.str();
  EXPECT_TRUE(log.Contains(R"("BlessingContents":"愿望：1")"));
  EXPECT_FALSE(log.Contains(" 数据库无数据"));
}

} // namespace
} // namespace hostscenario
