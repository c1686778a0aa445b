/*
 * Starts a game manager on the test fixture and compares the progression it holds in memory with
 * what ends up in PlayerPrefs. Stored values and services that the start itself uses must be set
 * before Make(), since starting reads them; level tables are swapped in afterwards. The cases
 * follow points as they turn into levels and red bags, then wishes, title rows, panels and sound.
 * Several also count store commits, because keys that belong together have to be written together.
 */
#include "CoreFixture.h"

#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Feedback.h"

using namespace coretest;
using engine::LogCapture;
using engine::PlayerPrefs;

namespace {

using Progression = CoreTest;

// An empty store gets its starting values written out, not just assumed in memory, and the start
// logs no error.
TEST_F(Progression, FirstRunCreatesTheDefaults) {
  LogCapture log;
  GameManager* gm = Make();
  EXPECT_TRUE(log.Contains("开始游戏"));
  // The message is built only when the check fails, so Errors()[0] is not read from an empty list.
  EXPECT_TRUE(log.Errors().empty()) << log.Errors()[0];
  EXPECT_EQ(StoredInt("Level"), 1);
  EXPECT_EQ(StoredInt("UsingCatId"), 1);
  EXPECT_EQ(StoredInt("ClickReward"), 1);
  // No default is written for the points; the missing key simply reads as 0 below.
  EXPECT_FALSE(PlayerPrefs::HasKey("BlessingCnt"));
  EXPECT_EQ(gm->game().progression.CurClickCnt, 0);
  EXPECT_EQ(gm->game().progression.CurRedBagCnt, 0);
  EXPECT_EQ(gm->game().progression.CurLevel, 1);
  EXPECT_EQ(gm->game().progression.CurClickReward, 1);
  EXPECT_EQ(gm->game().progression.CurNeedExp, 10); // level 1 of the real table
  EXPECT_EQ(pushed, std::vector<UIPanelType>{UIPanelType::GamePanel});
  ASSERT_FALSE(gm->game().progression.randomTitles.empty());
  // A fresh row starts with each title unlit, and the same row must already be stored in its text
  // form.
  for (const auto& [name, lit] : gm->game().progression.randomTitles)
    EXPECT_EQ(lit, "0") << name;
  EXPECT_EQ(StoredText("RandomTitles"), Util::DicToText(gm->game().progression.randomTitles));
  EXPECT_EQ(game->manager, gm); // the run holds its manager
}

// The stored values differ from the first-run defaults, so a start that ignored a key would show.
// Level 5 also has another need than level 1, 20 instead of 10, which shows that the need follows
// the stored level.
TEST_F(Progression, StartReadsTheStoredState) {
  PlayerPrefs::SetInt("BlessingCnt", 7);
  PlayerPrefs::SetInt("Level", 5);
  PlayerPrefs::SetInt("ClickReward", 3);
  PlayerPrefs::SetInt("RedBag", 2);
  PlayerPrefs::SetInt("UsingCatId", 2);
  PlayerPrefs::SetString("RandomTitles", "福星高照,1|吉祥如意,0");
  GameManager* gm = Make();
  EXPECT_EQ(gm->game().progression.CurClickCnt, 7);
  EXPECT_EQ(gm->game().progression.CurLevel, 5);
  EXPECT_EQ(gm->game().progression.CurNeedExp, 20);
  EXPECT_EQ(gm->game().progression.CurClickReward, 3);
  EXPECT_EQ(gm->game().progression.CurRedBagCnt, 2);
  EXPECT_EQ(StoredInt("UsingCatId"), 2);
  EXPECT_EQ(Util::DicToText(gm->game().progression.randomTitles), "福星高照,1|吉祥如意,0");
  // Counts the titles whose value is "1", here one of the two.
  EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), 1);
}

