// Shared joy: the hourly gift of blessing points and its wait, which survives closing and restarts.
#include "wish_fixture.h"

#include "engine/Countdown.h"

namespace wishtest {
namespace {

// Checks the hourly gift through a real tap, with the clock set by hand: a tap with no wait
// running adds the points, stores the start time and closes the screen, while a tap during the
// wait changes neither. Each test seeds the store and sets the clock before opening the panel,
// because the time left is worked out from both. Once the panel is open, running frames moves the
// countdown on, but the test clock stays put.
class CopyJoyPanelTest : public WishTest {
protected:
  CopyJoyPanel* Open() { return Push<CopyJoyPanel>(UIPanelType::CopyJoyPanel); }
  // The points of the level: a need far above the gift keeps the whole gift in the counter.
  int Points() const { return gm->game().progression.CurClickCnt; }
  void SetUp() override {
    WishTest::SetUp();
    // This has to follow the base SetUp, which is where gm gets its value.
    gm->game().progression.CurNeedExp = 1000000;
  }
};

TEST_F(CopyJoyPanelTest, NeverTakenTheGiftIsGivenAtOnceAndAnHourOfWaitingStarts) {
  PlayerStore::SaveIntData("Wish", 3);
  CopyJoyPanel* p = Open();
  ASSERT_NE(p, nullptr);
  const auto cfg = ConfigLoader::GetConfig<ConstConfig>(5);
  ASSERT_TRUE(cfg);
  EXPECT_EQ(p->point, static_cast<int>(cfg->value));
  EXPECT_NE(p->content->text().find(std::to_string(p->point)), std::string::npos) << p->content->text();
  // A leftover {0} would mean the points were never put into the text.
  EXPECT_EQ(p->content->text().find("{0}"), std::string::npos);
  EXPECT_EQ(p->redBagCnt->text(), "3");
  EXPECT_EQ(p->shareTxt->text(), "0/1");
  EXPECT_FALSE(p->countdown->isRunning());
  EXPECT_FALSE(p->countdown->gameObject()->activeInHierarchy());

  const int before = Points();
  Tap(p->shareBtn);
  EXPECT_EQ(Points(), before + p->point);
  EXPECT_FALSE(p->entered()) << "the gift closes the screen";
  EXPECT_EQ(Stored("ShareCDStartTime"), Unix(kStart));
  EXPECT_EQ(p->shareTxt->text(), "1/1");
  EXPECT_EQ(p->leftTime, CopyJoyPanel::kWaitSeconds);
  EXPECT_TRUE(p->countdown->isRunning()) << "the wait runs on while the screen is closed";
}

TEST_F(CopyJoyPanelTest, ReopenedTenMinutesLaterItWaitsTheRestOfTheHour) {
  PlayerStore::SaveIntData("ShareCDStartTime", static_cast<int>(Unix(kStart)));
  // 600 of the 3600 seconds have passed, so 3000 remain.
  now = kStart + 10min;
  CopyJoyPanel* p = Open();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->leftTime, 3000);
  EXPECT_EQ(p->shareTxt->text(), "1/1");
  EXPECT_TRUE(p->countdown->isRunning());
  EXPECT_TRUE(p->countdown->gameObject()->activeInHierarchy());
  // Push has already run two frames, so the countdown may be slightly under 3000.
  EXPECT_NEAR(p->countdown->currentTime(), 3000, 1);

  const int before = Points();
  Tap(p->shareBtn);
  EXPECT_EQ(Points(), before) << "waiting: the button does nothing";
  EXPECT_TRUE(p->entered());
  EXPECT_EQ(Stored("ShareCDStartTime"), Unix(kStart));

  // Reopened two seconds before the hour is up: the wait ends in game time while the screen stays open.
  p->OnExit();
  // 3600 - 3598 leaves 2 seconds, which the 2.5 seconds of frames below outlast.
  now = kStart + 3598s;
  p = Open();
  EXPECT_EQ(p->leftTime, 2);
  front.RunSeconds(2.5);
  EXPECT_EQ(p->shareTxt->text(), "0/1");
  EXPECT_EQ(p->leftTime, 0);
  EXPECT_FALSE(p->countdown->gameObject()->activeInHierarchy());
}

TEST_F(CopyJoyPanelTest, ReopenedTwoHoursLaterTheGiftCanBeTakenAgain) {
  PlayerStore::SaveIntData("ShareCDStartTime", static_cast<int>(Unix(kStart)));
  now = kStart + 2h;
  CopyJoyPanel* p = Open();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->shareTxt->text(), "0/1") << "the wait completes on its first update";
  EXPECT_EQ(p->leftTime, 0);
  EXPECT_FALSE(p->countdown->isRunning());

  const int before = Points();
  Tap(p->shareBtn);
  EXPECT_EQ(Points(), before + p->point);
  // The new wait counts from this second gift, two hours after the stored start it replaces.
  EXPECT_EQ(Stored("ShareCDStartTime"), Unix(now));
  EXPECT_EQ(p->leftTime, CopyJoyPanel::kWaitSeconds);
}

} // namespace
} // namespace wishtest
