/*
 * Plays the reward video flow from loading to payment on simulated time and checks what the player
 * and the provider are left with. Creating the game manager starts the providers,
 * ShowNextRewardAds arms a callback and asks for the video, and Run steps 1/60 s frames in which
 * the network's answers arrive. The outcome is read from reward counters, log lines, the overlay
 * and the device-wide audio pause. Where two callbacks could pay, separate counters or different
 * amounts (1 and 10) show which one did.
 */
#include "AdsFixture.h"

namespace {

// Counts a line once however often it holds the text. Used where an event must occur exactly once,
// which Contains cannot tell from a repeat.
int CountLines(const engine::LogCapture& log, std::string_view part) {
  int n = 0;
  for (const auto& l : log.Lines())
    if (l.text.find(part) != std::string::npos) ++n;
  return n;
}

} // namespace


TEST_F(AdsFixture, CompletedVideoPaysOnceAfterTwoInitsAndLoadsTheNext) {
  engine::LogCapture log;
  GameManager* gm = StartGame();
  gm->startGame(); // the second provider start-up of a normal run
  Run(1.0f);
  UnionAds* union_ = &adLayer->unionAds;
  ASSERT_TRUE(union_->RewardAd);
  // Kept so that the video loaded after the close can be told from the one shown.
  auto first = union_->RewardAd;

  int rewards = 0;
  adLayer->rewardAds.ShowNextRewardAds([&] { ++rewards; });
  EXPECT_FALSE(log.Contains("rewardVideoAd show")) << "events arrive on a later frame, never inside the call";
  ASSERT_NE(Overlay(), nullptr);
  EXPECT_TRUE(engine::AudioDevice::allPaused());

  Run(2.0f);
  EXPECT_TRUE(log.Contains("rewardVideoAd show"));
  EXPECT_EQ(rewards, 0);
  auto* progress = Overlay()->Find("Card/Face/Progress")->GetComponent<engine::Image>();
  // A video lasts about five seconds, so after two the bar stands near 0.4; the wide bounds keep
  // the check independent of the exact start frame.
  EXPECT_GT(progress->fillAmount(), 0.2f);
  EXPECT_LT(progress->fillAmount(), 0.8f);

  // 2.0 + 3.2 = 5.2 s since the show: past the video's end, but before the end card closes by
  // itself.
  Run(3.2f); // the video has played to its end
  EXPECT_EQ(rewards, 1);
  // Payment empties the pending slot, so a later event for this video has nothing left to pay.
  EXPECT_FALSE(adLayer->unionAds.rewardPending());
  EXPECT_EQ(CountLines(log, "穿山甲广告播放完毕:True"), 1);
  EXPECT_TRUE(log.Contains("verify:True"));
  ASSERT_NE(Overlay(), nullptr) << "the end card stays until closed";
  EXPECT_TRUE(Overlay()->Find("Close")->activeSelf());
  EXPECT_TRUE(engine::AudioDevice::allPaused());

  Run(3.5f); // the end card closes itself
  EXPECT_EQ(Overlay(), nullptr);
  EXPECT_FALSE(engine::AudioDevice::allPaused());
  EXPECT_TRUE(log.Contains("rewardVideoAd close"));
  ASSERT_TRUE(union_->RewardAd) << "the next video was loaded";
  EXPECT_NE(union_->RewardAd, first);
  EXPECT_EQ(rewards, 1);
  // loaded, finished, loaded again: one subscription per handler despite two start-ups
  EXPECT_EQ(adLayer->rewardAds.LoadedAdsQueue.size(), 3u);
  EXPECT_FALSE(log.Contains("rewardVideoAd error"));
  EXPECT_FALSE(log.Contains("激励视频初始化失败"));
}

TEST_F(AdsFixture, SoundsWaitWhileTheVideoPlaysAndGoOnAfter) {
  StartGame();
  // A one-second sound: had it gone on under the video, it would be over when the video leaves.
  auto* sound = engine::GameObject::Create("Sound")->AddComponent<engine::AudioSource>();
  sound->clip = std::make_shared<engine::AudioClip>(engine::AudioClip{"Audio/Chime", "", 1.0f});
  sound->Play();

  adLayer->rewardAds.ShowNextRewardAds([] {});
  EXPECT_TRUE(engine::AudioDevice::allPaused());
  Run(2.0f);
  Tap("Skip");
  EXPECT_EQ(Overlay(), nullptr);
  EXPECT_FALSE(engine::AudioDevice::allPaused());
  EXPECT_TRUE(sound->isPlaying());
  // At most the clip's full second is left after the pause, so 1.2 s is enough for it to finish.
  Run(1.2f);
  EXPECT_FALSE(sound->isPlaying());
}

