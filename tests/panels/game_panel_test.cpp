// The main screen: pray taps, the level bar and red bag, the row of titles and its one wish, the cat, the
// wish badge, the automatic blessing and stored values that name nothing.
#include "game_panel_fixture.h"

#include <functional>

#include "panels/GetBlessNamePanel.h"

namespace maintest {
namespace {

using engine::LogCapture;
using engine::PlayerPrefs;

TEST_F(MainScreenTest, PrayTapCountsRewardTimesMultiplierAndFloatsIt) {
  struct Case {
    int reward, ratio, points, fontSize;
  };
  for (const Case& c : {Case{3, 1, 3, 72}, Case{3, 2, 6, 120}}) {
    SCOPED_TRACE(c.ratio);
    TearDown();
    SetUp();
    PlayerPrefs::SetInt("ClickReward", c.reward);
    ASSERT_NE(Boot(), nullptr);
    if (c.ratio != 1) GiveAdEffect(c.ratio);
    Tap(main->goBtn);
    EXPECT_EQ(PlayerPrefs::GetInt("BlessingCnt"), c.points);
    EXPECT_EQ(main->blessingCnt->text(),
              std::to_string(c.points) + "/" + std::to_string(gm->game().progression.CurNeedExp));
    EXPECT_FLOAT_EQ(main->LvFill->fillAmount(), float(c.points) / float(gm->game().progression.CurNeedExp));
    auto floating = Floating();
    ASSERT_EQ(floating.size(), 1u);
    EXPECT_EQ(floating[0]->text(), "+" + std::to_string(c.points));
    EXPECT_EQ(floating[0]->fontSize(), c.fontSize);
  }
}

TEST_F(MainScreenTest, FloatingTextsRiseFadeAndComeBackToThePool) {
  Boot();
  const int pool = main->addParent->childCount();
  ASSERT_GE(pool, 2);
  engine::Text* first = nullptr;
  for (int i = 0; i < pool + 1; ++i) {
    Tap(main->goBtn);
    if (i == 0) first = Floating().at(0);
  }
  // The pool is spent: the last tap counted without a text.
  EXPECT_EQ(static_cast<int>(Floating().size()), pool);
  EXPECT_EQ(PlayerPrefs::GetInt("BlessingCnt") + 10 * PlayerPrefs::GetInt("RedBag"), pool + 1);
  const engine::Vector2 start = first->rect().anchoredPosition();
  front.RunSeconds(0.5);
  EXPECT_LT(first->rect().anchoredPosition().y, start.y - 50); // risen
  front.RunSeconds(1.0);
  EXPECT_TRUE(Floating().empty()); // faded out and back in the pool
  Tap(main->goBtn);
  EXPECT_EQ(Floating().size(), 1u);
}

TEST_F(MainScreenTest, FirstTapOfAFreshRowShowsItAndPlaysItsSoundOnce) {
  Boot();
  EXPECT_TRUE(main->isRandomTitleHide);
  Tap(main->goBtn);
  EXPECT_FALSE(main->isRandomTitleHide);
  Tap(main->goBtn);
  EXPECT_EQ(Played(main->finishTitleAudio), 1);
  for (engine::GameObject* slot : main->titles) EXPECT_TRUE(Shown(slot));
}

TEST_F(MainScreenTest, LevelGainedPopsTheRedBagWhichSpringsBack) {
  PlayerPrefs::SetInt("BlessingCnt", 8);
  Boot();
  EXPECT_FALSE(Shown(main->redBag));
  Tap(main->goBtn); // 9: no level
  EXPECT_FALSE(Shown(main->redBag));
  EXPECT_EQ(Played(main->getRedBagAudio), 0);
  Tap(main->goBtn); // 10: level 2
  EXPECT_EQ(main->LvCnt->text(), "2");
  ASSERT_TRUE(Shown(main->redBag));
  EXPECT_EQ(TextOf(main->redBag, "Text"), "x1");
  EXPECT_EQ(Played(main->getRedBagAudio), 1);
  EXPECT_LT(main->redBag->rect.localScale().x, 0.8f); // popped small
  front.RunSeconds(1.0);
  EXPECT_NEAR(main->redBag->rect.localScale().x, 1.0f, 1e-3); // and back to its size
}

TEST_F(MainScreenTest, TwoLevelsInOneTapShowTwoRedBags) {
  PlayerPrefs::SetInt("ClickReward", 25); // the first levels need 10 each
  Boot();
  Tap(main->goBtn);
  EXPECT_EQ(TextOf(main->redBag, "Text"), "x2");
  EXPECT_EQ(PlayerPrefs::GetInt("RedBag"), 2);
}

TEST_F(MainScreenTest, OpeningTheRedBagAwardsATitleThatLightsItsSlotOnClose) {
  PlayerPrefs::SetInt("RedBag", 1);
  StoreRow({"0", "0", "0", "0"});
  Boot();
  Tap(main->redBag);
  auto* award = run->game.ui.FindPanel(UIPanelType::GetBlessNamePanel);
  ASSERT_NE(award, nullptr);
  EXPECT_TRUE(Shown(award->gameObject()));
  EXPECT_EQ(PlayerPrefs::GetInt("RedBag"), 1 - 1);
  EXPECT_EQ(gm->game().progression.CurRedBagCnt, 0);
  EXPECT_FALSE(Shown(main->redBag));
  const std::string name = ConfigLoader::GetConfig<TitleConfig>(gm->game().progression.getTitleId)->Name;
  ASSERT_TRUE(gm->game().progression.randomTitles.ContainsKey(name))
      << "the first red bag of a fresh row is one of the row";
  award->OnExit();
  front.RunFrames(1);
  int lit = 0;
  for (engine::GameObject* slot : main->titles)
    if (Shown(slot->Find("tx_YXYY"))) {
      ++lit;
      EXPECT_EQ(TextOf(slot, "Name"), name);
    }
  EXPECT_EQ(lit, 1);
}

TEST_F(MainScreenTest, ATitleInNoSlotLightsNothing) {
  StoreRow({"0", "0", "0", "0"});
  Boot();
  gm->game().progression.getTitleId = ConfigLoader::GetConfigsList<TitleConfig>()->back()->id; // not in the first four
  main->AfterGetTitle();
  EXPECT_EQ(ShownRow(), TitleName(0) + ",0|" + TitleName(1) + ",0|" + TitleName(2) + ",0|" + TitleName(3) + ",0");
}

// A lit row pays one wish and one fanfare, however often the screen redraws it.
TEST_F(MainScreenTest, ALitRowPaysOneWishAndKeepsItsStateOnRedraws) {
  StoreRow({"1", "1", "1", "0"});
  Boot();
  EXPECT_EQ(PlayerPrefs::GetInt("Wish"), 0);
  gm->game().progression.randomTitles[TitleName(3)] = "1";
  for (int i = 0; i < 3; ++i) {
    main->UpdateRandomTitle(); // the award panel, the rain's result and UpdateUI all redraw the row
    main->UpdateUI();
  }
  EXPECT_EQ(PlayerPrefs::GetInt("Wish"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("WishNew"), 1);
  EXPECT_EQ(Played(main->allTitleGotAudio), 1);
  EXPECT_TRUE(Shown(main->wishTwin));
  EXPECT_TRUE(Shown(main->wishTwinBlock));
  EXPECT_TRUE(Shown(main->wishBtn->gameObject()->Find("New")));
  ASSERT_TRUE(main->wishArmed());
  EXPECT_FALSE(main->goBtn->enabled()); // the pray button does nothing now

  // The twin sits over the pray button; it opens the wish screen, which runs the all-lit action: a fresh
  // row and the pray button back.
  Tap(main->wishTwin);
  BasePanel* wish = run->game.ui.FindPanel(UIPanelType::WishPanel);
  ASSERT_NE(wish, nullptr);
  EXPECT_TRUE(Shown(wish->gameObject()));
  wish->OnExit();
  front.RunFrames(1);
  EXPECT_FALSE(main->wishArmed());
  EXPECT_FALSE(Shown(main->wishTwin));
  EXPECT_FALSE(Shown(main->wishTwinBlock));
  EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), 0);
  EXPECT_TRUE(main->isRandomTitleHide);
  EXPECT_TRUE(main->goBtn->enabled());
  engine::AudioDevice::ClearRecorded();
  Tap(main->goBtn);
  EXPECT_EQ(PlayerPrefs::GetInt("BlessingCnt"), 1);
  EXPECT_EQ(Played(main->finishTitleAudio), 1);

