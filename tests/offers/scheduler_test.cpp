// The offer scheduler in game time with a seeded random source: how the chances grow, quiet periods,
// cool-downs, declined offers and their countdowns, the cat effect and the end of the blessing effect.
#include "offers_fixture.h"

#include "ads/AdConfigChecks.h"
#include "config/TableChecker.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace offerstest {
namespace {

struct Rows {
  std::string bless = AdRow(1, 1, 10, 20, "3", 30, 15, "");
  std::string redBag = AdRow(2, 2, 20, 300, "10", 10, 10, "");
  std::string cat = AdRow(3, 3, 10, 20, "100,200", 0, 15, "");
  std::map<std::string, std::string> Tables() const {
    return {{"Configs/Json/AdConfig.json", Table({bless, redBag, cat})}};
  }
};

// A seed whose next draws of Percent() all reach the chances given (so those rolls fail), searched from
// `from`. The scheduler draws nothing else on the way when no quiet period is configured.
uint64_t SeedFailing(const std::vector<float>& chances, uint64_t from = 1) {
  for (uint64_t s = from;; ++s) {
    engine::Random::Seed(s);
    bool allFail = true;
    for (float c : chances) allFail = allFail && engine::Random::Percent() >= c;
    if (allFail) return s;
  }
}

class SchedulerTest : public OffersTest {
protected:
  // The scheduler as it stands after the run's first pray tap.
  void Start(const Rows& rows = {}) {
    UseAssets(rows.Tables());
    CatchOffers();
    MakeScheduler();
    ads->FirstPrayTap();
  }
  bool CatEffectMatchesCountdowns() const {
    const int shown = AdEffect::IsShown(bless) + AdEffect::IsShown(redBag) + AdEffect::IsShown(blessCancel) +
                      AdEffect::IsShown(catCancel) + AdEffect::IsShown(redBagCancel);
    return ads->activeAdCnt == shown && catEffect->activeSelf() == (shown > 0);
  }
  // The player takes the offer last opened and the video pays out.
  void TakeLast() {
    last.click();
    last.reward();
  }
};

TEST_F(SchedulerTest, TheBlessingChanceGrowsByRatioOnEveryFailedRoll) {
  Start();
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, 10);
  engine::Random::Seed(SeedFailing({10, 20, 30}));
  for (int i = 0; i < 3; ++i) ads->OnClickBless();
  EXPECT_TRUE(blessOpened.empty());
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, 40);

  // Keep tapping: the offer comes up, and a successful roll leaves the chance where it was.
  for (int taps = 0; blessOpened.empty() && taps < 100; ++taps) ads->OnClickBless();
  ASSERT_EQ(blessOpened.size(), 1u);
  EXPECT_EQ(blessOpened[0], "3/30") << "the multiplier and the seconds it lasts";
  const float atOpening = ads->clickBlessRatio;
  // While the offer is up nothing blocks it yet; declining it does, and the chance builds on.
  last.cancel();
  EXPECT_TRUE(ads->isBlessExist);
  for (int i = 0; i < 5; ++i) ads->OnClickBless();
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, atOpening + 50);
  EXPECT_EQ(blessOpened.size(), 1u);
}

TEST_F(SchedulerTest, NoGrowthInAQuietPeriodButGrowthThroughACooldown) {
  Rows rows;
  rows.bless = AdRow(1, 1, 10, 20, "3", 5, 15, "5,5");
  Start(rows);
  ASSERT_TRUE(ads->Of(AdEffect::OfferType::Bless).cd2) << "every offer starts behind a quiet period";
  for (int i = 0; i < 4; ++i) ads->OnClickBless();
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, 10);
  Run(5.1);
  EXPECT_FALSE(ads->Of(AdEffect::OfferType::Bless).cd2);

  ads->OpenBlessAd();
  ASSERT_EQ(blessOpened.size(), 1u);
  TakeLast();
  EXPECT_TRUE(ads->Of(AdEffect::OfferType::Bless).cd);
  EXPECT_TRUE(ads->Of(AdEffect::OfferType::Bless).cd2) << "the reward starts a new quiet period";
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, 10);
  ads->OnClickBless();
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, 10) << "quiet: no growth";
  // The effect (5 s) ends with a quiet period of its own; once that is over the cool-down still blocks.
  Run(10.2);
  ASSERT_FALSE(ads->Of(AdEffect::OfferType::Bless).cd2);
  ASSERT_TRUE(ads->Of(AdEffect::OfferType::Bless).cd);
  for (int i = 0; i < 9; ++i) ads->OnClickBless();
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, 100) << "cooling: every tap adds Ratio";
  EXPECT_EQ(blessOpened.size(), 1u);
  Run(10);
  ASSERT_FALSE(ads->Of(AdEffect::OfferType::Bless).cd);
  ads->OnClickBless();
  EXPECT_EQ(blessOpened.size(), 2u) << "the first roll after the cool-down succeeds at 100 %";
}

