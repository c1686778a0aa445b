// A wish from end to end through the driver: a row of titles lit by red bags earns a wish, the wish screen
// draws a fresh row, a typed wish is made, the wish list shows it with its day count, and its card is saved
// as a picture of the card at its own size, whatever the window's.
#include "main_fixture.h"

#include "../panels/wish_support.h"
#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "panels/WishListPanel.h"
#include "ui/UIManager.h"

#include <cmath>
#include <regex>

namespace headlesstest {
namespace {

namespace fs = std::filesystem;

class WishScenarioTest : public MainGameTest {
protected:
  void SetUp() override {
    MainGameTest::SetUp();
    // The album of the device flavour is the pictures folder: keep it inside the test's directory.
    env_.Set("XDG_PICTURES_DIR", dataDir + "/Pictures");
  }
  // Taps until the level bar pays a red bag, opens it and closes its award. Answers the store's row after.
  std::string OpenARedBag() {
    for (int taps = 0; taps < 200; ++taps) {
      EXPECT_EQ(Run("print GamePanel.redBag\n"), 0) << err.str();
      if (Printed("GamePanel.redBag") == "active") break;
      EXPECT_EQ(Run("tap GamePanel.goBtn\n"), 0) << err.str();
    }
    EXPECT_EQ(Run("wait 1\ntap GamePanel.redBag\nwait 1\nexpect GetBlessNamePanel shown\n"
                  "tap GetBlessNamePanel.closeBtn\nframes 2\nstore RandomTitles\n"),
              0)
        << err.str();
    return Printed("RandomTitles");
  }

  // The saved card is the card at its size in canvas units, and what the frame shows of it, finer.
  void ExpectTheSavedCard(const char* window) {
    auto* list = dynamic_cast<WishListPanel*>(game->run()->game.ui.FindPanel(UIPanelType::WishListPanel));
    ASSERT_NE(list, nullptr);
    const engine::GameObject* card = list->selectBgs[static_cast<size_t>(list->curBgInd)];
    auto picture = wishpng::LoadPng(engine::Application::persistentDataPath() + "/wish.png");
    ASSERT_NE(picture, nullptr) << window;
    EXPECT_EQ(picture->width, std::lround(card->WorldRect().w)) << window;
    EXPECT_EQ(picture->height, std::lround(card->WorldRect().h)) << window;
    auto frame = game->front().Pixels();
    ASSERT_NE(frame, nullptr);
    EXPECT_LT(wishpng::MeanDifference(*frame, GameManager::ScreenRectOf(card), *picture), 12.0)
        << window << ": the picture is the card as drawn";
    EXPECT_GT(wishpng::Colours(*picture), 200u) << window << ": the card's art and words, not a blank";
  }

  wishpng::ScopedEnv env_;
};

TEST_F(WishScenarioTest, ALitRowEarnsAWishThatIsMadeListedAndSavedAsACard) {
  // Every red bag picks a title of the row until all four are lit, so the row fills within a few bags.
  const std::string consts =
      std::regex_replace(ReadTable("ConstConfig"), std::regex(R"("id": 9, "value": 0, "stringVal": "[^"]*")"),
                         R"("id": 9, "value": 0, "stringVal": "4,100")");
  ASSERT_NE(consts, ReadTable("ConstConfig"));
  const std::string assets = AssetsWithTable("ConstConfig", consts);
  Boot(assets);
  ASSERT_EQ(Run(kToMainScreen), 0) << err.str();
  ASSERT_EQ(Run("expect-store Wish (none)\n"), 0) << err.str();

  std::string row;
  for (int bags = 0; bags < 40 && (row.empty() || row.find(",0") != std::string::npos); ++bags)
    row = OpenARedBag();
  ASSERT_EQ(row.find(",0"), std::string::npos) << "the row is not lit: " << row;
  ASSERT_EQ(Run("expect-store Wish 1\nexpect GamePanel.wishTwin active\n"), 0) << err.str();

  // Opening the wish screen draws a fresh row.
  ASSERT_EQ(Run("tap GamePanel.wishBtn\nframes 2\nexpect WishPanel shown\nexpect WishPanel.redBagCnt x1\n"
                "store RandomTitles\n"),
            0)
      << err.str();
  const std::string fresh = Printed("RandomTitles");
  EXPECT_NE(fresh, row);
  EXPECT_EQ(fresh.find(",1"), std::string::npos) << fresh;

  ASSERT_EQ(Run("type WishPanel.inputField 全家平安喜乐🎉😊\n"
                "expect WishPanel.inputField 愿望：全家平安喜乐\n"
                "tap WishPanel.costBtn\n"
                "expect WishPanel.redBagCnt x0\n"
                "expect-store Wish 0\n"
                "expect-store BlessingContents 愿望：全家平安喜乐\n"
                "expect WishPanel.inputField 愿望：\n"
                "tap WishPanel.closeBtn\n"
                "frames 2\n"
                "tap GamePanel.wishListBtn\n"
                "frames 2\n"
                "expect WishListPanel shown\n"
                "expect WishListPanel.PageTxt 1/1\n"
                "expect WishListPanel.wishContent/0/WishContent 愿望：全家平安喜乐\n"
                "expect WishListPanel.wishDayTxt 祈福第001天\n"
                "store FirstWishDay\n"),
            0)
      << err.str();
  EXPECT_GT(std::stoll(Printed("FirstWishDay")), 1700000000) << "the time of the first wish";

  ASSERT_EQ(Run("tap WishListPanel.shareBtn\nframes 2\nexpect TipsPanel shown\n"
                "expect TipsPanel.text 愿望卡已保存到相册\ntap TipsPanel.closeBtn\nframes 2\n"),
            0)
      << err.str();
  ExpectTheSavedCard("180x320");
  EXPECT_EQ(std::distance(fs::directory_iterator(dataDir + "/Pictures"), fs::directory_iterator()), 1)
      << "one copy in the album";

  // The same card from a window of another size and shape.
  game.reset();
  Boot(assets, 500, 800);
  ASSERT_EQ(Run("frames 30\nlogin confirm\nwait 2\ntap-if-shown ReadyPanel.closeBtn\nframes 2\n"
                "tap GamePanel.wishListBtn\nframes 2\ntap WishListPanel.shareBtn\nframes 2\n"
                "expect TipsPanel.text 愿望卡已保存到相册\ntap TipsPanel.closeBtn\nframes 2\n"),
            0)
      << err.str();
  ExpectTheSavedCard("500x800");
}

} // namespace
} // namespace headlesstest