  // The fresh row, once lit, pays its own wish.
  for (auto& [name, value] : gm->game().progression.randomTitles)
    value = "1";
  main->UpdateRandomTitle();
  main->UpdateRandomTitle();
  EXPECT_EQ(PlayerPrefs::GetInt("Wish"), 2);
}

TEST_F(MainScreenTest, ARowStoredLitPaysOnceWhenTheGameStarts) {
  StoreRow({"1", "1", "1", "1"});
  gm = run->Manager();
  front.RunFrames(2);
  main = dynamic_cast<GamePanel*>(run->game.ui.FindPanel(UIPanelType::GamePanel));
  ASSERT_NE(main, nullptr);
  main->UpdateUI();
  main->ShowRandomTitles(); // the ready notice's close action
  EXPECT_EQ(PlayerPrefs::GetInt("Wish"), 1);
  EXPECT_FALSE(main->goBtn->enabled());
}

// A row drawn afresh by another way than the wish screen (the paid reset, a redraw of a broken row) ends
// the all-lit state: the pray button prays again, nothing leads to the wish screen's redraw, and the wish
// already paid stays while the new row earns its own.
TEST_F(MainScreenTest, AFreshRowDrawnWhileTheRowIsLitBringsThePrayButtonBack) {
  const std::pair<const char*, void (Progression::*)()> draws[] = {
      {"reset", &Progression::OnReset},
      {"draw", &Progression::SetRandomTitle},
  };
  for (const auto& [what, draw] : draws) {
    SCOPED_TRACE(what);
    TearDown();
    SetUp();
    StoreRow({"1", "1", "1", "1"});
    Boot();
    ASSERT_FALSE(main->goBtn->enabled());
    ASSERT_EQ(PlayerPrefs::GetInt("Wish"), 1);
    std::invoke(draw, gm->game().progression);
    main->UpdateUI(); // the reset screen's reward redraws the screen once more
    front.RunFrames(1);
    const std::string row = PlayerPrefs::GetString("RandomTitles", "");
    EXPECT_EQ(gm->game().progression.GetRandomTitleLighted(), 0);
    EXPECT_FALSE(Shown(main->wishTwin));
    EXPECT_FALSE(Shown(main->wishTwinBlock));
    EXPECT_TRUE(main->goBtn->enabled());
    EXPECT_FALSE(main->wishArmed());
    engine::AudioDevice::ClearRecorded();
    Tap(main->goBtn);
    EXPECT_EQ(PlayerPrefs::GetInt("BlessingCnt"), 1);
    EXPECT_EQ(Played(main->finishTitleAudio), 1);
    BasePanel* wish = run->game.ui.FindPanel(UIPanelType::WishPanel);
    EXPECT_TRUE(wish == nullptr || !Shown(wish->gameObject()));
    EXPECT_EQ(PlayerPrefs::GetString("RandomTitles", ""), row) << "the drawn row is kept";
    EXPECT_EQ(PlayerPrefs::GetInt("Wish"), 1);

    // The new row, once lit, pays its own wish once and arms the wish screen again.
    for (auto& [name, value] : gm->game().progression.randomTitles)
      value = "1";
    main->UpdateRandomTitle();
    main->UpdateRandomTitle();
    EXPECT_EQ(PlayerPrefs::GetInt("Wish"), 2);
    EXPECT_EQ(Played(main->allTitleGotAudio), 1);
    EXPECT_FALSE(main->goBtn->enabled());
    EXPECT_TRUE(main->wishArmed());
  }
}

TEST_F(MainScreenTest, StoredValuesThatNameNothingFallBackWithOneError) {
  struct Case {
    const char* key;
    const char* value; // texts; "int:" marks an int
    std::string logged;
  };
  const std::string notATitle = "不是祝福语,1|" + TitleName(1) + ",0";
  std::string tooLong;
  for (std::size_t i = 0; i < 9; ++i) tooLong += (i ? "|" : "") + TitleName(i) + ",1";
  const Case cases[] = {
      {"UsingCatId", "int:99", "99"},
      {"RandomTitles", notATitle.c_str(), notATitle},
      {"RandomTitles", tooLong.c_str(), tooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TearDown();
    SetUp();
    const std::string value = c.value;
    if (value.rfind("int:", 0) == 0) PlayerPrefs::SetInt(c.key, std::stoi(value.substr(4)));
    else PlayerPrefs::SetString(c.key, value);
    LogCapture log;
    ASSERT_NE(Boot(), nullptr);
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
    // The nearest sound state: cat 1, a fresh row within the slots, the game playable.
    ASSERT_NE(Character(), nullptr);
    EXPECT_EQ(Character()->name, "Cat1");
    EXPECT_LE(gm->game().progression.randomTitles.size(), main->titles.size());
    EXPECT_EQ(PlayerPrefs::GetInt("Wish"), 0);
    EXPECT_TRUE(main->goBtn->enabled());
    Tap(main->goBtn);
    EXPECT_EQ(PlayerPrefs::GetInt("BlessingCnt"), 1);
  }
}

TEST_F(MainScreenTest, UnlockedCatsThatNameNoCatAreDroppedWithOneError) {
  PlayerPrefs::SetString("UnlcokCats", "1|77|3");
  Boot();
  LogCapture log;
  auto cats = gm->game().store.GetUnlockedCats();
  ASSERT_TRUE(cats.has_value());
  EXPECT_EQ(*cats, (std::vector<int>{1, 3}));
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("1|77|3"), std::string::npos);
}

TEST_F(MainScreenTest, CatPicturesAndCharacterFollowTheChosenCat) {
  PlayerPrefs::SetInt("UsingCatId", 2);
  Boot();
  front.RunFrames(1);
  engine::GameObject* cat2 = Character();
  ASSERT_NE(cat2, nullptr);
  EXPECT_EQ(cat2->name, "Cat2");
  EXPECT_EQ(main->spineMgr->skeletonGraphic, cat2->GetComponent<engine::SkeletonAnimation>());
  const CatInfo info2 = gm->game().gameData->GetCatInfo(2);
  EXPECT_EQ(main->bg->sprite(), info2.bg);
  EXPECT_EQ(main->leftCouplet->sprite(), info2.left);

  // The same cat again: new pictures are set but the character and its loop stay.
  const auto* entry = main->spineMgr->spineAnimationState->GetCurrent(0);
  const uint64_t playing = entry ? entry->id : 0;
  main->UpdateCat(2);
  front.RunFrames(1);
  EXPECT_EQ(Character(), cat2);
  ASSERT_NE(main->spineMgr->spineAnimationState->GetCurrent(0), nullptr);
  EXPECT_EQ(main->spineMgr->spineAnimationState->GetCurrent(0)->id, playing);

  main->UpdateCat(4);
  front.RunFrames(1);
  ASSERT_NE(Character(), nullptr);
  EXPECT_EQ(Character()->name, "Cat4");
  EXPECT_EQ(main->cat->childCount(), 1);
  EXPECT_EQ(main->titleImg->sprite(), gm->game().gameData->GetCatInfo(4).title);
  EXPECT_EQ(main->spineMgr->skeletonGraphic, Character()->GetComponent<engine::SkeletonAnimation>());
}

TEST_F(MainScreenTest, EachTapOnTheCatPlaysOneOfItsSounds) {
  Boot();
  front.RunFrames(1);
  for (int i = 0; i < 3; ++i) Tap(main->cat);
  int meows = 0;
  for (const auto& s : engine::AudioDevice::Recorded())
    for (const auto& clip : main->spineMgr->catAudioes) meows += s.clip == clip->name;
  EXPECT_EQ(meows, 3);
}

TEST_F(MainScreenTest, WishBadgeFollowsTheStoredFlag) {
  Boot();
  engine::GameObject* badge = main->wishBtn->gameObject()->Find("New");
  for (int flag : {0, 1, 3, 0}) {
    PlayerPrefs::SetInt("WishNew", flag);
    main->UpdateWishRed();
    EXPECT_EQ(Shown(badge), flag > 0) << flag;
  }
}

TEST_F(MainScreenTest, AutomaticBlessingTapsByItselfForItsSeconds) {
  Boot();
  const int seconds = int(ConfigLoader::GetConfig<ConstConfig>(1)->value);
  const int rate = int(ConfigLoader::GetConfig<ConstConfig>(4)->value);
  main->AutoClick();
  EXPECT_TRUE(Shown(main->hotPotBtn));
  EXPECT_FLOAT_EQ(main->countDown->CountdownFrom, float(seconds));
  EXPECT_FLOAT_EQ(main->countDown->GetFloor(0).interval, 1.0f / float(rate));
  // Points blessed so far, counting the levels gained on the way.
  auto blessed = [this] {
    int points = gm->game().progression.CurClickCnt;
    for (int level = 1; level < gm->game().progression.CurLevel; ++level)
      points += gm->game().progression.GetTheLevelConfig(level)->ClickCnt;
    return points;
  };
  Simulate(1.0);
  EXPECT_NEAR(blessed(), rate, 1);
  Simulate(seconds);
  EXPECT_FALSE(Shown(main->hotPotBtn)); // its end hides the indicator
  const int all = blessed();
  EXPECT_NEAR(all, seconds * rate, 1);
  Simulate(2.0);
  EXPECT_EQ(blessed(), all); // nothing more once it ended
}

TEST_F(MainScreenTest, EveryButtonOpensItsScreen) {
  Boot();
  const std::pair<engine::Button*, UIPanelType> buttons[] = {
      {main->wishBtn, UIPanelType::WishPanel},           {main->rankBtn, UIPanelType::RankPanel},
      {main->friendsRankBtn, UIPanelType::FriendsRankPanel}, {main->wishListBtn, UIPanelType::WishListPanel},
      {main->copyJoyBtn, UIPanelType::CopyJoyPanel},     {main->blessingBtn, UIPanelType::BlessingPanel},
      {main->trusureBagBtn, UIPanelType::TreasureBagPanel}, {main->resetBtn, UIPanelType::ResetPanel},
      {main->blessingBagBtn, UIPanelType::BlessingBagPanel}, {main->infoBtn, UIPanelType::InfoPanel},
      {main->settingBtn, UIPanelType::SettingPanel},
  };
  for (const auto& [button, type] : buttons) {
    SCOPED_TRACE(static_cast<int>(type));
    ASSERT_NE(button, nullptr);
    button->onClick.Invoke();
    front.RunFrames(1);
    BasePanel* panel = run->game.ui.FindPanel(type);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(Shown(panel->gameObject()));
    panel->OnExit();
    front.RunFrames(1);
  }
}

} // namespace
} // namespace maintest