// Counters that only an outside writer can break are repaired at start, one error line each; a text stored
// under an integer key reads as absent, so it starts as on a first run.
TEST_F(Progression, BrokenStoredCountersAreRepairedAtStart) {
  // The stored number is set before the start; the read number is what the start must leave in its
  // place.
  struct Case {
    const char* key;
    int stored, read;
  } cases[] = {{"BlessingCnt", -40, 0}, {"Level", -3, 1}, {"ClickReward", -5, 1}, {"RedBag", -2, 0}};
  for (const auto& c : cases) PlayerPrefs::SetInt(c.key, c.stored);
  LogCapture log;
  GameManager* gm = Make();
  // The repaired value has to be in the store as well, not only in memory, or the next start would
  // report it again.
  for (const auto& c : cases) {
    EXPECT_EQ(StoredInt(c.key), c.read) << c.key;
    EXPECT_TRUE(log.Contains(std::string("\"") + c.key + "\" = " + std::to_string(c.stored))) << c.key;
  }
  // One error for each broken key and none besides, so the start reports nothing twice.
  EXPECT_EQ(log.Errors().size(), std::size(cases));
  EXPECT_EQ(gm->game().progression.CurClickCnt, 0);
  EXPECT_EQ(gm->game().progression.CurLevel, 1);
  EXPECT_EQ(gm->game().progression.CurClickReward, 1);
  EXPECT_EQ(gm->game().progression.CurRedBagCnt, 0);
  EXPECT_EQ(gm->game().progression.CurNeedExp, 10);
  // An unrepaired reward of -5 would lower the points. With the reward back at 1, the points go
  // from 0 to 1, below the need of 10, so the answer is false.
  EXPECT_FALSE(gm->game().progression.AddBlessingCnt(gm->game().progression.CurClickReward))
      << "a tap adds, never takes";
  EXPECT_EQ(StoredInt("BlessingCnt"), 1);

  // Runs the start a second time on the same manager, now with a text under the integer key.
  PlayerPrefs::SetString("Level", "七");
  gm->GameInit();
  EXPECT_EQ(gm->game().progression.CurLevel, 1);
  EXPECT_EQ(StoredInt("Level"), 1);
}

// The first row of numbers is the state before the call and the points added; answer tells whether
// a level was gained, and the last row is the state after it.
struct LevelUpCase {
  const char* name;
  int clickCnt, redBags, addVal;
  bool answer;
  int level, left, redBagsAfter, needAfter;
};

// The need in force when the call begins pays for each level gained in it. Adding 35 at level 1
// gives three levels at 10 each and leaves 5. Reading the need anew after each level would reach
// level 6 with 0: 35 - 10 - 4 - 7 - 7 - 7.
TEST_F(Progression, AddBlessingCntGainsLevelsAtTheNeedHeldAtTheStart) {
  // Level 1 needs 10, level 2 needs 4, level 3 and up need 7.
  const std::vector<LevelUpCase> cases = {
      {"just reaches the need", 9, 0, 1, true, 2, 0, 1, 4},
      {"below the need", 3, 0, 5, false, 1, 8, 0, 10},
      {"nothing added", 3, 0, 0, false, 1, 3, 0, 10},
      {"three levels at the old need", 0, 0, 35, true, 4, 5, 3, 7},
      {"red bags add to the stored ones", 5, 2, 25, true, 4, 0, 5, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one test, so the fixture's SetUp does not run between them; the engine and
    // the store are emptied here, before the next manager starts.
    engine::Engine::Reset();
    PlayerPrefs::DeleteAll();
    GameManager* gm = Make();
    // The table is swapped only once the start is over, so the level is set again and InitData
    // runs over the new rows.
    gm->game().progression.levelConfigs = Levels({{"1,1", 10}, {"2,2", 4}, {"3,99", 7}});
    gm->game().progression.CurLevel = 1;
    gm->game().progression.InitData();
    // Points and bags are set after InitData, in memory and in the store alike, so the two are in
    // step when the call under test begins.
    gm->game().progression.CurClickCnt = c.clickCnt;
    PlayerPrefs::SetInt("BlessingCnt", c.clickCnt);
    PlayerPrefs::SetInt("RedBag", c.redBags);
    gm->game().progression.CurRedBagCnt = c.redBags;

    EXPECT_EQ(gm->game().progression.AddBlessingCnt(c.addVal), c.answer);
    EXPECT_EQ(gm->game().progression.CurLevel, c.level);
    EXPECT_EQ(gm->game().progression.CurClickCnt, c.left);
    EXPECT_EQ(gm->game().progression.CurRedBagCnt, c.redBagsAfter);
    EXPECT_EQ(gm->game().progression.CurNeedExp, c.needAfter);
    EXPECT_EQ(StoredInt("Level"), c.level);
    EXPECT_EQ(StoredInt("BlessingCnt"), c.left);
    EXPECT_EQ(StoredInt("RedBag"), c.redBagsAfter);
  }
}

// A call can end with more points than the new level needs. Nothing is lost by it: 15 - 10 leaves
// 5, and the next call pays 4 of them and leaves 1.
TEST_F(Progression, PointsLeftOverTheNewNeedWaitForTheNextTap) {
  GameManager* gm = Make();
  gm->game().progression.levelConfigs = Levels({{"1,1", 10}, {"2,99", 4}});
  gm->game().progression.CurLevel = 1;
  gm->game().progression.InitData();
  EXPECT_TRUE(gm->game().progression.AddBlessingCnt(15)); // one level at 10; 5 left although level 2 needs 4
  EXPECT_EQ(gm->game().progression.CurLevel, 2);
  EXPECT_EQ(gm->game().progression.CurClickCnt, 5);
  EXPECT_TRUE(gm->game().progression.AddBlessingCnt(0)); // the next call settles it
  EXPECT_EQ(gm->game().progression.CurLevel, 3);
  EXPECT_EQ(gm->game().progression.CurClickCnt, 1);
  // One red bag for each of the two levels, added up over both calls.
  EXPECT_EQ(StoredInt("RedBag"), 2);
}

// Ranges include both their ends: 10 belongs to the first row and 11 to the second. A level
// outside the ranges, above or below, gets the last row, so 0 answers with row 2 and not with row
// 1.
TEST_F(Progression, GetTheLevelConfigFallsBackToTheLastRow) {
  GameManager* gm = Make();
  gm->game().progression.levelConfigs = Levels({{"1,10", 10}, {"11,20", 20}});
  EXPECT_EQ(gm->game().progression.GetTheLevelConfig(1)->id, 1);
  EXPECT_EQ(gm->game().progression.GetTheLevelConfig(10)->id, 1);
  EXPECT_EQ(gm->game().progression.GetTheLevelConfig(11)->id, 2);
  EXPECT_EQ(gm->game().progression.GetTheLevelConfig(25)->id, 2);
  EXPECT_EQ(gm->game().progression.GetTheLevelConfig(0)->id, 2);

  // A range must split at the comma into exactly two numbers. The first two rows do not, so each
  // is logged once and passed over, and level 5 finds the third row.
  gm->game().progression.levelConfigs = Levels({{"1;10", 10}, {"1,10,3", 15}, {"1,10", 20}});
  LogCapture log;
  EXPECT_EQ(gm->game().progression.GetTheLevelConfig(5)->id, 3);
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"LevelConfig 等级区间配置错误", "LevelConfig 等级区间配置错误"}));

  // An empty table has no last row to fall back to, so the answer is null and a caller has to
  // expect that.
  gm->game().progression.levelConfigs.clear();
  EXPECT_EQ(gm->game().progression.GetTheLevelConfig(1), nullptr);
}

