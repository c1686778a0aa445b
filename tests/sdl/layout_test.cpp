// Layout groups: where the active children land (canvas rectangles), with padding, spacing and alignment.
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Widgets.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Anchors and pivot at the top left make the anchored position the group's corner: it covers x 100
// to 700 and y 200 to 1000, and the expected rectangles below start from there.
class LayoutTest : public ::testing::Test {
protected:
  void SetUp() override {
    Engine::Reset();
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    group = GameObject::Create("Group", canvas);
    group->rect.SetAnchors({0, 0}, {0, 0});
    group->rect.SetPivot({0, 0});
    group->rect.SetAnchoredPosition({100, 200});
    group->rect.SetSizeDelta({600, 800});
  }
  void TearDown() override { Engine::Reset(); }
  // Sets no position, as the group decides it; children are laid out in the order they are
  // created.
  GameObject* Child(const std::string& name, Vector2 size) {
    GameObject* o = GameObject::Create(name, group);
    o->rect.SetSizeDelta(size);
    return o;
  }
  // Compares canvas rectangles, which include the child's scale.
  static void ExpectRect(const GameObject* o, Rect want) {
    Rect r = o->WorldRect();
    EXPECT_NEAR(r.x, want.x, 0.01) << o->name;
    EXPECT_NEAR(r.y, want.y, 0.01) << o->name;
    EXPECT_NEAR(r.w, want.w, 0.01) << o->name;
    EXPECT_NEAR(r.h, want.h, 0.01) << o->name;
  }
  GameObject* canvas = nullptr;
  GameObject* group = nullptr;
};

TEST_F(LayoutTest, VerticalStacksActiveChildrenWithPaddingAndSpacing) {
  auto* v = group->AddComponent<VerticalLayoutGroup>();
  v->paddingTop = 10;
  v->paddingLeft = 20;
  v->spacing = 5;
  GameObject* a = Child("A", {100, 50});
  GameObject* hidden = Child("Hidden", {100, 70});
  GameObject* b = Child("B", {200, 30});
  hidden->SetActive(false);
  v->Arrange();
  // x is 100 + 20 and y is 200 + 10. B follows at 210 + 50 + 5 = 265, and once Hidden counts, at
  // 265 + 70 + 5 = 340.
  ExpectRect(a, {120, 210, 100, 50});
  ExpectRect(b, {120, 265, 200, 30}); // the inactive child takes no room
  hidden->SetActive(true);
  v->Arrange();
  ExpectRect(b, {120, 340, 200, 30});
}

TEST_F(LayoutTest, AlignmentPlacesTheBlockInTheGroup) {
  struct Case {
    TextAnchor align;
    float x, y; // where the first child's top left lands
  };
  // Two 100x100 children with 20 between them: a block 100 wide and 220 high in 600x800.
  for (Case c : {Case{TextAnchor::UpperLeft, 100, 200}, Case{TextAnchor::MiddleCenter, 350, 490},
                 Case{TextAnchor::LowerRight, 600, 780}}) {
    // Starts each case on a fresh group; otherwise children and layout components of the earlier
    // case would remain.
    SetUp();
    auto* v = group->AddComponent<VerticalLayoutGroup>();
    v->spacing = 20;
    v->childAlignment = c.align;
    GameObject* a = Child("A", {100, 100});
    GameObject* b = Child("B", {100, 100});
    v->Arrange();
    // The free room is 500 across and 580 down. Centring adds half of it, 100 + 250 and 200 + 290;
    // the lower right adds it all, 600 and 780.
    ExpectRect(a, {c.x, c.y, 100, 100});
    ExpectRect(b, {c.x, c.y + 120, 100, 100});
    TearDown();
  }
}

TEST_F(LayoutTest, HorizontalCountsScaledChildrenAtTheirScaledSize) {
  auto* h = group->AddComponent<HorizontalLayoutGroup>();
  h->spacing = 10;
  h->childAlignment = TextAnchor::MiddleLeft;
  GameObject* a = Child("A", {100, 100});
  a->rect.SetLocalScale({2, 2});
  GameObject* b = Child("B", {50, 40});
  h->Arrange();
  // A counts as 200 wide, so B starts at 100 + 200 + 10 = 310. Each child is centred by its own
  // height: 200 + (800 - 200) / 2 = 500 and 200 + (800 - 40) / 2 = 580.
  ExpectRect(a, {100, 500, 200, 200});
  ExpectRect(b, {310, 580, 50, 40});
}

TEST_F(LayoutTest, GridFillsRowsOfItsColumnsAndSkipsInactiveCells) {
  auto* g = group->AddComponent<GridLayoutGroup>();
  g->cellSize = {100, 80};
  g->cellSpacing = {10, 20};
  g->paddingLeft = 5;
  std::vector<GameObject*> cells;
  // The 1x1 size is there to be replaced by the cell size.
  for (int i = 0; i < 7; ++i) cells.push_back(Child(std::to_string(i), {1, 1}));
  cells[1]->SetActive(false);
  g->Arrange(); // as many columns as fit: (595 + 10) / 110 = 5; six active cells
  ExpectRect(cells[0], {105, 200, 100, 80});
  ExpectRect(cells[2], {215, 200, 100, 80});
  ExpectRect(cells[5], {105 + 4 * 110, 200, 100, 80});
  ExpectRect(cells[6], {105, 300, 100, 80});
  // A set count overrides the fitted columns. The active cells pair up as 0 and 2, 3 and 4, 5 and
  // 6, so cell 6 lands in the third row at 200 + 2 * 100.
  g->constraintCount = 2;
  g->Arrange();
  ExpectRect(cells[3], {105, 300, 100, 80}); // the third active cell starts the second row
  ExpectRect(cells[6], {215, 400, 100, 80});
}

// No call to Arrange here: the frame itself must place the children, and close the gap after A is
// switched off.
TEST_F(LayoutTest, GroupArrangesOnItsOwnEachFrame) {
  auto* v = group->AddComponent<VerticalLayoutGroup>();
  GameObject* a = Child("A", {100, 100});
  GameObject* b = Child("B", {100, 100});
  Engine::Get().Frame(1 / 60.0f);
  ExpectRect(b, {100, 300, 100, 100});
  a->SetActive(false);
  Engine::Get().Frame(1 / 60.0f);
  ExpectRect(b, {100, 200, 100, 100});
  (void)v;
}

} // namespace
