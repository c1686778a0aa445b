// The game's start-up as a player meets it: the scene and its run-long services, the privacy notice, the
// login with its anti-addiction answer, the ready notice, and what a restart keeps.
#include "GameFixture.h"

#include "ads/AdEffect.h"
#include "core/GameManager.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Widgets.h"
#include "engine/headless/ScriptDriver.h"
#include "save/SaveCenter.h"
#include "ui/BasePanel.h"
#include "ui/UIManager.h"
#include "ui/UIPanelType.h"

#include <algorithm>
#include <memory>
#include <string>

namespace headlesstest {
namespace {

using engine::ScriptDriver;

// The start of the run is logged too: the capture begins before the game does. Nothing here looks at the
// pictures, so a small frame keeps the long runs (a whole video) cheap.
class StartupTest : public GameTest {
protected:
  void Configure(boot::Options& o) override {
    o.width = 180;
    o.height = 320;
  }
  void SetUp() override {
    log = std::make_unique<engine::LogCapture>();
    GameTest::SetUp();
  }
  void TearDown() override {
    GameTest::TearDown();
    log.reset();
  }
  static GameManager* Manager() { return engine::Engine::Get().FindObjectOfType<GameManager>(); }
  int GamePanelPushes() const {
    auto stack = game->run()->game.ui.StackContents();
    BasePanel* main = game->run()->game.ui.FindPanel(UIPanelType::GamePanel);
    return static_cast<int>(std::count(stack.begin(), stack.end(), main));
  }
  bool Logged(const std::string& line) const { return log->Contains(line); }

  std::unique_ptr<engine::LogCapture> log;
};

// Accepts the notice and logs in; the anti-addiction check passes.
constexpr const char* kAcceptAndLogIn = R"(
tap Privacy.Frame/Buttons/agreeBtn
wait 0.5
login confirm
wait 1
)";

TEST_F(StartupTest, TheSceneHoldsTheRunLongServices) {
  EXPECT_FALSE(Logged("has no GameManager"));
  EXPECT_TRUE(Logged("开始游戏"));
  GameManager* gm = Manager();
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(game->run()->game.manager, gm);
  ASSERT_NE(gm->game().gameData, nullptr);
  EXPECT_FALSE(gm->game().gameData->CatInfoes().empty());
  EXPECT_EQ(gm->game().audio.soundManager, engine::SoundManager::Instance());
  ASSERT_NE(gm->game().audio.soundFeedbacks, nullptr);
  EXPECT_NE(gm->game().audio.soundFeedbacks->GetFeedback<engine::SoundFeedback>(0), nullptr)
      << "PlaySound swaps its clip";
  EXPECT_NE(gm->game().adEffect, nullptr);
  EXPECT_EQ(gm->game().adEffect, engine::Engine::Get().FindObjectOfType<AdEffect>());
  EXPECT_NE(engine::Engine::Get().FindObjectOfType<SaveCenter>(), nullptr);

  ASSERT_EQ(gm->game().audio.bgms.size(), 2u);
  ASSERT_TRUE(gm->game().audio.bgms[0] && gm->game().audio.bgms[1]);
  EXPECT_EQ(gm->game().audio.bgms[0]->name, "Audio/Music/main_theme");
  EXPECT_EQ(gm->game().audio.bgms[1]->name, "Audio/Music/rain_theme");
  ASSERT_NE(gm->game().audio.bgmAudio, nullptr);
  EXPECT_EQ(gm->game().audio.bgmAudio->clip, gm->game().audio.bgms[0]);
  EXPECT_TRUE(gm->game().audio.bgmAudio->loop);
  EXPECT_TRUE(gm->game().audio.bgmAudio->isPlaying()) << "the music starts with the manager";

  // The notice draws over every panel and tip the canvas will ever hold.
  engine::GameObject* canvas = engine::Engine::Get().FindRoot("Canvas");
  engine::GameObject* privacy = engine::Engine::Get().FindRoot("Privacy");
  ASSERT_TRUE(canvas && privacy);
  ASSERT_TRUE(canvas->GetComponent<engine::Canvas>() && privacy->GetComponent<engine::Canvas>());
  EXPECT_GT(privacy->GetComponent<engine::Canvas>()->sortingOrder(), canvas->GetComponent<engine::Canvas>()->sortingOrder());
  EXPECT_TRUE(log->Errors().empty()) << log->Errors()[0];
}

// The game's own panel table and templates: every panel opens from its row, under the scene's canvas.
TEST_F(StartupTest, EveryPanelOfTheGameOpens) {
  ASSERT_EQ(Run(kAcceptAndLogIn), ScriptDriver::kOk) << err.str();
  engine::GameObject* canvas = engine::Engine::Get().FindRoot("Canvas");
  log->Clear();
  const size_t before = game->run()->game.ui.StackContents().size();
  for (int i = 0; i < kUIPanelTypeCount; ++i) {
    auto type = static_cast<UIPanelType>(i);
    SCOPED_TRACE(std::string(UIPanelTypeName(type)));
    EXPECT_EQ(ParseUIPanelType(UIPanelTypeName(type)), type);
    ASSERT_TRUE(game->run()->game.ui.PathOf(type).has_value());
    BasePanel* panel = game->run()->game.ui.PushPanel(type);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->visible());
    EXPECT_EQ(panel->gameObject()->parent(), canvas);
    game->RunFrames(1);
  }
  EXPECT_TRUE(log->Errors().empty()) << log->Errors()[0];
  EXPECT_EQ(game->run()->game.ui.StackContents().size(), before + kUIPanelTypeCount);
}