TEST_F(SchedulerTest, NothingRollsBeforeTheFirstPrayTapAndTheFirstQuietCountsFromIt) {
  Rows rows;
  rows.bless = AdRow(1, 1, 100, 20, "3", 5, 15, "5,5");
  rows.cat = AdRow(3, 3, 100, 90, "100,300", 0, 15, "");
  rows.redBag = AdRow(2, 2, 100, 300, "10", 10, 10, "");
  UseAssets(rows.Tables());
  CatchOffers();
  MakeScheduler();
  // A newcomer reads the notices for two minutes, then taps the cat and closes a title.
  Run(120);
  EXPECT_FALSE(ads->Of(AdEffect::OfferType::Bless).cd2);
  for (int i = 0; i < 5; ++i) {
    ads->OnClickCat();
    ads->OnClickRedBag();
  }
  EXPECT_EQ(catOpened.size() + static_cast<std::size_t>(rainsOpened), 0u);
  // The first pray tap starts the quiet period; the offer comes up only after it.
  ads->OnClickBless();
  EXPECT_TRUE(ads->Of(AdEffect::OfferType::Bless).cd2);
  for (int i = 0; i < 4; ++i) ads->OnClickBless();
  EXPECT_TRUE(blessOpened.empty());
  Run(5.1);
  ads->OnClickBless();
  EXPECT_EQ(blessOpened.size(), 1u);
}

TEST_F(SchedulerTest, TheRedBagChanceNeverGrows) {
  Start();
  engine::Random::Seed(SeedFailing(std::vector<float>(8, 20)));
  for (int i = 0; i < 8; ++i) ads->OnClickRedBag();
  EXPECT_EQ(rainsOpened, 0);
  EXPECT_FLOAT_EQ(ads->clickRedBagRatio, 20);
  for (int i = 0; rainsOpened == 0 && i < 200; ++i) ads->OnClickRedBag();
  ASSERT_EQ(rainsOpened, 1);
  EXPECT_FLOAT_EQ(ads->clickRedBagRatio, 20);
  EXPECT_TRUE(ads->Of(AdEffect::OfferType::RedBag).cd) << "the cool-down counts from the start of the rain";
  EXPECT_TRUE(AdEffect::IsShown(redBag));
  EXPECT_FALSE(AdEffect::IsShown(redBagCancel));
  for (int i = 0; i < 50; ++i) ads->OnClickRedBag();
  EXPECT_EQ(rainsOpened, 1) << "blocked while cooling";
  Run(10.1);
  EXPECT_FALSE(AdEffect::IsShown(redBag)) << "the rain's countdown on the main screen runs out";
  EXPECT_FALSE(catEffect->activeSelf());
}

struct QuietCase {
  const char* cd2;
  double shortest, longest; // seconds; longest 0: no quiet period
};

class QuietPeriods : public SchedulerTest, public ::testing::WithParamInterface<QuietCase> {
protected:
  void TearDown() override {
    TableChecker::RegisterCheck("AdConfig forms", CheckAdConfigForms);
    SchedulerTest::TearDown();
  }
};

TEST_P(QuietPeriods, FollowTheirRange) {
  const QuietCase& c = GetParam();
  if (std::string(c.cd2) == "5") TableChecker::UnregisterCheck("AdConfig forms");
  std::set<long> lengths;
  Rows rows;
  rows.bless = AdRow(1, 1, 10, 20, "3", 30, 15, c.cd2);
  UseAssets(rows.Tables());
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    engine::Random::Seed(seed);
    auto* quiet = run->Object("AdEffect")->AddComponent<AdEffect>();
    quiet->FirstPrayTap();
    if (c.longest == 0) {
      EXPECT_FALSE(quiet->Of(AdEffect::OfferType::Bless).cd2);
      break;
    }
    ASSERT_TRUE(quiet->Of(AdEffect::OfferType::Bless).cd2);
    double t = 0;
    while (quiet->Of(AdEffect::OfferType::Bless).cd2 && t < 30) {
      Run(0.25);
      t += 0.25;
    }
    lengths.insert(std::lround(std::ceil(t)));
    EXPECT_GE(t, c.shortest);
    EXPECT_LE(t, c.longest + 0.25);
  }
  if (c.longest > c.shortest) {
    EXPECT_GT(lengths.size(), 1u) << "the length is drawn";
  }
}

