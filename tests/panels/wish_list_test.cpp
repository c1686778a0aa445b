// The wish list: paging, the day count, the card's backgrounds, the avatar and the picture of the card.
#include "wish_fixture.h"

#include "wish_support.h"

namespace wishtest {
namespace {

class WishListPanelTest : public WishTest {
protected:
  WishListPanel* Open() { return Push<WishListPanel>(UIPanelType::WishListPanel); }
  // Leaves the tip if one is up, then runs a frame so that later taps and pixel reads meet the
  // screen beneath it. Without a tip it just runs the frame.
  void CloseTips() {
    if (BasePanel* tip = run->game.ui.FindPanel(UIPanelType::TipsPanel)) tip->OnExit();
    front.RunFrames(1);
  }
  static std::string Shown(const WishListPanel* p) { return p->firstContent ? p->firstContent->text() : "(none)"; }
  // Gives the index of the one active background, -1 when none is active and -2 when several are,
  // so a switch that forgets to hide the old one cannot pass as a valid index.
  static int VisibleBackground(const WishListPanel* p) {
    int visible = -1;
    for (size_t i = 0; i < p->selectBgs.size(); ++i) {
      if (!p->selectBgs[i]->activeSelf()) continue;
      if (visible >= 0) return -2; // two at once
      visible = static_cast<int>(i);
    }
    return visible;
  }
};

TEST_F(WishListPanelTest, ThreeWishesPageWithinTheEndsAndReopenAtTheFirst) {
  // The stored list is one string with "|" between the wishes, so this makes three entries. The
  // emoji stays in the store and is missing just from the shown text.
  PlayerStore::SaveStringData("BlessingContents", "愿望：一🎉|愿望：二|愿望：三");
  WishListPanel* p = Open();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->PageTxt->text(), "1/3");
  EXPECT_EQ(Shown(p), "愿望：一") << "an emoji stored earlier is not drawn as an empty box";
  EXPECT_FALSE(p->emptyHint->activeSelf());

  Tap(p->leftPageBtn);
  EXPECT_EQ(p->PageTxt->text(), "1/3") << "left from the first page stays";
  // The last pair repeats on purpose: a tap on the right button at page 3 of 3 must change
  // nothing.
  const std::pair<const char*, const char*> right[] = {{"2/3", "愿望：二"}, {"3/3", "愿望：三"}, {"3/3", "愿望：三"}};
  for (const auto& [page, wish] : right) {
    Tap(p->rightPageBtn);
    EXPECT_EQ(p->PageTxt->text(), page);
    EXPECT_EQ(Shown(p), wish);
  }
  Tap(p->leftPageBtn);
  EXPECT_EQ(p->PageTxt->text(), "2/3");

  // A wish made meanwhile is on the list at the next visit, which starts at the first page again.
  Tap(p->closeBtn);
  EXPECT_FALSE(p->entered());
  // Written while the panel is closed; the count goes from 3 to 4 when it is entered again.
  PlayerStore::AddStringListData("BlessingContents", "愿望：四");
  p = Open();
  EXPECT_EQ(p->PageTxt->text(), "1/4");
  EXPECT_EQ(Shown(p), "愿望：一");
}

TEST_F(WishListPanelTest, NoWishesShowAnEmptyCardThatDoesNotPage) {
  WishListPanel* p = Open();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->PageTxt->text(), "0/0");
  EXPECT_EQ(Shown(p), "");
  EXPECT_TRUE(p->emptyHint->activeInHierarchy());
  EXPECT_EQ(p->wishDayTxt->text(), "祈福第000天");
  Tap(p->rightPageBtn);
  Tap(p->leftPageBtn);
  EXPECT_EQ(p->PageTxt->text(), "0/0");
  // The index must stay at 0 even though there is no entry 0 to show, so taps in either direction
  // cannot leave it at -1 or 1.
  EXPECT_EQ(p->curInd, 0);
}

// The day shown is the number of full 24-hour periods since the first wish, plus one. 30 hours
// hold one full period and give day 2; 86399 seconds hold none and give day 1. Calendar midnights
// play no part, and a negative span is held at day 1.
TEST_F(WishListPanelTest, DaysCountWholeDayPeriodsFromTheFirstWish) {
  struct Case {
    const char* name;
    std::chrono::seconds sinceFirst;
    const char* text;
  };
  const Case cases[] = {
      {"5 minutes", 5min, "祈福第001天"},
      {"a second short of a day", 24h - 1s, "祈福第001天"},
      {"exactly a day", 24h, "祈福第002天"},
      {"30 hours", 30h, "祈福第002天"},
      {"a year", 365 * 24h + 1h, "祈福第366天"},
      // A clock set back before the first wish still shows the first day, not a day 0 or below.
      {"clock set back 3 days", -3 * 24h, "祈福第001天"},
  };
  PlayerStore::SaveIntData("FirstWishDay", static_cast<int>(Unix(kStart)));
  WishListPanel* p = Open();
  ASSERT_NE(p, nullptr);
  for (const auto& c : cases) {
    // The clock is moved before the panel is left and opened again, since the check reads the text
    // set up for that visit.
    now = kStart + c.sinceFirst;
    p->OnExit();
    p = Open();
    EXPECT_EQ(p->wishDayTxt->text(), c.text) << c.name;
  }
}