// How each answer of the network ends for the pending reward and the provider's next video.
struct ShowCase {
  const char* name;
  ads::AdMode mode;
  // True in both listed cases: a skipped video and a playback error pay the player too.
  bool rewarded;
  bool sameVideoKept; // the video stays loaded (else a new one is loaded)
  const char* logLine;
};

class ShownVideoAnswers : public AdsFixture, public ::testing::WithParamInterface<ShowCase> {};

// Traced for "skip": the callback pays 1, the shown video is replaced by a new one, and the second
// video brings the total to 1 + 10 = 11. For "error" the sums are the same, but the first video
// stays loaded and is shown again.
TEST_P(ShownVideoAnswers, EndAsTheProviderPromises) {
  const ShowCase& c = GetParam();
  engine::LogCapture log;
  StartGame();
  auto first = adLayer->unionAds.RewardAd;
  ASSERT_TRUE(first);

  // Set after StartGame has loaded the first video, so the mode meets the show. FailedLoads sets
  // its mode before StartGame, so there it meets the load.
  SetNextAdMode(c.mode);
  int rewards = 0;
  adLayer->rewardAds.ShowNextRewardAds([&] { ++rewards; });
  // Shorter than a full video, so a reward within these two seconds comes from the mode's early
  // ending and not from normal completion.
  Run(2.0f);
  EXPECT_EQ(rewards, c.rewarded ? 1 : 0);
  EXPECT_TRUE(log.Contains(c.logLine)) << c.logLine;
  EXPECT_EQ(Overlay(), nullptr) << "the overlay has left";
  EXPECT_FALSE(engine::AudioDevice::allPaused());

  // Gives the provider time to load a replacement before the videos are compared.
  Run(1.0f);
  auto now = adLayer->unionAds.RewardAd;
  ASSERT_TRUE(now);
  EXPECT_EQ(now == first, c.sameVideoKept);
  EXPECT_FALSE(adLayer->unionAds.IsRewardLoading);

  // The mode was used up: the next video plays to its end.
  adLayer->rewardAds.ShowNextRewardAds([&] { rewards += 10; });
  Run(5.5f);
  EXPECT_EQ(rewards, (c.rewarded ? 1 : 0) + 10);
}