// A loss and a gain take different paths: both change the count and redraw the badge, but only the
// gains mark the wish as new and save to the cloud.
TEST_F(Progression, ChangeRedBagWish) {
  GameManager* gm = Make();
  int cloud = 0;
  // A reference, so the checks below read the live count and not its value at this point.
  const int& badge = screens.wishBadges;
  // Counts the cloud saves; the other calls do nothing. It keeps a reference to the counter, which
  // therefore has to outlive it.
  struct Cloud final : HostService {
    int& n;
    explicit Cloud(int& count) : n(count) {}
    void SetUserCloudStorage() override { ++n; }
    void InitWXSDK() override {}
    void OnShareClick() override {}
    void ShowHostRewardedVideo(std::function<void()>) override {}
    void CallSetAreaRank(std::function<void()>) override {}
    void CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)>) override {}
    engine::Task CaptureByUI(engine::Rect, std::string, Text, TextureFormat) override { return {}; }
    void SaveImgToAlbum(const std::string&) override {}
    std::vector<LocalBackup> LocalBackups() override { return {}; }
    bool RestoreLocalBackup() override { return false; }
    bool CallFunction(const std::string&, const std::string&, Text, Text) override { return false; }
  } host(cloud);
  // This assignment replaces the whole set of services, so the screens must be named again or the
  // badge redraws would not be counted.
  game->services = {.host = &host, .screens = &screens};
  gm->game().progression.ChangeRedBagWish(-1);
  // The count has no floor at zero: taking one from nothing stores -1.
  EXPECT_EQ(StoredInt("Wish"), -1);
  EXPECT_FALSE(PlayerPrefs::HasKey("WishNew"));
  EXPECT_EQ(cloud, 0);
  EXPECT_EQ(badge, 1);
  gm->game().progression.ChangeRedBagWish(1);
  gm->game().progression.ChangeRedBagWish(1);
  EXPECT_EQ(StoredInt("Wish"), 1);
  // After two gains this is still 1, so it does not count the wishes gained.
  EXPECT_EQ(StoredInt("WishNew"), 1);
  EXPECT_EQ(cloud, 2);
  EXPECT_EQ(badge, 3);
}