TEST_F(WishListPanelTest, BackgroundButtonCyclesEveryBackgroundAndKeepsItsChoice) {
  WishListPanel* p = Open();
  ASSERT_NE(p, nullptr);
  const int n = static_cast<int>(p->selectBgs.size());
  ASSERT_GE(n, 3);
  EXPECT_EQ(VisibleBackground(p), 0);
  std::vector<int> seen, expected;
  // One tap more than there are backgrounds shows the wrap: with n = 3 the sequence is 1, 2, 0, 1.
  // It ends on index 1, which the check after reopening relies on, as index 0 could also come from
  // a reset.
  for (int i = 1; i <= n + 1; ++i) {
    Tap(p->refreshBtn);
    seen.push_back(VisibleBackground(p));
    expected.push_back(i % n);
  }
  EXPECT_EQ(seen, expected);
  Tap(p->closeBtn);
  p = Open();
  EXPECT_EQ(VisibleBackground(p), 1) << "the choice stays for the run";
}

TEST_F(WishListPanelTest, HostAvatarAndNicknameAreShownOnTheCard) {
  WishListPanel* p = Open();
  ASSERT_NE(p, nullptr);
  const auto placeholder = p->userIcon->sprite();
  const std::string greeting = p->userName->text();
  EXPECT_FALSE(greeting.empty()) << "the device flavour keeps the template's greeting";
  p->OnExit();

  // An empty sprite will do, because the checks compare which object the icon holds and not what
  // it draws.
  auto avatar = std::make_shared<engine::Sprite>();
  gm->game().headSprite = avatar;
  gm->game().userName = "福满多";
  p = Open();
  EXPECT_EQ(p->userIcon->sprite(), avatar);
  EXPECT_NE(p->userIcon->sprite(), placeholder);
  EXPECT_EQ(p->userName->text(), "福满多");
}

TEST_F(WishListPanelTest, SharingWritesThePictureOfTheCardAndSavesItToTheAlbum) {
  PlayerStore::SaveStringData("BlessingContents", "愿望：家人平安");
  PlayerStore::SaveIntData("FirstWishDay", static_cast<int>(Unix(kStart)));
  now = kStart + 30h;
  WishListPanel* p = Open();
  ASSERT_NE(p, nullptr);
  Tap(p->refreshBtn); // the second background
  // Both rectangles are taken before sharing: the area in frame pixels, to find the card in the
  // drawn frame, and the world rectangle in canvas units, to give the expected picture size.
  const engine::Rect area = GameManager::ScreenRectOf(p->selectBgs[1]);
  const engine::Rect card = p->selectBgs[1]->WorldRect();
  Tap(p->shareBtn);
  front.RunFrames(1);
  EXPECT_FALSE(p->capturing());
  EXPECT_TRUE(p->refreshBtn->gameObject()->activeSelf()) << "shown again once the picture is written";

  const std::string file = dataDir_ + "/wish.png";
  auto picture = wishpng::LoadPng(file);
  ASSERT_NE(picture, nullptr) << file;
  EXPECT_EQ(picture->width, std::lround(card.w)) << "the card's own size, finer than the frame";
  EXPECT_EQ(picture->height, std::lround(card.h));
  // The tip that tells where the picture went covers the screen: close it before looking at the card.
  CloseTips();
  auto frame = front.Pixels();
  ASSERT_NE(frame, nullptr);
  // The mean is over colour channels from 0 to 255, so 12 leaves room for the picture and the
  // frame being sampled at different scales. If no pixel could be compared the helper answers 1e9,
  // and the check fails.
  EXPECT_LT(wishpng::MeanDifference(*frame, area, *picture), 12.0) << "the picture holds the card as drawn";

  // The album of the device flavour: a copy in the pictures folder, never over an earlier one.
  std::vector<fs::path> saved;
  for (const auto& e : fs::directory_iterator(homeDir_ + "/Pictures"))
    saved.push_back(e.path());
  ASSERT_EQ(saved.size(), 1u);
  // Equal sizes stand in for a byte comparison of the copy with the written picture.
  EXPECT_EQ(fs::file_size(saved[0]), fs::file_size(file));
  EXPECT_EQ(tips, std::vector<std::string>{"愿望卡已保存到相册"});
  CloseTips();
  Tap(p->shareBtn);
  front.RunFrames(1);
  // The second share writes wish.png at the same path again, but the album must gain a second file
  // under a name of its own.
  EXPECT_EQ(std::distance(fs::directory_iterator(homeDir_ + "/Pictures"), fs::directory_iterator()), 2);
}

// The failure has to end the capture too; otherwise the background button, hidden while the
// picture is taken, would stay away.
TEST_F(WishListPanelTest, AFailedPictureGivesTheBackgroundButtonBack) {
  // The data directory cannot take the picture: a directory stands where the file goes.
  fs::create_directories(dataDir_ + "/wish.png/x");
  WishListPanel* p = Open();
  ASSERT_NE(p, nullptr);
  Tap(p->shareBtn);
  front.RunFrames(3);
  EXPECT_FALSE(p->capturing());
  EXPECT_TRUE(p->refreshBtn->gameObject()->activeSelf());
  // Not even a Pictures folder may appear, so the album step must not start when there is no
  // picture to save.
  EXPECT_TRUE(fs::is_empty(homeDir_)) << "nothing reaches the album";
  EXPECT_TRUE(tips.empty());
}

} // namespace
} // namespace wishtest
