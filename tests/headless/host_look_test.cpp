// The host's screens as the player sees them, drawn by the headless front against a real service: the
// consent sheet, the share sheet with its downloaded picture, the host's video, the friends' ranking over the
// screen's body, the province ranking and the area screen with the avatar. The pictures go to
// $BLESSING_SCREENSHOT_DIR when it is set.
#include "host_fixture.h"

#include "engine/headless/HeadlessFront.h"

namespace hostscenario {
namespace {

struct Pixel {
  int r, g, b;
};

class HostLookTest : public HostScenarioTest {
protected:
  // The frame's pixel under a canvas point (the frame is a quarter of the canvas's size).
  Pixel Under(float x, float y) {
    auto t = game->front().Pixels();
    const float k = static_cast<float>(t->width) / 1080.0f;
    const uint8_t* p =
        t->rgba.data() + (static_cast<size_t>(y * k) * static_cast<size_t>(t->width) + static_cast<size_t>(x * k)) * 4;
    return {p[0], p[1], p[2]};
  }
  void Shot(const std::string& name) {
    const char* dir = std::getenv("BLESSING_SCREENSHOT_DIR");
    if (dir && *dir) game->front().Screenshot(std::string(dir) + "/" + name);
  }
  static bool Reddish(Pixel p) { return p.r > 150 && p.g < 80 && p.b < 80; }
  static bool Cream(Pixel p) { return p.r > 235 && p.g > 220 && p.b > 190; }
};

TEST_F(HostLookTest, TheHostsScreensAreDrawnInTheGamesRedAndGold) {
  Play("ann-phone", "ann");
  ASSERT_EQ(Run("frames 3\ntap Privacy/Frame/Buttons/agreeBtn\nwait 0.5\ncloud wait\ntap-at 540 1500\nframes 2\n"),
            0)
      << err.str();
  ASSERT_NE(Root("HostConsentSheet"), nullptr);
  Shot("host-consent.png");
  EXPECT_TRUE(Cream(Under(540, 1300))) << "the sheet's face";
  EXPECT_TRUE(Reddish(Under(780, 1786))) << "the allow button";

  ASSERT_EQ(Run("host consent allow\nframes 2\ncloud wait\nframes 2\ntap ReadyPanel.closeBtn\nframes 2\n"
                "store-set Wish int 3\nrestart\n" +
                std::string(kLaterStart) +
                "tap GamePanel.rankBtn\nwait 0.3\ncloud wait\ntap RankPanel.changeBtn\nwait 0.3\n"
                "tap SelectAreaPanel.content/18\nframes 2\n"),
            0)
      << err.str();
  Shot("host-area.png");
  ASSERT_EQ(Run("tap SelectAreaPanel.changeBtn\nwait 0.5\ntap ChoiceNotice/Frame/okBtn\nwait 0.3\ncloud wait\nframes 2\n"
                "expect RankPanel.rankContent/0/Icon active\n"),
            0)
      << err.str();
  Shot("host-ranking.png");

  ASSERT_EQ(Run("tap RankPanel.closeBtn\nframes 2\ntap GamePanel.copyJoyBtn\nframes 2\ntap CopyJoyPanel.shareBtn\n"
                "frames 2\ncloud wait\nframes 2\n"),
            0)
      << err.str();
  engine::GameObject* sheet = Root("HostShareSheet");
  ASSERT_NE(sheet, nullptr);
  engine::GameObject* picture = sheet->Find("Sheet/Face/Message/Inner/Picture");
  ASSERT_NE(picture, nullptr);
  auto* image = picture->GetComponent<engine::Image>();
  ASSERT_TRUE(image && image->sprite()) << "the share picture was not downloaded";
  EXPECT_FALSE(picture->Find("Fu")->activeSelf()); // the placeholder gave way to the picture
  Shot("host-share.png");

  ASSERT_EQ(Run("host share confirm\nframes 2\ntap GamePanel.friendsRankBtn\nwait 0.3\ncloud wait\nframes 2\n"), 0)
      << err.str();
  engine::GameObject* overlay = Root("HostFriendsRanking");
  ASSERT_NE(overlay, nullptr);
  const engine::Rect body = overlay->Find("Body")->WorldRect();
  EXPECT_TRUE(Cream(Under(body.x + 20, body.y + body.h - 20))) << "the overlay covers the screen's body";
  Shot("host-friends.png");

  ASSERT_EQ(Run("tap FriendsRankPanel.closeBtn\nframes 2\ntap GamePanel.blessingBagBtn\nframes 2\n"
                "tap BlessingBagPanel.adBtn\nwait 1\n"),
            0)
      << err.str();
  ASSERT_NE(Root("HostVideo"), nullptr);
  const Pixel frame = Under(66, 900); // the gold rim round the screen of the video
  EXPECT_TRUE(frame.r > 200 && frame.g > 150 && frame.b < 120) << frame.r << "," << frame.g << "," << frame.b;
  Shot("host-video.png");
}

} // namespace
} // namespace hostscenario