// A quiet range that is no range (one number, nothing) means no quiet period. One number is reported by the
// table check at start; past it (the check off) the scheduler still copes.
INSTANTIATE_TEST_SUITE_P(Ranges, QuietPeriods,
                         ::testing::Values(QuietCase{"5,10", 5, 9}, QuietCase{"5,5", 5, 5}, QuietCase{"5", 0, 0},
                                           QuietCase{"", 0, 0}),
                         [](const auto& c) { return "Range" + std::to_string(c.index); });

TEST_F(SchedulerTest, TheCatsPointsAreDrawnAnewWithinBothBounds) {
  Rows rows;
  rows.cat = AdRow(3, 3, 10, 20, "1,3", 0, 15, "");
  Start(rows);
  for (int i = 0; i < 60; ++i) ads->OpenCatAd();
  ASSERT_EQ(catOpened.size(), 60u);
  EXPECT_EQ(*std::min_element(catOpened.begin(), catOpened.end()), 1);
  EXPECT_EQ(*std::max_element(catOpened.begin(), catOpened.end()), 3);
  EXPECT_EQ(std::set<int>(catOpened.begin(), catOpened.end()).size(), 3u);

  // Declined, then reopened from its cancel countdown: a new draw each time.
  catOpened.clear();
  for (int i = 0; i < 12; ++i) {
    last.cancel();
    ASSERT_TRUE(ads->isCatAdExist);
    Press(catCancel);
    EXPECT_FALSE(ads->isCatAdExist);
  }
  EXPECT_EQ(catOpened.size(), 12u);
  EXPECT_GT(std::set<int>(catOpened.begin(), catOpened.end()).size(), 1u);
}

TEST_F(SchedulerTest, ADeclinedCatOfferIsTakenFromItsCancelCountdown) {
  Start();
  ASSERT_EQ(gm->game().progression.CurLevel, 1);
  ads->OnClickCat(); // the first roll may fail; open it outright
  if (catOpened.empty()) ads->OpenCatAd();
  ASSERT_FALSE(catOpened.empty());
  last.cancel();
  EXPECT_TRUE(AdEffect::IsShown(catCancel));
  EXPECT_TRUE(catEffect->activeSelf());
  for (int i = 0; i < 5; ++i) ads->OnClickCat();
  EXPECT_EQ(catOpened.size(), 1u) << "blocked while the declined offer waits";

  Run(7);
  Press(catCancel);
  ASSERT_EQ(catOpened.size(), 2u);
  const int points = catOpened.back();
  EXPECT_GE(points, 100);
  EXPECT_LE(points, 200);
  const int refreshed = mainScreenRefreshed;
  TakeLast();
  EXPECT_FALSE(AdEffect::IsShown(catCancel)) << "the reward takes the countdown away";
  EXPECT_FALSE(catEffect->activeSelf());
  EXPECT_TRUE(ads->Of(AdEffect::OfferType::Cat).cd);
  EXPECT_FALSE(ads->isCatAdPlaying);
  EXPECT_EQ(mainScreenRefreshed, refreshed + 1);
  // 100 points or more gain levels at the start (level 1 needs far fewer), each with its red bag.
  EXPECT_GT(gm->game().progression.CurLevel, 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("RedBag", 0), gm->game().progression.CurLevel - 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("BlessingCnt", -1), gm->game().progression.CurClickCnt);
}

TEST_F(SchedulerTest, ACancelCountdownRunningOutClearsTheOffer) {
  Start();
  ads->OpenBlessAd();
  last.cancel();
  ads->OpenCatAd();
  last.cancel();
  EXPECT_EQ(ads->activeAdCnt, 2);
  Run(15.1);
  EXPECT_FALSE(ads->isBlessExist);
  EXPECT_FALSE(ads->isCatAdExist);
  EXPECT_FALSE(AdEffect::IsShown(blessCancel));
  EXPECT_FALSE(AdEffect::IsShown(catCancel));
  EXPECT_TRUE(CatEffectMatchesCountdowns());
  EXPECT_FALSE(catEffect->activeSelf());
}

