// The blessing cat choice, the blessing bag, the title award and the information pages, driven by taps on
// the game's own templates.
#include "bless_fixture.h"

#include "panels/BlessingBagPanel.h"
#include "panels/BlessingPanel.h"
#include "panels/GetBlessNamePanel.h"
#include "panels/InfoPanel.h"
#include "engine/Countdown.h"

#include <algorithm>

namespace blesstest {

using engine::GameObject;

// Checks what taps leave in the player store, on the tapped screen and on the main screen behind
// it. A test seeds the store or the ad mode, calls Boot, opens a panel and taps; seeding after
// Boot would come too late, as the manager has read the store and the first video has loaded.
// Where a video pays a reward, it is played to its end and its end card closed before results are
// read. Panels are reopened by another push, and the tests go on with the first pointer, so they
// count on getting the same panel object back.
class CatChoiceTest : public PanelsTest {
protected:
  BlessingPanel* Open() { return Push<BlessingPanel>(UIPanelType::BlessingPanel); }
  // Slots are named from 0 while cat ids start at 1, so slot k shows cat k + 1.
  GameObject* Slot(BlessingPanel* p, int k) { return p->content->Find(std::to_string(k)); }
  // "L" locked with its button, "U" in use, "-" neither, per slot.
  std::string Marks(BlessingPanel* p) {
    std::string marks;
    for (int k = 0; k < 4; ++k) {
      GameObject* slot = Slot(p, k);
      // activeSelf reads the object's own flag, so the marks can also be read from slots hidden by
      // paging and after the panel has closed.
      const bool lock = slot->Find("Lock")->activeSelf(), lockBtn = slot->Find("Lock/Button")->activeSelf();
      EXPECT_EQ(lock, lockBtn) << "slot " << k;
      // "?" means locked and in use at once. No expected string contains it, so that state fails
      // the comparison.
      marks += lock ? (slot->Find("Using")->activeSelf() ? "?" : "L") : (slot->Find("Using")->activeSelf() ? "U" : "-");
    }
    return marks;
  }
};

TEST_F(CatChoiceTest, LocksAndTheCatInUseFollowTheStore) {
  struct Case {
    const char* unlocked; // stored "UnlcokCats", none when null
    int using_;           // stored "UsingCatId", 0 for what the game stores itself
    const char* marks;
    const char* owned; // the header's count of the cats of the designer data
  };
  const Case cases[] = {
      {nullptr, 0, "ULLL", "已拥有福猫 1/4"}, // a fresh player: the first cat is in use, the others are locked
      {"3", 3, "-LUL", "已拥有福猫 2/4"},     // the first cat is always unlocked
      {"4|2", 4, "--LU", "已拥有福猫 3/4"},
      {"", 0, "ULLL", "已拥有福猫 1/4"},      // an empty list unlocks nothing beyond the first cat
      {"1|9", 0, "ULLL", "已拥有福猫 1/4"},   // neither the first cat again nor one that does not exist counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marks);
    // gtest has already run SetUp once, so each case drops that run and starts another with a
    // fresh store. The last one is ended by gtest's own TearDown.
    TearDown();
    SetUp();
    // A null leaves the key unwritten, which is a different case from storing an empty list.
    if (c.unlocked) PlayerStore::SaveStringData("UnlcokCats", c.unlocked);
    if (c.using_) PlayerStore::SaveIntData("UsingCatId", c.using_);
    Boot();
    BlessingPanel* p = Open();
    ASSERT_NE(p, nullptr);
    // For "4|2" with cat 4 in use, cats 1 and 2 are open, 3 is locked and 4 is in use, giving
    // "--LU" and three owned of four.
    EXPECT_EQ(Marks(p), c.marks);
    EXPECT_EQ(p->ownedTxt->text(), c.owned);
    EXPECT_EQ(p->targets.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      // Even the cat in use carries no selection frame on opening; the frame appears only after a
      // tap.
      EXPECT_FALSE(Slot(p, k)->Find("Select")->activeSelf());
      EXPECT_FALSE(Slot(p, k)->Find("tx_qf")->activeSelf());
      auto* icon = Slot(p, k)->Find("Icon")->GetComponent<engine::Image>();
      ASSERT_TRUE(icon->sprite());
      EXPECT_EQ(icon->sprite()->name, "Sprites/Cats/Cat" + std::to_string(k + 1) + "/sketch");
    }
  }
}

TEST_F(CatChoiceTest, AWatchedVideoUnlocksTheCatAndMarksItNew) {
  struct Case {
    const char* before; // stored "UnlcokCats", none when null
    const char* after;
    const char* marks;
  };
  // The new cat is added at the end, unsorted, so "3" becomes "3|2". From no list the result is
  // just "2": the first cat is open without being written.
  const Case cases[] = {{"3", "3|2", "U--L"}, {nullptr, "2", "U-LL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    TearDown();
    SetUp();
    if (c.before) PlayerStore::SaveStringData("UnlcokCats", c.before);
    Boot();
    BlessingPanel* p = Open();
    Tap(Slot(p, 1)->Find("Lock/Button"));
    WatchVideoToTheEnd(front);
    CloseEndCard(front);
    EXPECT_EQ(PlayerStore::GetStringData("UnlcokCats", ""), c.after);
    EXPECT_EQ(Marks(p), c.marks);
    EXPECT_TRUE(Slot(p, 1)->Find("tx_qf")->activeSelf());
    EXPECT_TRUE(IsOpen(p)) << "unlocking keeps the screen open";

    // The fresh mark goes with the next refresh.
    p->OnExit();
    // The pointer p stays in use after this push, so the check below reads the reopened panel.
    Open();
    EXPECT_FALSE(Slot(p, 1)->Find("tx_qf")->activeSelf());
  }
}

TEST_F(CatChoiceTest, NoVideoUnlocksNothing) {
  // Set before Boot, since the first video is loaded during it.
  run->ads->localNetwork()->SetNextAdMode(ads::AdMode::NoFill);
  Boot();
  BlessingPanel* p = Open();
  Tap(Slot(p, 1)->Find("Lock/Button"));
  RunUndrawn(10);
  // The key must not exist at all; an empty list written by the failed attempt would fail here
  // too.
  EXPECT_FALSE(PlayerStore::HasKey("UnlcokCats"));
  EXPECT_EQ(Marks(p), "ULLL");
  EXPECT_FALSE(tips.empty()) << "the player is told that no video is ready";
}

TEST_F(CatChoiceTest, OkStoresTheChosenCatDressesTheMainScreenAndCloses) {
  PlayerStore::SaveStringData("UnlcokCats", "2");
  Boot();
  BlessingPanel* p = Open();
  Tap(Slot(p, 1)->Find("Icon"));
  EXPECT_EQ(p->selectCatId, 2);
  EXPECT_TRUE(Slot(p, 1)->Find("Select")->activeSelf());
  EXPECT_FALSE(Slot(p, 0)->Find("Select")->activeSelf());
  Tap(p->okBtn);
  EXPECT_EQ(PlayerStore::GetIntData("UsingCatId", 0), 2);
  auto* main = Main<GamePanel>();
  ASSERT_TRUE(main->bg->sprite());
  EXPECT_EQ(main->bg->sprite()->name, gm->game().gameData->GetCatInfo(2).bg->name);
  EXPECT_FALSE(IsOpen(p));
  // Read after closing: cat 1 is open but no longer in use, cat 2 has taken its place.
  EXPECT_EQ(Marks(p), "-ULL");
}

TEST_F(CatChoiceTest, ALockedCatCannotBeChosenByItsPicture) {
  Boot();
  BlessingPanel* p = Open();
  // The lock overlay lies over the picture and takes the tap.
  Tap(Slot(p, 1)->Find("Icon"));
  EXPECT_EQ(p->selectCatId, 1);
  EXPECT_FALSE(Slot(p, 1)->Find("Select")->activeSelf());
}

TEST_F(CatChoiceTest, ClosingDiscardsTheChoice) {
  PlayerStore::SaveStringData("UnlcokCats", "2");
  Boot();
  BlessingPanel* p = Open();
  Tap(Slot(p, 1)->Find("Icon"));
  Tap(p->closeBtn);
  EXPECT_FALSE(IsOpen(p));
  // The default here is 0, so 1 shows that the game itself stored the first cat and the tap on cat
  // 2 never reached the store.
  EXPECT_EQ(PlayerStore::GetIntData("UsingCatId", 0), 1);
  Open();
  // Reopening takes the selection back to the stored cat; the tapped 2 is forgotten.
  EXPECT_EQ(p->selectCatId, 1);
  EXPECT_EQ(Marks(p), "U-LL");
}

TEST_F(CatChoiceTest, PagesOfTwoHideTheCatsOfEarlierPages) {
  Boot();
  BlessingPanel* p = Open();
  // Page label plus one digit per slot. Page one reads "1111" because only slots of earlier pages
  // are switched off; later ones stay active.
  auto visible = [&] {
    std::string v;
    for (int k = 0; k < 4; ++k) v += Slot(p, k)->activeSelf() ? '1' : '0';
    return p->pageTxt->text() + " " + v;
  };
  EXPECT_EQ(visible(), "1/2 1111");
  // Measured before the page turns, as the place where slot 2 must arrive.
  const engine::Vector2 firstPlace = engine::WidgetCenter(Slot(p, 0));
  Tap(p->rightPageBtn);
  EXPECT_EQ(visible(), "2/2 0011");
  front.RunFrames(1);
  // The layout brings the next page into the place of the first.
  EXPECT_NEAR(engine::WidgetCenter(Slot(p, 2)).x, firstPlace.x, 1.0f);
  // A tap past the last page changes nothing; the pages do not wrap round.
  Tap(p->rightPageBtn);
  EXPECT_EQ(visible(), "2/2 0011");
  // The screen reopens on the page it was left on.
  p->OnExit();
  Open();
  EXPECT_EQ(visible(), "2/2 0011");
  Tap(p->leftPageBtn);
  EXPECT_EQ(visible(), "1/2 1111");
  Tap(p->leftPageBtn);
  EXPECT_EQ(visible(), "1/2 1111");
}

TEST_F(PanelsTest, TheBlessingBagShowsItsSecondsAndAVideoStartsTheAutomaticBlessing) {
  Boot();
  auto* bag = Push<BlessingBagPanel>(UIPanelType::BlessingBagPanel);
  ASSERT_NE(bag, nullptr);
  EXPECT_EQ(bag->tipTxt->text(), "30");
  auto* main = Main<GamePanel>();
  EXPECT_FALSE(main->countDown->isRunning());
  Tap(bag->adBtn);
  WatchVideoToTheEnd(front);
  CloseEndCard(front);
  // Unlike the cat choice, the bag closes itself once the reward is given.
  EXPECT_FALSE(IsOpen(bag));
  EXPECT_TRUE(main->hotPotBtn->activeSelf());
  EXPECT_TRUE(main->countDown->isRunning());
  EXPECT_FLOAT_EQ(main->countDown->CountdownFrom, 30.0f);
}

TEST_F(PanelsTest, TheBlessingBagClosesWithEitherButtonAndWithoutAVideoNothingStarts) {
  run->ads->localNetwork()->SetNextAdMode(ads::AdMode::NoFill);
  Boot();
  // This push fetches the panel so that the loop can list its buttons. The loop pushes again
  // because the tap of the round before has closed it.
  auto* bag = Push<BlessingBagPanel>(UIPanelType::BlessingBagPanel);
  for (engine::Button* close : {bag->closeBtn, bag->cancelBtn}) {
    Push<BlessingBagPanel>(UIPanelType::BlessingBagPanel);
    ASSERT_TRUE(IsOpen(bag));
    Tap(close);
    EXPECT_FALSE(IsOpen(bag));
  }
  Push<BlessingBagPanel>(UIPanelType::BlessingBagPanel);
  Tap(bag->adBtn);
  RunUndrawn(10);
  EXPECT_FALSE(Main<GamePanel>()->countDown->isRunning());
  // Without a reward the bag stays open, so the player can try again or cancel.
  EXPECT_TRUE(IsOpen(bag));
}

// Covers the award panel reached both ways: opened by the game through GetTitle, or pushed by the
// test and given a title with Init.
class AwardTest : public PanelsTest {
protected:
  // Walks the recording from the newest entry back and skips music, so background music cannot
  // hide the effect. Empty when no effect was played.
  static std::string LastSound() {
    const auto& played = engine::AudioDevice::Recorded();
    for (auto it = played.rbegin(); it != played.rend(); ++it)
      if (!it->music) return it->clip;
    return {};
  }
  // For a panel the game opened itself, where there is no Push result to keep. Callers check for
  // null.
  GetBlessNamePanel* Award() {
    return dynamic_cast<GetBlessNamePanel*>(run->game.ui.FindPanel(UIPanelType::GetBlessNamePanel));
  }
};

TEST_F(AwardTest, ARedBagGivingATitleOfTheRowShowsTheFestiveBackgroundAndFanfare) {
  Boot();
  // Drops the sounds of starting up, so the last effect found belongs to the award.
  engine::AudioDevice::ClearRecorded();
  // A fresh row has nothing lit, so the red bag gives one of its titles.
  gm->game().progression.GetTitle();
  front.RunFrames(2);
  GetBlessNamePanel* award = Award();
  ASSERT_NE(award, nullptr);
  EXPECT_TRUE(IsOpen(award));
  const std::string name = award->nameTxt->text();
  EXPECT_NE(gm->game().progression.randomTitles.Find(name), nullptr) << name;
  EXPECT_TRUE(award->lightBg->activeSelf());
  EXPECT_FALSE(award->normalBg->activeSelf());
  EXPECT_EQ(LastSound(), "Audio/Sfx/award_special");
}

TEST_F(AwardTest, AnyOtherTitleShowsThePlainBackgroundAndALitOneStaysFestive) {
  Boot();
  auto* award = Push<GetBlessNamePanel>(UIPanelType::GetBlessNamePanel);
  ASSERT_NE(award, nullptr);
  std::string outside;
  // Ends with the last title of the table that is not in the drawn row; the assertion below stops
  // the test if the row holds them all.
  for (const auto& t : *ConfigLoader::GetConfigsList<TitleConfig>())
    if (!gm->game().progression.randomTitles.Find(t->Name)) outside = t->Name;
  ASSERT_FALSE(outside.empty());
  engine::AudioDevice::ClearRecorded();
  award->Init(outside);
  front.RunFrames(1);
  EXPECT_EQ(award->nameTxt->text(), outside);
  EXPECT_TRUE(award->normalBg->activeSelf());
  EXPECT_FALSE(award->lightBg->activeSelf());
  EXPECT_EQ(LastSound(), "Audio/Sfx/award_normal");

  // Reads the label anew at each call, since every Init may change it.
  auto note = [&] { return award->lightBg->Find("Note")->GetComponent<engine::Text>()->text(); };
  const std::string inRow = gm->game().progression.randomTitles.At(0).first;
  award->Init(inRow);
  // Kept while the title is still unlit, as the wording to compare with after it has been marked
  // lit.
  const std::string lightsNow = note();
  *gm->game().progression.randomTitles.Find(inRow) = "1";
  award->Init(inRow);
  front.RunFrames(1);
  EXPECT_TRUE(award->lightBg->activeSelf());
  EXPECT_FALSE(award->normalBg->activeSelf());
  EXPECT_EQ(LastSound(), "Audio/Sfx/award_special");
  // Lit before: the note does not claim it lights now.
  EXPECT_EQ(note(), GetBlessNamePanel::kAlreadyLitNote);
  EXPECT_NE(lightsNow, GetBlessNamePanel::kAlreadyLitNote);
  // The second title is still unlit, so the first wording must return; a note left over from the
  // lit title would fail.
  award->Init(gm->game().progression.randomTitles.At(1).first);
  EXPECT_EQ(note(), lightsNow);
}

TEST_F(AwardTest, ClosingRunsTheOpenersActionFirstAndThenLightsTheTitleOnTheMainScreen) {
  Boot();
  auto* main = Main<GamePanel>();
  // Puts the row on the main screen, so that the slot can be found below by the name it shows.
  main->ShowRandomTitles();
  gm->game().progression.GetTitle();
  front.RunFrames(2);
  GetBlessNamePanel* award = Award();
  ASSERT_NE(award, nullptr);
  const std::string name = award->nameTxt->text();
  GameObject* slot = nullptr;
  for (GameObject* s : main->titles)
    if (TextOf(s, "Name") == name) slot = s;
  ASSERT_NE(slot, nullptr) << name << " is not on the main screen's row";
  EXPECT_FALSE(slot->Find("tx_YXYY")->activeSelf());

  std::vector<bool> litWhenActionRan;
  // Each run adds one entry, so the expected single false shows both that the action ran exactly
  // once and that the slot was still dark then.
  award->closeCallback = [&] { litWhenActionRan.push_back(slot->Find("tx_YXYY")->activeSelf()); };
  Tap(award->closeBtn);
  EXPECT_FALSE(IsOpen(award));
  EXPECT_EQ(litWhenActionRan, std::vector<bool>{false});
  EXPECT_TRUE(slot->Find("tx_YXYY")->activeSelf());
}

TEST_F(PanelsTest, TheInformationTurnsBetweenItsTwoPagesAndReopensWhereItWasLeft) {
  Boot();
  auto* info = Push<InfoPanel>(UIPanelType::InfoPanel);
  ASSERT_NE(info, nullptr);
  // Digits show which content is active, then the page label: "1- 1/2" is the first page alone,
  // and "12" would mean both are showing.
  auto page = [&] {
    return std::string(info->content1->activeSelf() ? "1" : "-") + (info->content2->activeSelf() ? "2" : "-") + " " +
           info->pageTxt->text();
  };
  EXPECT_EQ(page(), "1- 1/2");
  EXPECT_EQ(TextOf(info->content1, "Heading"), "玩法介绍");
  EXPECT_EQ(TextOf(info->content2, "Heading"), "关于游戏");
  Tap(info->rightPageBtn);
  EXPECT_EQ(page(), "-2 2/2");
  Tap(info->rightPageBtn);
  EXPECT_EQ(page(), "-2 2/2");
  Tap(info->closeBtn);
  EXPECT_FALSE(IsOpen(info));
  Push<InfoPanel>(UIPanelType::InfoPanel);
  EXPECT_EQ(page(), "-2 2/2");
  Tap(info->leftPageBtn);
  EXPECT_EQ(page(), "1- 1/2");
}

} // namespace blesstest
