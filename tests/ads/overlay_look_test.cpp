// The video overlay as the player sees it, drawn by the headless front.
#include "AdsFixture.h"
#include "engine/headless/HeadlessFront.h"
#include "engine/headless/ScriptDriver.h"
#include "tests/support/Files.h"

#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace {

struct Pixel {
  int r, g, b;
};
// The frame pixel under a canvas point (the front draws at half the canvas size).
Pixel Under(const engine::Texture& t, float x, float y) {
  const uint8_t* p =
      t.rgba.data() + (static_cast<size_t>(y / 2) * static_cast<size_t>(t.width) + static_cast<size_t>(x / 2)) * 4;
  return {p[0], p[1], p[2]};
}

class OverlayLook : public AdsFixture {
protected:
  void SetUp() override {
    AdsFixture::SetUp();
    ASSERT_TRUE(front.Init(540, 960));
  }
  void TearDown() override {
    AdsFixture::TearDown();
    front.Shutdown();
  }
  engine::HeadlessFront front;
};

TEST_F(OverlayLook, VideoCoversTheScreenAndItsBarFills) {
  StartGame();
  adLayer->rewardAds.ShowNextRewardAds([] {});
  front.RunSeconds(2.5);
  ASSERT_TRUE(testsupport::TakeLookShot(front, "ad_overlay.png"));
  auto frame = front.Pixels();
  ASSERT_TRUE(frame);

  Pixel corner = Under(*frame, 8, 960);
  EXPECT_LT(corner.r, 40) << "dark backdrop";
  Pixel face = Under(*frame, 170, 700);
  EXPECT_GT(face.r, 150) << "red card";
  EXPECT_LT(face.g, 70);
  // The progress bar lies across the card (centre 540, 1380), half full after half the video.
  Pixel filled = Under(*frame, 200, 1380);
  Pixel empty = Under(*frame, 880, 1380);
  EXPECT_GT(filled.g, 150) << "gold part";
  EXPECT_LT(empty.g, 60) << "track part";
}

TEST_F(OverlayLook, EndCardOffersTheCloseButton) {
  StartGame();
  adLayer->rewardAds.ShowNextRewardAds([] {});
  front.RunSeconds(5.5);
  ASSERT_NE(Overlay(), nullptr);
  ASSERT_TRUE(testsupport::TakeLookShot(front, "ad_endcard.png"));
  auto frame = front.Pixels();
  ASSERT_TRUE(frame);
  Pixel close = Under(*frame, 970, 80); // the gold close button where the skip button was
  EXPECT_GT(close.r, 200);
  EXPECT_GT(close.g, 150);
  Pixel full = Under(*frame, 880, 1380);
  EXPECT_GT(full.g, 150) << "the bar is full";
  EXPECT_EQ(Overlay()->Find("Card/Face/Hint")->GetComponent<engine::Text>()->text().rfind("奖励已到账", 0), 0u);
}

} // namespace

namespace {

class AdDriver : public OverlayLook {};

TEST_F(AdDriver, AdCommandSteersTheNextVideo) {
  engine::LogCapture log;
  StartGame();
  std::ostringstream out, err;
  engine::ScriptDriver driver(front, out, err, ::testing::TempDir());
  ASSERT_EQ(driver.RunText("ad skip\n"), engine::ScriptDriver::kOk) << err.str();
  int rewards = 0;
  adLayer->rewardAds.ShowNextRewardAds([&] { ++rewards; });
  ASSERT_EQ(driver.RunText("wait 2\n"), engine::ScriptDriver::kOk) << err.str();
  EXPECT_EQ(Overlay(), nullptr);
  // Gone from the scene, the overlay is an unknown widget to the driver, which stops the script.
  EXPECT_EQ(driver.RunText("expect RewardVideo inactive\n"), engine::ScriptDriver::kScriptError);
  EXPECT_NE(err.str().find("no panel or scene object is named"), std::string::npos) << err.str();
  EXPECT_TRUE(log.Contains("用户跳过广告"));
  EXPECT_EQ(rewards, 1);

  EXPECT_EQ(driver.RunText("ad sometimes\n"), engine::ScriptDriver::kScriptError);
  EXPECT_NE(err.str().find("unknown mode"), std::string::npos) << err.str();
  EXPECT_EQ(driver.RunText("ad\n"), engine::ScriptDriver::kScriptError);
}

TEST_F(AdDriver, OverlayButtonsAreReachableByName) {
  StartGame();
  std::ostringstream out, err;
  engine::ScriptDriver driver(front, out, err, ::testing::TempDir());
  int rewards = 0;
  adLayer->rewardAds.ShowNextRewardAds([&] { ++rewards; });
  EXPECT_EQ(driver.RunText("wait 1\ntap RewardVideo.Skip\nwait 0.2\n"), engine::ScriptDriver::kOk) << err.str();
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(Overlay(), nullptr);
}

// "ad nofill" refuses the next video the player asks for, whether the provider holds a loaded video when the
// command comes or is still loading the one after a finished video.
class AdDriverNoFill : public OverlayLook, public ::testing::WithParamInterface<bool> {};

TEST_P(AdDriverNoFill, RefusesTheNextVideo) {
  const bool whileLoading = GetParam();
  StartGame();
  std::ostringstream out, err;
  engine::ScriptDriver driver(front, out, err, ::testing::TempDir());
  int rewards = 0;
  if (whileLoading) {
    adLayer->rewardAds.ShowNextRewardAds([&] { ++rewards; });
    Run(5.1f); // watched to its end: the provider is loading the next video
    ASSERT_EQ(rewards, 1);
    ASSERT_TRUE(adLayer->unionAds.IsRewardLoading);
  }
  ASSERT_EQ(driver.RunText("ad nofill\nwait 1\n"), engine::ScriptDriver::kOk) << err.str();
  tips.clear();
  adLayer->rewardAds.ShowNextRewardAds([&] { rewards += 10; });
  Run(6.0f);
  EXPECT_EQ(tips, std::vector<std::string>{"广告还没准备好"});
  EXPECT_EQ(rewards, whileLoading ? 1 : 0);
  // The refused request loads again, so the player's next ask plays and pays.
  ASSERT_TRUE(adLayer->unionAds.RewardAd);
  adLayer->rewardAds.ShowNextRewardAds([&] { rewards += 100; });
  Run(6.0f);
  EXPECT_EQ(rewards, (whileLoading ? 1 : 0) + 100);
}

INSTANTIATE_TEST_SUITE_P(When, AdDriverNoFill, ::testing::Bool(),
                         [](const auto& c) { return c.param ? "WhileLoading" : "WithAVideoLoaded"; });

} // namespace