TEST_F(SchedulerTest, TheCatEffectShowsExactlyWhileACountdownDoes) {
  Rows rows;
  rows.bless = AdRow(1, 1, 10, 2, "3", 6, 4, "");
  rows.cat = AdRow(3, 3, 10, 2, "100,200", 0, 9, "");
  Start(rows);
  EXPECT_TRUE(CatEffectMatchesCountdowns());
  // Decline both, take the blessing from its countdown, decline it again later, let everything run out,
  // checking the effect against the countdowns every half second.
  ads->OpenBlessAd();
  last.cancel();
  ads->OpenCatAd();
  last.cancel();
  EXPECT_TRUE(CatEffectMatchesCountdowns());
  Press(blessCancel);
  TakeLast();
  EXPECT_EQ(ads->offerRules->blessAdRatio, 3);
  EXPECT_TRUE(CatEffectMatchesCountdowns());
  ads->OpenBlessAd(); // the cool-down (2 s) is shorter than the effect: offered again while it runs
  last.cancel();
  EXPECT_TRUE(CatEffectMatchesCountdowns());
  EXPECT_EQ(ads->activeAdCnt, 3);
  ads->StopCountdown(blessCancel);
  ads->StopCountdown(blessCancel); // stopping a hidden countdown changes nothing
  EXPECT_EQ(ads->activeAdCnt, 2);
  for (int i = 0; i < 24; ++i) {
    Run(0.5);
    ASSERT_TRUE(CatEffectMatchesCountdowns()) << "after " << (i + 1) * 0.5 << " s";
  }
  EXPECT_FALSE(catEffect->activeSelf());
  EXPECT_EQ(ads->activeAdCnt, 0);
}

TEST_F(SchedulerTest, TheBlessingEffectMultipliesForItsTimeThenEnds) {
  Start();
  ads->OpenBlessAd();
  TakeLast();
  EXPECT_EQ(ads->offerRules->blessAdRatio, 3);
  EXPECT_TRUE(AdEffect::IsShown(bless));
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, 10);
  Run(29.5);
  EXPECT_EQ(ads->offerRules->blessAdRatio, 3);
  // Taken again while it runs (the cool-down of 20 s is over): the countdown starts over.
  ads->OpenBlessAd();
  TakeLast();
  Run(29.5);
  EXPECT_EQ(ads->offerRules->blessAdRatio, 3);
  EXPECT_EQ(ads->activeAdCnt, 1);
  Run(1.0);
  EXPECT_EQ(ads->offerRules->blessAdRatio, 1);
  EXPECT_FALSE(AdEffect::IsShown(bless));
  EXPECT_FALSE(catEffect->activeSelf());
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, 10);
}

TEST_F(SchedulerTest, AVideoThatNeverPaysLeavesTheWatchingFlag) {
  Start();
  ads->OpenBlessAd();
  last.click(); // chosen to watch; no video, so no reward follows
  EXPECT_TRUE(ads->isBlessAdPlaying);
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, 0);
  ads->OnClickBless(); // not blocked: a roll at 0 % always fails, and the chance grows from there
  EXPECT_FLOAT_EQ(ads->clickBlessRatio, 10);
  EXPECT_TRUE(ads->isBlessAdPlaying);
  // A later reward of the same offer clears it.
  ads->OpenBlessAd();
  TakeLast();
  EXPECT_FALSE(ads->isBlessAdPlaying);
}

TEST_F(SchedulerTest, ResetRestoresTheChancesAndEndsTheCooldowns) {
  Rows rows;
  rows.bless = AdRow(1, 1, 10, 200, "3", 30, 15, "5,5");
  Start(rows);
  Run(5.1);
  ads->OpenBlessAd();
  TakeLast();
  ads->OpenRedBagAd();
  ads->clickCatRatio = 70;
  ads->Reset();
  EXPECT_FALSE(ads->Of(AdEffect::OfferType::Bless).cd);
  EXPECT_FALSE(ads->Of(AdEffect::OfferType::RedBag).cd);
  EXPECT_TRUE(ads->Of(AdEffect::OfferType::Bless).cd2) << "a new quiet period";
  EXPECT_FLOAT_EQ(ads->clickCatRatio, 10);
  EXPECT_FLOAT_EQ(ads->clickRedBagRatio, 20);
  EXPECT_EQ(ads->offerRules->blessAdRatio, 3) << "a running effect goes on";
}

} // namespace
} // namespace offerstest