TEST_F(StartupTest, FirstRunGoesThroughPrivacyLoginAndTheReadyNoticeToTheFirstTap) {
  // Before the answer: the main screen and its ready notice wait under the notice, which takes every touch.
  ASSERT_EQ(Run(R"(
frames 2
expect Privacy active
expect GamePanel shown
expect ReadyPanel shown
tap GamePanel.goBtn
tap ReadyPanel.closeBtn
expect ReadyPanel shown
expect-store BlessingCnt (none)
expect-store Privacy (none)
)"),
            ScriptDriver::kOk)
      << err.str();
  EXPECT_FALSE(Logged("TapTap防沉迷认证-------开始")) << "no login before the notice is accepted";
  EXPECT_EQ(GamePanelPushes(), 1);

  ASSERT_EQ(Run(R"(
tap Privacy.Frame/Buttons/agreeBtn
expect Privacy inactive
expect-store Privacy ok
wait 0.5
login confirm
wait 1
expect ReadyPanel shown
expect ReadyPanel.content 10
tap ReadyPanel.closeBtn
expect ReadyPanel hidden
tap GamePanel.goBtn
expect-store BlessingCnt 1
expect-store Level 1
)"),
            ScriptDriver::kOk)
      << err.str();
  EXPECT_TRUE(Logged("code: 500"));
  EXPECT_EQ(GamePanelPushes(), 2) << "passing the check runs the start-up again";
  EXPECT_FALSE(engine::PlayerPrefs::GetString("playerId", "").empty());
  EXPECT_TRUE(Manager()->game().audio.bgmAudio->isPlaying());
  EXPECT_TRUE(log->Errors().empty()) << log->Errors()[0];
}

TEST_F(StartupTest, AcceptedNoticeAndKnownPlayerStartAtOnceAfterARestart) {
  ASSERT_EQ(Run(kAcceptAndLogIn), ScriptDriver::kOk) << err.str();
  const std::string player = engine::PlayerPrefs::GetString("playerId", "");
  ASSERT_FALSE(player.empty());
  log->Clear();
  // No notice and no login sheet: a `login` answer would find nothing to answer.
  ASSERT_EQ(Run("restart\nframes 2\nexpect Privacy inactive\nwait 1\nexpect ReadyPanel shown\n"), ScriptDriver::kOk)
      << err.str();
  EXPECT_TRUE(Logged("code: 500"));
  EXPECT_FALSE(Logged("login sucess"));
  EXPECT_EQ(engine::PlayerPrefs::GetString("playerId", ""), player);
  EXPECT_EQ(GamePanelPushes(), 2);
}