INSTANTIATE_TEST_SUITE_P(Modes, ShownVideoAnswers,
                         ::testing::Values(ShowCase{"skip", ads::AdMode::Skip, true, false, "用户跳过广告"},
                                           ShowCase{"error", ads::AdMode::Error, true, true, "rewardVideoAd error"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(AdsFixture, SkipButtonOnTheOverlayTakesTheTap) {
  engine::LogCapture log;
  StartGame();
  int rewards = 0;
  adLayer->rewardAds.ShowNextRewardAds([&] { ++rewards; });
  Run(1.0f);
  Tap("Skip");
  // Tap itself steps a single frame; the extra time lets the events that follow the tap arrive.
  Run(0.1f);
  EXPECT_EQ(rewards, 1);
  EXPECT_TRUE(log.Contains("用户跳过广告"));
  EXPECT_TRUE(log.Contains("rewardVideoAd close"));
  EXPECT_EQ(Overlay(), nullptr);
}

TEST_F(AdsFixture, CloseButtonEndsTheEndCard) {
  engine::LogCapture log;
  StartGame();
  adLayer->rewardAds.ShowNextRewardAds([] {});
  // Must land between the video's end at about 5 s and the end card's own time-out, or there is no
  // Close button left to tap.
  Run(5.2f);
  ASSERT_NE(Overlay(), nullptr);
  EXPECT_FALSE(Overlay()->Find("Skip")->activeSelf());
  Tap("Close");
  Run(0.1f);
  EXPECT_EQ(Overlay(), nullptr);
  EXPECT_EQ(CountLines(log, "rewardVideoAd close"), 1);
}

// Loads that answer no video: the player gets the tip and no reward, and nothing is loaded again by itself.
class FailedLoads : public AdsFixture, public ::testing::WithParamInterface<std::pair<ads::AdMode, int>> {};

TEST_P(FailedLoads, LeaveTheProviderWithoutVideo) {
  auto [mode, code] = GetParam();
  engine::LogCapture log;
  SetNextAdMode(mode);
  GameManager* gm = StartGame();
  // The code follows the message text directly, with no separator.
  EXPECT_TRUE(log.Contains("激励视频初始化失败" + std::to_string(code)));
  EXPECT_FALSE(adLayer->unionAds.IsRewardLoading);

  int rewards = 0;
  adLayer->rewardAds.ShowNextRewardAds([&] { ++rewards; });
  // Checked before any further frame: the refusal and its tip come inside the call itself, unlike
  // the network's events.
  EXPECT_EQ(tips, std::vector<std::string>{"广告还没准备好"});
  EXPECT_TRUE(log.Contains("请先加载广告"));
  EXPECT_EQ(Overlay(), nullptr);
  // Drops the start-up's own "load started" line, which would otherwise make the check for an
  // unasked reload fail.
  log.Clear();
  Run(5.0f);
  EXPECT_EQ(rewards, 0);
  EXPECT_TRUE(adLayer->unionAds.rewardPending()) << "the pending reward stays until a screen replaces it";
  EXPECT_FALSE(log.Contains("激励视频初始化开始")) << "no load without a finished video or a start-up";

  // The game's start loads again, and that video pays the reward armed last.
  gm->startGame();
  Run(1.0f);
  ASSERT_TRUE(adLayer->unionAds.RewardAd);
  // Arming replaces the callback still pending from the refused request, so the total is 10; 11
  // would mean that both had paid.
  adLayer->rewardAds.ShowNextRewardAds([&] { rewards += 10; });
  Run(5.5f);
  EXPECT_EQ(rewards, 10);
}

INSTANTIATE_TEST_SUITE_P(Answers, FailedLoads,
                         ::testing::Values(std::pair{ads::AdMode::NoFill, ads::kAdNoFillCode},
                                           std::pair{ads::AdMode::LoadError, ads::kAdLoadErrorCode}));

TEST_F(AdsFixture, AskingBeforeAnyVideoLoadedShowsTheTipAndTheLaterScreenGetsPaid) {
  engine::LogCapture log;
  // Steps no frames, so the first load cannot have finished when the player asks.
  StartGame(false);
  int early = 0, later = 0;
  adLayer->rewardAds.ShowNextRewardAds([&] { ++early; });
  EXPECT_EQ(tips, std::vector<std::string>{"广告还没准备好"});
  // The video loads during this second, yet the early request is neither shown nor paid: a
  // finished load does not revive a refused request.
  Run(1.0f);
  EXPECT_EQ(early, 0);

  adLayer->rewardAds.ShowNextRewardAds([&] { ++later; });
  Run(5.5f);
  EXPECT_EQ(early, 0);
  EXPECT_EQ(later, 1);
}

TEST_F(AdsFixture, LoadBeforeInitialisationOnlyWarns) {
  engine::LogCapture log;
  // Without frames the initialisation begun by the manager has not ended yet, which is the state
  // this test needs.
  StartGame(false);
  adLayer->unionAds.LoadRewardAd();
  EXPECT_TRUE(log.Contains("穿山甲广告未初始化"));
  EXPECT_FALSE(adLayer->unionAds.IsRewardLoading);
}

namespace {
// A service that gives no loader (it is unavailable on this device) but still ends its initialisation.
class NoLoaderNetwork final : public ads::AdNetwork {
public:
  std::shared_ptr<ads::AdNative> CreateAdNative() override { return nullptr; }
  // Answers from a timer, so the failure arrives on a later frame and not inside Init; the one
  // second that StartGame runs covers the 0.1 s delay.
  void Init(std::function<void(bool, std::string)> done) override {
    engine::Timers::Add(0.1f, [done] { done(false, "unavailable"); });
  }
};
} // namespace

TEST_F(AdsFixture, UnavailableServiceAnswersTheTip) {
  engine::LogCapture log;
  // Has to come before StartGame, because creating the manager starts the providers on whichever
  // layer is installed then.
  UseNetwork(std::make_shared<NoLoaderNetwork>());
  StartGame();
  EXPECT_TRUE(log.Contains("【穿山甲】广告初始化失败"));
  EXPECT_TRUE(log.Contains("穿山甲初始化结束:False  =>unavailable"));
  // initOver means that initialisation has ended, not that it succeeded: here it is set after an
  // answer of false.
  EXPECT_TRUE(adLayer->unionAds.initOver);
  int rewards = 0;
  adLayer->rewardAds.ShowNextRewardAds([&] { ++rewards; });
  Run(1.0f);
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(tips, std::vector<std::string>{"广告还没准备好"});
}

TEST_F(AdsFixture, ARewardThatAsksForTheNextVideoKeepsThatRequestsReward) {
  StartGame();
  int first = 0;
  adLayer->rewardAds.ShowNextRewardAds([&] {
    ++first;
    // Arms a second reward while the first is being paid. If the pending slot were emptied only
    // after the callback returned, this new reward would be lost and rewardPending would be false
    // below.
    adLayer->rewardAds.ShowNextRewardAds([] {});
  });
  // Ends about half a second after the first payment, too soon for another video to play through
  // and use up the second reward.
  Run(5.5f);
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(adLayer->unionAds.rewardPending()) << "the paid reward is taken out before it runs";
}
