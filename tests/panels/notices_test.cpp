// The settings, the paid reset, the ready notice, the tip and the privacy notice, in the booted game.
#include "notices_fixture.h"

#include "ads/UnionAds.h"
#include "engine/Resources.h"
#include "panels/GamePanel.h"
#include "panels/Privacy.h"
#include "panels/ReadyPanel.h"
#include "panels/ResetPanel.h"
#include "panels/SettingPanel.h"

namespace noticetest {
namespace {

using engine::PlayerPrefs;

float LastSoundVolume(GameManager* gm) {
  engine::AudioDevice::ClearRecorded();
  gm->game().audio.PlaySound(engine::Resources::LoadAudio("Audio/Sfx/button_click"));
  const auto& played = engine::AudioDevice::Recorded();
  return played.empty() ? 0.0f : played.back().volume;
}

// Each switch in turn, from a fresh install where both read as on: stored, shown and applied at once, and
// the other switch left alone.
TEST_F(NoticesTest, SettingSwitchesStoreShowAndApplyAtOnce) {
  Boot();
  auto* p = Push<SettingPanel>(UIPanelType::SettingPanel);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(PlayerPrefs::HasKey("AudioOpen"));
  EXPECT_TRUE(Shown(p->audioOpen) && !Shown(p->audioClose));
  EXPECT_TRUE(Shown(p->BGMOpen) && !Shown(p->BGMClose));

  struct Case {
    engine::Button* press;
    const char* key;
    int stored;
    float sounds, music;
  } cases[] = {
      {p->audioOpen, "AudioOpen", 0, 0, 1},
      {p->audioClose, "AudioOpen", 1, 1, 1},
      {p->BGMOpen, "BGMOpen", 0, 1, 0},
      {p->BGMClose, "BGMOpen", 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press->gameObject()->name);
    Tap(c.press);
    EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), c.stored);
    EXPECT_EQ(Shown(p->audioOpen), c.sounds == 1);
    EXPECT_EQ(Shown(p->audioClose), c.sounds == 0);
    EXPECT_EQ(Shown(p->BGMOpen), c.music == 1);
    EXPECT_EQ(Shown(p->BGMClose), c.music == 0);
    EXPECT_EQ(p->isAudioOpen, c.sounds == 1);
    EXPECT_EQ(p->isBGMOpen, c.music == 1);
    EXPECT_EQ(LastSoundVolume(gm), c.sounds);
    EXPECT_EQ(gm->game().audio.bgmAudio->volume(), c.music);
    EXPECT_TRUE(gm->game().audio.bgmAudio->isPlaying()) << "the music is silenced, never stopped";
  }
  Tap(p->close);
  EXPECT_FALSE(IsOpen(p));
}

// The store is the truth: applied at start, and read again on every entry of the screen.
TEST_F(NoticesTest, SettingsFollowTheStore) {
  Seed([] { PlayerPrefs::SetInt("BGMOpen", 0); });
  Boot();
  EXPECT_EQ(gm->game().audio.bgmAudio->volume(), 0.0f) << "applied on the manager's first frame";
  EXPECT_EQ(LastSoundVolume(gm), 1.0f);
  auto* p = Push<SettingPanel>(UIPanelType::SettingPanel);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(Shown(p->BGMClose) && !Shown(p->BGMOpen));
  EXPECT_TRUE(Shown(p->audioOpen));
  Tap(p->BGMClose);
  EXPECT_EQ(PlayerPrefs::GetInt("BGMOpen", -1), 1);
  EXPECT_EQ(gm->game().audio.bgmAudio->volume(), 1.0f);
  p->OnExit();

  PlayerPrefs::SetInt("AudioOpen", 0); // a cloud restore, say
  Push<SettingPanel>(UIPanelType::SettingPanel);
  EXPECT_TRUE(Shown(p->audioClose) && !Shown(p->audioOpen));
}

