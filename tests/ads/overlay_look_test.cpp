// The video overlay as the player sees it, drawn by the headless front.
#include "AdsFixture.h"
#include "engine/headless/HeadlessFront.h"
#include "engine/headless/ScriptDriver.h"

#include <sstream>

namespace {

struct Pixel {
  int r, g, b;
};
// The frame pixel under a canvas point (the front draws at half the canvas size).
Pixel Under(const engine::Texture& t, float x, float y) {
  const uint8_t* p = t.rgba.data() + (static_cast<size_t>(y / 2) * t.width + static_cast<size_t>(x / 2)) * 4;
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
  GameManager* gm = StartGame();
  RewardAds::Instance()->ShowNextRewardAds();
  gm->csjCallback = [] {};
  front.RunSeconds(2.5);
  std::string file = ::testing::TempDir() + "ad_overlay.png";
  ASSERT_TRUE(front.Screenshot(file));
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

} // namespace

namespace {

class AdDriver : public OverlayLook {};

TEST_F(AdDriver, AdCommandSteersTheNextVideo) {
  engine::LogCapture log;
  GameManager* gm = StartGame();
  std::ostringstream out, err;
  engine::ScriptDriver driver(front, out, err, ::testing::TempDir());
  ASSERT_EQ(driver.RunText("ad skip\n"), engine::ScriptDriver::kOk) << err.str();
  int rewards = 0;
  RewardAds::Instance()->ShowNextRewardAds();
  gm->csjCallback = [&] { ++rewards; };
  ASSERT_EQ(driver.RunText("wait 2\nexpect RewardVideo inactive\n"), engine::ScriptDriver::kExpectFailed)
      << "the overlay is gone, so the widget is unknown";
  EXPECT_TRUE(log.Contains("用户跳过广告"));
  EXPECT_EQ(rewards, 1);

  EXPECT_EQ(driver.RunText("ad sometimes\n"), engine::ScriptDriver::kScriptError);
  EXPECT_NE(err.str().find("unknown mode"), std::string::npos) << err.str();
  EXPECT_EQ(driver.RunText("ad\n"), engine::ScriptDriver::kScriptError);
}

TEST_F(AdDriver, OverlayButtonsAreReachableByName) {
  GameManager* gm = StartGame();
  std::ostringstream out, err;
  engine::ScriptDriver driver(front, out, err, ::testing::TempDir());
  RewardAds::Instance()->ShowNextRewardAds();
  int rewards = 0;
  gm->csjCallback = [&] { ++rewards; };
  EXPECT_EQ(driver.RunText("wait 1\ntap RewardVideo.Skip\nwait 0.2\n"), engine::ScriptDriver::kOk) << err.str();
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(Overlay(), nullptr);
}

} // namespace