// The blank is part of the key under which values are stored. Trimming it would make stored levels
// unreachable: the 4 written without the blank is not found, and the default 0 comes back.
TEST_F(Progression, TreasureBagLevelKeyHasItsTrailingBlank) {
  EXPECT_STREQ(StoreKeys::TrusureBagLevel, "TrusureBagLevel ");
  PlayerPrefs::SetInt("TrusureBagLevel", 4);
  EXPECT_EQ(PlayerStore::GetIntData(StoreKeys::TrusureBagLevel, 0), 0);
  PlayerPrefs::SetInt("TrusureBagLevel ", 2);
  EXPECT_EQ(PlayerStore::GetIntData(StoreKeys::TrusureBagLevel, 0), 2);
  EXPECT_STREQ(StoreKeys::RedBagWish, "Wish");
  EXPECT_STREQ(StoreKeys::RedBagWishNew, "WishNew");
  EXPECT_STREQ(StoreKeys::UnlcokCats, "UnlcokCats");
}

// The points are changed in memory only, so the stored 6 can come from nowhere but OnReset.
TEST_F(Progression, OnResetStoresPointsAndDrawsAFreshRow) {
  GameManager* gm = Make();
  const int drawnBefore = screens.rowsDrawn;
  // Lights one title first; otherwise a count of 0 afterwards would not show that the row was
  // replaced.
  gm->game().progression.randomTitles.Set(gm->game().progression.randomTitles.At(0).first, "1");
  gm->game().progression.CurClickCnt = 6;
  gm->game().progression.OnReset();
  EXPECT_EQ(StoredInt("BlessingCnt"), 6);
  EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), 0);
  EXPECT_EQ(StoredText("RandomTitles"), Util::DicToText(gm->game().progression.randomTitles));
  // Compared with the count taken earlier, as rows drawn before the reset do not matter here.
  EXPECT_EQ(screens.rowsDrawn - drawnBefore, 1);
}

// Operations that write several keys commit them together: a crash cannot leave a level without its red bag.
TEST_F(Progression, MultiKeyWritesCommitOnce) {
  GameManager* gm = Make();
  EXPECT_EQ(CommitsDuring([&] { gm->game().progression.AddBlessingCnt(3); }), 1);
  // 3 held and 25 added make 28 points: two levels at 10 each and 8 left. Level, points and red
  // bags all change, and still in one commit.
  EXPECT_EQ(CommitsDuring([&] { EXPECT_TRUE(gm->game().progression.AddBlessingCnt(25)); }), 1);
  EXPECT_EQ(CommitsDuring([&] { gm->game().progression.ChangeRedBagWish(1); }), 1);
  EXPECT_EQ(CommitsDuring([&] { gm->game().progression.OnReset(); }), 1);
  EXPECT_EQ(CommitsDuring([&] { gm->game().progression.GetTitle(); }), 1);
  // Emptying the store sends GameInit down the path of a first run.
  PlayerPrefs::DeleteAll();
  // First start: the defaults and the fresh row in one commit.
  EXPECT_EQ(CommitsDuring([&] { gm->GameInit(); }), 1);
  EXPECT_EQ(StoredInt("Level"), 1);
}

TEST_F(Progression, StartUpHooksAndPanels) {
  // One object plays both services, so the two counts can be followed side by side through each
  // step of the start.
  struct Counting final : AdService, LoginService {
    int ads = 0, login = 0;
    void InitAdProviders() override { ++ads; }
    AdEffect* SchedulerOf(engine::Component*) override { return nullptr; }
    void ShowNextRewardAds(std::function<void()>) override {}
    void StartLogin() override { ++login; }
  } counted;
  // Set before Make(), because the start already initialises the ads; set later, the first count
  // would be missed.
  game->services = {.ads = &counted, .login = &counted, .screens = &screens};
  const int& ads = counted.ads;
  const int& login = counted.login;
  GameManager* gm = Make();
  EXPECT_EQ(ads, 1);
  // Starting the game initialises the ads again and logs in, but opens no panel; the second
  // GamePanel comes from showGameMain.
  gm->startGame();
  EXPECT_EQ(ads, 2);
  EXPECT_EQ(login, 1);
  gm->showGameMain();
  EXPECT_EQ(pushed, (std::vector<UIPanelType>{UIPanelType::GamePanel, UIPanelType::GamePanel}));

  gm->game().ShowTips("愿望已满");
  EXPECT_EQ(pushed.back(), UIPanelType::TipsPanel);
  EXPECT_EQ(screens.tips, std::vector<std::string>{"愿望已满"});

  // On the host platform startGame must skip both the login and the ads, so the counts stay where
  // they were.
  engine::Application::SetPlatform("host");
  EXPECT_TRUE(gm->game().IsWebGL());
  gm->startGame();
  EXPECT_EQ(login, 1) << "no device login on the host";
  EXPECT_EQ(ads, 2) << "the host plays its own videos";
  // The platform is set for the whole process and not for this manager, so it is put back before
  // the test ends.
  engine::Application::SetPlatform("device");
  EXPECT_FALSE(gm->game().IsWebGL());
}