// Closing, cancelling or finding no video leaves the player's state as it was.
TEST_F(NoticesTest, ResetWithoutAPaidVideoChangesNothing) {
  Boot();
  Seconds(1.0); // the first video is loaded
  const std::string row = PlayerPrefs::GetString("RandomTitles", "");
  const int points = gm->game().progression.CurClickCnt, level = gm->game().progression.CurLevel;
  auto* p = Push<ResetPanel>(UIPanelType::ResetPanel);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->point, 100);
  EXPECT_EQ(p->pointTxt->text(), "+100 祈福值");

  Tap(p->closeBtn);
  EXPECT_FALSE(IsOpen(p));
  Push<ResetPanel>(UIPanelType::ResetPanel);
  Tap(p->cancleBtn);
  EXPECT_FALSE(IsOpen(p));

  // No video to show: the tip says so and nothing is reset, however long one waits.
  Push<ResetPanel>(UIPanelType::ResetPanel);
  Steer("ad nofill");
  Tap(p->adBtn);
  auto* tips = Find<TipsPanel>(UIPanelType::TipsPanel);
  ASSERT_NE(tips, nullptr);
  EXPECT_TRUE(IsOpen(tips));
  EXPECT_EQ(tips->text->text(), "广告还没准备好");
  Seconds(ads::LocalAdNetwork::kVideoSeconds + ads::LocalAdNetwork::kEndCardSeconds + 1);
  EXPECT_TRUE(IsOpen(p)) << "the reset screen stays for another try";
  EXPECT_EQ(PlayerPrefs::GetString("RandomTitles", ""), row);
  EXPECT_EQ(gm->game().progression.CurClickCnt, points);
  EXPECT_EQ(gm->game().progression.CurLevel, level);
}

// After the video: a fresh unlit row, the bonus with the level it completes, the main screen redrawn, the
// ready notice on top and the reset screen closed.
TEST_F(NoticesTest, PaidResetGivesAFreshRowAndTheBonus) {
  Seed([] {
    PlayerPrefs::SetInt("Level", 21); // needs 130
    PlayerPrefs::SetInt("BlessingCnt", 50);
    PlayerPrefs::SetString("RandomTitles", "福星高照,1|吉祥如意,1|岁岁平安,0|笑口常开,0");
  });
  Boot();
  Seconds(1.0);
  auto* p = Push<ResetPanel>(UIPanelType::ResetPanel);
  ASSERT_NE(p, nullptr);
  Steer("ad complete");
  Tap(p->adBtn);
  Seconds(ads::LocalAdNetwork::kVideoSeconds + ads::LocalAdNetwork::kEndCardSeconds + 0.5);

  EXPECT_EQ(gm->game().progression.CurLevel, 22);
  EXPECT_EQ(gm->game().progression.CurClickCnt, 20);
  EXPECT_EQ(PlayerPrefs::GetInt("BlessingCnt", -1), 20);
  EXPECT_EQ(PlayerPrefs::GetInt("RedBag", -1), 1);
  EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), 0);
  EXPECT_EQ(PlayerPrefs::GetString("RandomTitles", "").find(",1"), std::string::npos);
  auto* main = Find<GamePanel>(UIPanelType::GamePanel);
  ASSERT_NE(main, nullptr);
  auto* redBags = main->redBag ? main->redBag->Find("Text") : nullptr;
  ASSERT_NE(redBags, nullptr);
  EXPECT_EQ(redBags->GetComponent<engine::Text>()->text(), "x1")
      << "the main screen shows the red bag gained";
  EXPECT_FALSE(IsOpen(p));
  auto* ready = Find<ReadyPanel>(UIPanelType::ReadyPanel);
  EXPECT_TRUE(IsOpen(ready));
  EXPECT_EQ(game->run()->game.ui.StackContents().back(), ready);
  EXPECT_FALSE(game->run()->ads().unionAds.rewardPending()) << "the reward ran once";
}

// Always the first level's need, whatever the player's level.
// A new player reads what the first level needs; a returning one where they stand.
TEST_F(NoticesTest, ReadyNoticeSpeaksToANewPlayerAndToAReturningOne) {
  Boot();
  auto* ready = Push<ReadyPanel>(UIPanelType::ReadyPanel);
  ASSERT_NE(ready, nullptr);
  auto text = [&](const char* path) { return ready->gameObject()->Find(path)->GetComponent<engine::Text>()->text(); };
  EXPECT_EQ(ready->content->text(), "10");
  EXPECT_EQ(text("Frame/Ribbon/Title"), "准备好了吗");
  Tap(ready->closeBtn);
  EXPECT_FALSE(IsOpen(ready));

  game.reset();
  Seed([] {
    PlayerPrefs::SetInt("Level", 25);
    PlayerPrefs::SetInt("BlessingCnt", 30);
    PlayerPrefs::SetInt("RedBag", 2);
  });
  Boot();
  ready = Push<ReadyPanel>(UIPanelType::ReadyPanel);
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(gm->game().progression.CurNeedExp, 130);
  EXPECT_EQ(ready->content->text(), "100") << "the points still missing to level 26";
  EXPECT_EQ(text("Frame/Ribbon/Title"), "欢迎回来");
  EXPECT_NE(text("Frame/Note").find("26 级"), std::string::npos) << text("Frame/Note");
  EXPECT_NE(text("Frame/Note").find("2 个红包"), std::string::npos) << text("Frame/Note");
}

