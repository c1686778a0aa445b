// The red-bag rain: catching, fixed and random titles, the owned counts and lit titles stored before the
// result is closed, result rows reused by name, every title won in view, and a second rain starting afresh.
#include "offers_fixture.h"
#include "rain_tables.h"

#include "config/Util.h"
#include "panels/RedBagRainPanel.h"

namespace offerstest {
namespace {

// The row of random titles the player holds: the first four titles.
constexpr const char* kRow = "福星高照,0|吉祥如意,0|万事如意,0|心想事成,0";
constexpr int kFromTheDrop = 30; // the only title of the rain's drop here; not in the row

class RainTest : public OffersTest {
protected:
  // The tables: the chance of a catch, the number of fixed titles owed, and a drop that gives one title.
  void Start(int ratio, int needFix, int firstLimit = 999, const char* row = kRow,
             const std::vector<int>& drop = {kFromTheDrop}) {
    PlayerStore::SaveStringData("RandomTitles", row);
    UseAssets(RainTables(ratio, needFix, drop, firstLimit));
    ASSERT_FALSE(gm->game().progression.randomTitles.empty());
    // The main screen exists below the rain (the rain redraws its titles), as in the game.
    ASSERT_NE(run->game.ui.GetPanel(UIPanelType::GamePanel), nullptr);
    front.RunFrames(2); // its first frame pushes the ready notice, which the player closes
    if (BasePanel* ready = run->game.ui.FindPanel(UIPanelType::ReadyPanel)) ready->OnExit();
  }
  RedBagRainPanel* Enter() {
    auto* p = dynamic_cast<RedBagRainPanel*>(run->game.ui.PushPanel(UIPanelType::RedBagRainPanel));
    Run(0.5); // past the moment the opening screen ignores taps
    return p;
  }
  void Tap(engine::Component* c) {
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->gameObject()->activeInHierarchy()) << c->gameObject()->Path();
    front.PointerTap(engine::WidgetCenter(c->gameObject()));
  }
  // Starts the rain, taps the catch button, and lets the time run out.
  void Rain(RedBagRainPanel* p, int taps) {
    Tap(p->startBtn);
    for (int i = 0; i < taps; ++i)
      Tap(p->getBtn);
    Run(11.0); // the time runs out, and the result takes taps again
  }
  static int InRow(const RedBagRainPanel* p) {
    int n = 0;
    for (const auto& [id, won] : p->lastResult())
      if (id >= 1 && id <= 4) n += won;
    return n;
  }
  static int FromDrop(const RedBagRainPanel* p) {
    const int* won = p->lastResult().Find(kFromTheDrop);
    return won ? *won : 0;
  }
  static std::string RowText(RedBagRainPanel* p, int row, const char* child) {
    engine::GameObject* o = p->content->Find(std::to_string(row) + "/" + child);
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text() : "<none>";
  }
  static bool RowShown(RedBagRainPanel* p, int row) {
    engine::GameObject* o = p->content->Find(std::to_string(row));
    return o && o->activeSelf();
  }
  // Every row shown lies inside the masked list, none covers another, its name and count lie inside it
  // and the name fits its place at its font size; the frame stays on the screen. Answers the rows shown.
  static int ExpectAllInView(RedBagRainPanel* p) {
    engine::GameObject* list = p->content->parent();
    EXPECT_NE(list->GetComponent<engine::Mask>(), nullptr);
    const engine::Rect mask = list->WorldRect();
    const engine::Rect screen{0, 0, 1080, 1920};
    EXPECT_TRUE(Inside(list->parent()->WorldRect(), screen)) << "the result frame leaves the screen";
    const engine::Rect ok = p->okBtn->gameObject()->WorldRect();
    EXPECT_GE(ok.y, mask.y + mask.h) << "the ok button covers the list";
    // Where the catch button was, the player's taps run on after the time is up: no button of the result.
    const engine::Rect catchAt = p->getBtn->gameObject()->WorldRect();
    EXPECT_FALSE(Overlap(ok, catchAt)) << "the ok button " << Describe(ok) << " sits on the catch button "
                                       << Describe(catchAt);
    std::vector<engine::Rect> rows;
    for (int r = 0; RowShown(p, r); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      engine::GameObject* row = p->content->Find(std::to_string(r));
      const engine::Rect box = row->WorldRect();
      EXPECT_TRUE(Inside(box, mask)) << Describe(box) << " outside the mask " << Describe(mask);
      for (const engine::Rect& other : rows)
        EXPECT_FALSE(Overlap(box, other)) << Describe(box);
      rows.push_back(box);
      for (const char* child : {"Name", "Count"})
        EXPECT_TRUE(Inside(row->Find(child)->WorldRect(), box)) << child;
      auto* name = row->Find("Name")->GetComponent<engine::Text>();
      float glyphs = 0; // characters of the name; a Chinese one is as wide as the font size
      for (char c : name->text())
        glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(static_cast<float>(name->fontSize()) * glyphs, name->gameObject()->Size().x) << name->text();
      EXPECT_GE(name->fontSize(), 30) << "too small to read on a phone";
    }
    return static_cast<int>(rows.size());
  }
  static bool Inside(const engine::Rect& a, const engine::Rect& b) {
    constexpr float e = 0.5f;
    return a.x >= b.x - e && a.y >= b.y - e && a.x + a.w <= b.x + b.w + e && a.y + a.h <= b.y + b.h + e;
  }
  static bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  }
  static std::string Describe(const engine::Rect& r) {
    return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
           std::to_string(r.h) + "}";
  }
};