TEST_F(StartupTest, SettingsAreStoredAndAppliedAcrossARestart) {
  ASSERT_EQ(Run(std::string(kAcceptAndLogIn) + R"(
tap ReadyPanel.closeBtn
tap GamePanel.settingBtn
tap SettingPanel.audioOpen
tap SettingPanel.BGMOpen
expect-store AudioOpen 0
expect-store BGMOpen 0
tap SettingPanel.close
restart
wait 1
tap ReadyPanel.closeBtn
tap GamePanel.settingBtn
expect SettingPanel.audioOpen inactive
expect SettingPanel.audioClose active
expect SettingPanel.BGMOpen inactive
expect SettingPanel.BGMClose active
)"),
            ScriptDriver::kOk)
      << err.str();
  GameManager* gm = Manager();
  EXPECT_EQ(gm->game().audio.soundManager->sfxVolume, 0.0f);
  EXPECT_EQ(gm->game().audio.bgmAudio->volume(), 0.0f);

  // Music back on: heard again at once; the sound effects stay off.
  ASSERT_EQ(Run("tap SettingPanel.BGMClose\nexpect-store BGMOpen 1\nexpect SettingPanel.BGMOpen active\n"),
            ScriptDriver::kOk)
      << err.str();
  EXPECT_EQ(gm->game().audio.bgmAudio->volume(), 1.0f);
  EXPECT_EQ(gm->game().audio.soundManager->sfxVolume, 0.0f);
}

TEST_F(StartupTest, RefusingThePrivacyNoticeQuitsAndItShowsAgain) {
  ASSERT_EQ(Run("frames 2\ntap Privacy.Frame/Buttons/refuseBtn\nframes 1\n"), ScriptDriver::kOk);
  EXPECT_NE(err.str().find("the game quit"), std::string::npos) << err.str();
  EXPECT_TRUE(engine::Engine::Get().quitRequested());
  EXPECT_TRUE(Logged("拒绝协议，退出游戏"));
  EXPECT_FALSE(Logged("TapTap防沉迷认证-------开始"));
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("Privacy"));

  ASSERT_EQ(Run("restart\nframes 2\nexpect Privacy active\n"), ScriptDriver::kOk) << err.str();
  EXPECT_FALSE(engine::Engine::Get().quitRequested());
}

// A refusal is told in the game's own notice: the reason, a new login, or quitting.
TEST_F(StartupTest, ACancelledLoginSaysSoAndOffersTheLoginAgainOrQuitting) {
  ASSERT_EQ(Run("tap Privacy.Frame/Buttons/agreeBtn\nwait 0.5\nlogin cancel\nwait 1\n"
                "expect ChoiceNotice.Frame/message 登录已取消\n"
                "expect ChoiceNotice.Frame/okBtn/Text 重新登录\n"
                "expect ChoiceNotice.Frame/otherBtn/Text 退出游戏\n"
                "expect ReadyPanel hidden\n"), // one notice at a time: the ready notice waits behind
            ScriptDriver::kOk)
      << err.str();
  EXPECT_FALSE(engine::Engine::Get().quitRequested()) << "nothing quits before the player has read why";
  EXPECT_TRUE(Logged("登录取消"));
  EXPECT_EQ(GamePanelPushes(), 1);
  // The login again leads into the game.
  ASSERT_EQ(Run("tap ChoiceNotice.Frame/okBtn\nwait 0.5\nlogin confirm\nwait 1\nexpect ReadyPanel shown\n"),
            ScriptDriver::kOk)
      << err.str();
  EXPECT_EQ(engine::Engine::Get().FindRoot("ChoiceNotice"), nullptr);
  EXPECT_EQ(GamePanelPushes(), 2);
  EXPECT_FALSE(engine::PlayerPrefs::GetString("playerId", "").empty());

  // Cancelled once more, quitting is the player's choice.
  engine::PlayerPrefs::SetString("playerId", "");
  ASSERT_EQ(Run("restart\nwait 0.5\nlogin cancel\nwait 1\ntap ChoiceNotice.Frame/otherBtn\nframes 1\n"),
            ScriptDriver::kOk)
      << err.str();
  EXPECT_TRUE(engine::Engine::Get().quitRequested());
}