// Each switch acts on its own volume: AudioOpen on the effects, BGMOpen on the music.
TEST_F(Progression, SoundSwitches) {
  auto* go = engine::GameObject::Create("Audio");
  auto* sounds = go->AddComponent<engine::SoundManager>();
  auto* music = go->AddComponent<engine::AudioSource>();
  GameManager* gm = Make();
  gm->game().audio.soundManager = sounds;
  gm->game().audio.bgmAudio = music;

  PlayerPrefs::SetInt("AudioOpen", 0);
  // BGMOpen is not stored yet, and the music still plays at full volume: a missing switch counts
  // as on.
  gm->game().audio.InitBgmVolumeSet();
  EXPECT_EQ(sounds->sfxVolume, 0.0f);
  EXPECT_EQ(music->volume(), 1.0f);
  PlayerPrefs::SetInt("AudioOpen", 1);
  PlayerPrefs::SetInt("BGMOpen", 0);
  gm->game().audio.InitBgmVolumeSet();
  EXPECT_EQ(sounds->sfxVolume, 1.0f);
  EXPECT_EQ(music->volume(), 0.0f);

  // The switches apply only; the settings screen stores them.
  gm->game().audio.UpdateBGM(true);
  // After these two calls the volumes are the reverse of the stored switches, which proves that
  // applying a switch writes nothing.
  gm->game().audio.UpdateAudio(false);
  EXPECT_EQ(music->volume(), 1.0f);
  EXPECT_EQ(sounds->sfxVolume, 0.0f);
  EXPECT_EQ(StoredInt("BGMOpen"), 0);
  EXPECT_EQ(StoredInt("AudioOpen"), 1);

  auto rain = std::make_shared<engine::AudioClip>();
  rain->name = "Audio/rain";
  rain->length = 30;
  // Clears earlier sounds, so the last one recorded must come from ChangeBgm, which has to start
  // the new clip as well as set it.
  engine::AudioDevice::ClearRecorded();
  gm->game().audio.ChangeBgm(rain);
  EXPECT_EQ(music->clip, rain);
  EXPECT_TRUE(music->isPlaying());
  ASSERT_FALSE(engine::AudioDevice::Recorded().empty());
  EXPECT_EQ(engine::AudioDevice::Recorded().back().clip, "Audio/rain");
}

TEST_F(Progression, PlaySoundReplacesTheClipOfTheFirstFeedback) {
  auto* go = engine::GameObject::Create("Sounds");
  auto* sounds = go->AddComponent<engine::SoundManager>();
  auto* player = go->AddComponent<engine::FeedbackPlayer>();
  auto* first = player->AddFeedback<engine::SoundFeedback>();
  GameManager* gm = Make();
  gm->game().audio.soundManager = sounds;
  gm->game().audio.soundFeedbacks = player;
  sounds->sfxVolume = 0.5f;
  auto pop = std::make_shared<engine::AudioClip>();
  pop->name = "Audio/pop";
  pop->length = 1;
  engine::AudioDevice::ClearRecorded();
  gm->game().audio.PlaySound(pop);
  // Gives the feedback a few frames to play. The clip must be recorded exactly once, so a repeat
  // in a later frame would fail the test.
  for (int i = 0; i < 3; ++i) engine::Engine::Get().Frame(1.0f / 60);
  EXPECT_EQ(first->clip, pop);
  ASSERT_EQ(engine::AudioDevice::Recorded().size(), 1u);
  EXPECT_EQ(engine::AudioDevice::Recorded()[0].clip, "Audio/pop");
  // The clip plays at the volume of the sound manager, so the effects switch reaches these sounds
  // too.
  EXPECT_FLOAT_EQ(engine::AudioDevice::Recorded()[0].volume, 0.5f);
}

} // namespace