struct RainCase {
  const char* what;
  int ratio, needFix, taps;
  int caught, fixed;
};

class RainCatches : public RainTest, public ::testing::WithParamInterface<RainCase> {};

TEST_P(RainCatches, CaughtRedBagsBecomeFixedTitlesOfTheRowOnlyWhenMoreWereCaughtThanOwed) {
  const RainCase& c = GetParam();
  {
    Start(c.ratio, c.needFix);
    RedBagRainPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    Rain(p, c.taps);
    EXPECT_EQ(p->getCnts, c.caught);
    EXPECT_EQ(InRow(p), c.fixed);
    EXPECT_EQ(FromDrop(p), c.caught - c.fixed);
    EXPECT_EQ(p->resultCnt->text(), "本轮抢到" + std::to_string(c.caught) + "个红包");
    EXPECT_FALSE(p->rainTran->activeSelf());
    EXPECT_TRUE(p->resultTran->activeSelf());
    // Stored before the result is closed: the owned counts and the titles of the row that were won, lit.
    auto owned = PlayerStore::GetDicIntData("HadTitle");
    int litInStore = 0;
    for (const auto& [name, lit] : PlayerStore::GetDicStringData("RandomTitles"))
      litInStore += lit == "1";
    int lit = 0, ownedInRow = 0;
    for (int id = 1; id <= 4; ++id) {
      const int* n = owned.Find(id);
      ownedInRow += n ? *n : 0;
      lit += n ? 1 : 0;
    }
    EXPECT_EQ(ownedInRow, c.fixed);
    EXPECT_EQ(litInStore, lit);
    const int* fromDrop = owned.Find(kFromTheDrop);
    EXPECT_EQ(fromDrop ? *fromDrop : 0, c.caught - c.fixed);
    // One row per title won, "x" and how many.
    int rows = 0;
    for (const auto& [id, won] : p->lastResult()) {
      EXPECT_TRUE(RowShown(p, rows));
      EXPECT_EQ(RowText(p, rows, "Count"), "x" + std::to_string(won));
      ++rows;
    }
    EXPECT_FALSE(RowShown(p, rows));
    EXPECT_EQ(p->emptyTip->activeSelf(), rows == 0) << "a word of comfort when nothing was won";
    if (c.caught == 0) {
      EXPECT_FALSE(engine::PlayerPrefs::HasKey("HadTitle")) << "nothing won, nothing stored";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RainCatches,
                         ::testing::Values(RainCase{"two fixed of five", 100, 2, 5, 5, 2},
                                           RainCase{"as many as owed: all from the drop", 100, 3, 3, 3, 0},
                                           RainCase{"none owed", 100, 0, 4, 4, 0},
                                           RainCase{"a chance of 0 never catches", 0, 2, 20, 0, 0}),
                         [](const auto& c) { return "Case" + std::to_string(c.index); });

class RainResultSizes : public RainTest, public ::testing::WithParamInterface<int> {};

TEST_P(RainResultSizes, EveryTitleWonIsShownInsideTheResultFrame) {
  const int titles = GetParam();
  Start(100, 0, 999, kRow, FirstTitles(titles));
  RedBagRainPanel* p = Enter();
  Rain(p, std::max(3, titles * 8)); // enough catches to win each title of the drop
  ASSERT_EQ(static_cast<int>(p->lastResult().size()), titles);
  Run(1.0); // the result has come in
  EXPECT_EQ(ExpectAllInView(p), titles);
}

// Up to every title of the table can be won in one rain.
INSTANTIATE_TEST_SUITE_P(Titles, RainResultSizes, ::testing::Values(1, 5, 6, 7, 14, 15, 24, 30),
                         [](const auto& c) { return std::to_string(c.param) + "Titles"; });

TEST_F(RainTest, AFewTitlesAfterManyAreLaidOutAfresh) {
  Start(100, 0, 999, kRow, FirstTitles(30));
  RedBagRainPanel* p = Enter();
  Rain(p, 240);
  ASSERT_EQ(p->lastResult().size(), 30u);
  Run(1.0);
  const float tall = p->content->parent()->Size().y;
  Tap(p->okBtn);
  p = Enter();
  Rain(p, 2);
  Run(1.0);
  EXPECT_EQ(ExpectAllInView(p), static_cast<int>(p->lastResult().size()));
  EXPECT_LT(p->content->parent()->Size().y, tall) << "the list shrinks back with its rows";
  EXPECT_GT(p->content->Find("0")->Size().x, p->content->Size().x / 2) << "a few titles get wide rows";
}

class RainLimits : public RainTest, public ::testing::WithParamInterface<int> {};

TEST_P(RainLimits, TheOwnedCountStopsAtTheLimit) {
  const int limit = GetParam();
  PlayerStore::SaveStringData("HadTitle", "30,5");
  Start(100, 0, limit);
  RedBagRainPanel* p = Enter();
  Rain(p, 3);
  EXPECT_EQ(RowText(p, 0, "Name"), "万象更新");
  EXPECT_EQ(RowText(p, 0, "Count"), "x3");
  EXPECT_EQ(*PlayerStore::GetDicIntData("HadTitle").Find(kFromTheDrop), std::min(limit, 8));
}

INSTANTIATE_TEST_SUITE_P(Limits, RainLimits, ::testing::Values(999, 6),
                         [](const auto& c) { return "Limit" + std::to_string(c.param); });

TEST_F(RainTest, AFixedDropWhoseTitleIsUnknownComesFromTheDropInstead) {
  // A stored row of titles that names no title of the table (an older table, a damaged store).
  Start(100, 1, 999, "无名之福,0");
  RedBagRainPanel* p = Enter();
  Rain(p, 3);
  EXPECT_EQ(FromDrop(p), 3);
  auto owned = PlayerStore::GetDicIntData("HadTitle");
  EXPECT_EQ(owned.Find(0), nullptr) << "no title 0 is ever stored";
  EXPECT_EQ(*owned.Find(kFromTheDrop), 3);
}

TEST_F(RainTest, ASecondRainStartsAfreshAndReusesTheRowsByName) {
  Start(100, 4);
  gm->game().audio.bgms = {std::make_shared<engine::AudioClip>(), std::make_shared<engine::AudioClip>()};
  auto* music = engine::GameObject::Create("Music")->AddComponent<engine::AudioSource>();
  gm->game().audio.bgmAudio = music;
  RedBagRainPanel* p = Enter();
  EXPECT_EQ(music->clip, gm->game().audio.bgms[1]) << "the rain's own music while it is open";
  EXPECT_TRUE(p->startBtn->gameObject()->activeSelf());
  EXPECT_FALSE(p->getBtn->gameObject()->activeSelf());
  EXPECT_FALSE(p->dropParent->activeSelf()) << "no red bags fall before the start";
  EXPECT_EQ(p->countdown->textDisplay->text(), "10");
  Tap(p->startBtn);
  EXPECT_TRUE(p->dropParent->activeSelf());
  EXPECT_TRUE(p->dropParent2->activeSelf());
  EXPECT_TRUE(p->dropParent3->activeSelf());
  // The red bags fall: each layer at its own pace, downwards (y grows down the canvas).
  std::vector<float> before;
  for (auto* layer : {p->dropParent, p->dropParent2, p->dropParent3})
    before.push_back(layer->GetChild(0)->rect.anchoredPosition().y);
  Run(0.1);
  std::vector<float> fallen;
  for (auto* layer : {p->dropParent, p->dropParent2, p->dropParent3})
    fallen.push_back(layer->GetChild(0)->rect.anchoredPosition().y - before[fallen.size()]);
  for (float f : fallen)
    EXPECT_GT(f, 5.0f) << "a layer's red bags stand still";
  EXPECT_NE(fallen[0], fallen[2]);
  for (int i = 0; i < 6; ++i)
    Tap(p->getBtn); // 6 > 4 owed: 4 fixed of the row, 2 from the drop
  EXPECT_EQ(p->redBag->Find("Text")->GetComponent<engine::Text>()->text(), "+6");
  Run(11.0);
  const int rowsFirst = static_cast<int>(p->lastResult().size());
  ASSERT_GE(rowsFirst, 2);
  engine::GameObject* firstRow = p->content->Find("0");
  Tap(p->okBtn);
  EXPECT_FALSE(p->visible());
  EXPECT_EQ(music->clip, gm->game().audio.bgms[0]);

  const std::string hadBefore = PlayerStore::GetStringData("HadTitle", "");
  p = Enter();
  EXPECT_EQ(p->redBag->Find("Text")->GetComponent<engine::Text>()->text(), "+0");
  EXPECT_TRUE(p->startBtn->gameObject()->activeSelf());
  EXPECT_TRUE(p->rainTran->activeSelf());
  EXPECT_FALSE(p->resultTran->activeSelf());
  EXPECT_EQ(p->countdown->textDisplay->text(), "10");
  Rain(p, 1);
  EXPECT_EQ(p->getCnts, 1);
  ASSERT_EQ(p->lastResult().size(), 1u);
  EXPECT_EQ(FromDrop(p), 1) << "one caught, owed more: from the drop";
  EXPECT_EQ(p->content->Find("0"), firstRow) << "the row of the first result is reused";
  EXPECT_TRUE(RowShown(p, 0));
  for (int r = 1; r < rowsFirst; ++r)
    EXPECT_FALSE(RowShown(p, r)) << "row " << r << " of the earlier result";
  // The rain ended once: the title from the drop was added once.
  const int hadNow = *PlayerStore::GetDicIntData("HadTitle").Find(kFromTheDrop);
  int hadThen = 0;
  for (const auto& piece : Util::Split(hadBefore, '|'))
    if (piece.rfind("30,", 0) == 0) hadThen = std::stoi(std::string(piece.substr(3)));
  EXPECT_EQ(hadNow, hadThen + 1);
}

} // namespace
} // namespace offerstest