// Every answer but the pass stops the game before the main game is shown again, with the service's reason.
TEST_F(StartupTest, AnAntiAddictionAnswerOtherThanThePassTellsWhyBeforeQuitting) {
  const std::pair<int, const char*> answers[] = {
      {1000, "已退出防沉迷"}, {1030, "当前时段无法进行游戏"}, {9002, "实名认证未完成"}};
  for (const auto& [code, reason] : answers) {
    SCOPED_TRACE(code);
    if (code == 1000) {
      ASSERT_EQ(Run("anti-addiction 1000\n" + std::string(kAcceptAndLogIn)), ScriptDriver::kOk) << err.str();
    } else {
      // A known player: the check runs at once at the next start.
      ASSERT_EQ(Run("restart\nanti-addiction " + std::to_string(code) + "\nwait 1\n"), ScriptDriver::kOk) << err.str();
    }
    EXPECT_FALSE(engine::Engine::Get().quitRequested());
    ASSERT_EQ(Run(std::string("expect ChoiceNotice.Frame/message ") + reason + "\n"), ScriptDriver::kOk) << err.str();
    EXPECT_TRUE(Logged("code: " + std::to_string(code)));
    EXPECT_EQ(GamePanelPushes(), 1) << "the main game is not started again";
    ASSERT_EQ(Run("tap ChoiceNotice.Frame/otherBtn\nframes 1\n"), ScriptDriver::kOk) << err.str();
    EXPECT_TRUE(engine::Engine::Get().quitRequested());
    log->Clear();
  }
}

// The paid reset: with the bonus of 100 at level 21 (need 130) and 50 points, the video leaves a fresh row,
// 20 points of level 22, one red bag more, and the ready notice on top.
TEST_F(StartupTest, PaidResetAfterTheVideo) {
  ASSERT_EQ(Run(std::string(kAcceptAndLogIn) + R"(
store-set Level int 21
store-set BlessingCnt int 50
store-set RedBag int 2
restart
wait 1
tap ReadyPanel.closeBtn
tap GamePanel.goBtn
expect-store BlessingCnt 51
)"),
            ScriptDriver::kOk)
      << err.str();
  const std::string rowBefore = engine::PlayerPrefs::GetString("RandomTitles", "");
  ASSERT_EQ(Run(R"(
tap GamePanel.resetBtn
expect ResetPanel shown
expect ResetPanel.pointTxt +100 祈福值
ad complete
tap ResetPanel.adBtn
wait 8.5
expect ResetPanel hidden
expect ReadyPanel shown
expect-store BlessingCnt 21
expect-store Level 22
expect-store RedBag 3
)"),
            ScriptDriver::kOk)
      << err.str();
  const std::string rowAfter = engine::PlayerPrefs::GetString("RandomTitles", "");
  EXPECT_NE(rowAfter, rowBefore);
  EXPECT_EQ(rowAfter.find(",1"), std::string::npos) << rowAfter;
}

// The name the login gave is the player's one name: on the wish card and the area screen, this run and the
// next.
TEST_F(StartupTest, TheLoginNicknameIsThePlayersNameEverywhere) {
  ASSERT_EQ(Run(kAcceptAndLogIn), ScriptDriver::kOk) << err.str();
  const std::string nickname = engine::PlayerPrefs::GetString("playerNickname", "");
  ASSERT_EQ(nickname.rfind("福猫玩家", 0), 0u) << nickname;
  EXPECT_EQ(Manager()->game().userName, nickname);
  ASSERT_EQ(Run("restart\nwait 1\ntap ReadyPanel.closeBtn\nframes 2\ntap GamePanel.wishListBtn\nframes 2\n"
                "expect WishListPanel.Card/0/userName " +
                nickname + "\ntap WishListPanel.closeBtn\nframes 2\n"),
            ScriptDriver::kOk)
      << err.str();
  EXPECT_EQ(Manager()->game().userName, nickname) << "a known player keeps the name without logging in again";
}

} // namespace
} // namespace headlesstest