// Two tips in a row share the one tip panel, drawn above every panel; one close hides it.
TEST_F(NoticesTest, TipsShareOnePanelAboveTheOthers) {
  Boot();
  Push<SettingPanel>(UIPanelType::SettingPanel);
  gm->game().ShowTips("第一条提示");
  gm->game().ShowTips("第二条提示");
  Frames(1);
  auto* tips = Find<TipsPanel>(UIPanelType::TipsPanel);
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(tips->text->text(), "第二条提示");
  engine::GameObject* canvas = tips->gameObject()->parent();
  EXPECT_EQ(canvas->GetChild(canvas->childCount() - 1), tips->gameObject());
  Tap(tips->closeBtn);
  EXPECT_FALSE(IsOpen(tips));
  EXPECT_TRUE(IsOpen(Find<SettingPanel>(UIPanelType::SettingPanel)));
}

// The notice's pages turn within their bounds; the arrows show only where there is a page to go to.
TEST_F(NoticesTest, PrivacyPagesTurnWithinBounds) {
  Boot(false);
  Frames(1);
  auto* notice = engine::Engine::Get().FindObjectOfType<Privacy>();
  ASSERT_NE(notice, nullptr);
  ASSERT_GE(notice->pages.size(), 2u);
  const int last = static_cast<int>(notice->pages.size()) - 1;
  EXPECT_EQ(notice->content->text(), notice->pages[0]);
  EXPECT_EQ(notice->pageTxt->text(), "1/" + std::to_string(last + 1));
  EXPECT_FALSE(Shown(notice->prevBtn));
  for (int i = 0; i < last; ++i) Tap(notice->nextBtn);
  EXPECT_EQ(notice->page(), last);
  EXPECT_EQ(notice->content->text(), notice->pages.back());
  EXPECT_FALSE(Shown(notice->nextBtn));
  EXPECT_TRUE(Shown(notice->prevBtn));
  notice->NextPage();
  EXPECT_EQ(notice->page(), last);
  Tap(notice->prevBtn);
  EXPECT_EQ(notice->page(), last - 1);
  EXPECT_TRUE(Shown(notice->nextBtn));
}

// The game starts once per run, however the notice is answered: at once when accepted earlier, else on the
// first agreement; refusing quits and stores nothing.
TEST_F(NoticesTest, PrivacyStartsTheGameOncePerRun) {
  // Counts the logins and passes them on to the game's login.
  struct Counting final : LoginService {
    int logins = 0;
    LoginService* real = nullptr;
    void StartLogin() override {
      ++logins;
      if (real) real->StartLogin();
    }
  } counting;
  int& logins = counting.logins;
  auto count = [this, &counting] {
    GameServices& services = game->run()->game.services;
    if (services.login != &counting) counting.real = services.login;
    services.login = &counting;
  };

  Boot(false);
  count();
  Frames(2);
  auto* notice = engine::Engine::Get().FindObjectOfType<Privacy>();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->gameObject()->activeSelf());
  EXPECT_EQ(logins, 0);
  notice->Agreement();
  notice->Agreement();
  EXPECT_EQ(logins, 1);
  EXPECT_FALSE(notice->gameObject()->activeSelf());
  EXPECT_EQ(PlayerPrefs::GetString("Privacy", ""), "ok");

  ASSERT_EQ(game->Restart(), "");
  logins = 0;
  count(); // the new run's login, counted
  Frames(2);
  notice = engine::Engine::Get().FindObjectOfType<Privacy>();
  EXPECT_FALSE(notice->gameObject()->activeSelf()) << "accepted earlier: never shown";
  EXPECT_EQ(logins, 1);
}

TEST_F(NoticesTest, RefusingThePrivacyNoticeQuitsAndStoresNothing) {
  Boot(false);
  Frames(2);
  auto* notice = engine::Engine::Get().FindObjectOfType<Privacy>();
  ASSERT_NE(notice, nullptr);
  engine::LogCapture log;
  Tap(notice->gameObject()->Find("Frame/Buttons/refuseBtn"));
  EXPECT_TRUE(log.Contains("拒绝协议，退出游戏"));
  EXPECT_TRUE(engine::Engine::Get().quitRequested());
  EXPECT_FALSE(PlayerPrefs::HasKey("Privacy"));
  EXPECT_FALSE(log.Contains("TapTap防沉迷认证-------开始"));
}

} // namespace
} // namespace noticetest
