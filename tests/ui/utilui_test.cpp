/*
 * Exercises the UtilUI helpers on small scenes that the tests build in code, then reads the
 * results back from the widgets and child objects. Where a helper has to report a problem, a
 * LogCapture created before the call collects its lines, so messages are checked along with scene
 * state.
 */
#include "Fixture.h"
#include "engine/Application.h"
#include "ui/UtilUI.h"

using namespace engine;

namespace {

TEST_F(SceneTest, SetImagePutsTheSpriteAndShowsOnlyWithOne) {
  GameObject* icon = GameObject::Create("Icon");
  auto* img = icon->AddComponent<Image>();
  icon->SetActive(false);
  UtilUI::SetImage(icon, "Sprites/UI/coin", true);
  ASSERT_TRUE(img->sprite());
  EXPECT_EQ(img->sprite()->name, "Sprites/UI/coin");
  EXPECT_TRUE(icon->activeSelf());
  EXPECT_EQ(icon->Size(), (Vector2{float(img->sprite()->width), float(img->sprite()->height)})); // native size

  LogCapture log;
  UtilUI::SetImage(icon, "Sprites/UI/no_such_picture");
  EXPECT_FALSE(img->sprite());
  EXPECT_FALSE(icon->activeSelf()); // no picture: hidden
  EXPECT_TRUE(log.Contains("Sprites/UI/no_such_picture"));

  log.Clear();
  // The failed load above hid the icon; showing it again lets the check below prove that neither
  // rejected call touches it.
  icon->SetActive(true);
  UtilUI::SetImage(icon, "");
  UtilUI::SetImage(nullptr, "Sprites/UI/coin");
  EXPECT_TRUE(icon->activeSelf()); // nothing changed
  int lines = 0;
  // Adds one for each exact match: the empty path and the null object give one line apiece.
  for (auto& l : log.Lines()) lines += l.text == "SetImage iconTran is null or path is null";
  EXPECT_EQ(lines, 2);
}

TEST_F(SceneTest, GrayImgGreysEveryImageBelowAndBack) {
  GameObject* root = GameObject::Create("Card");
  auto* a = root->AddComponent<Image>();
  GameObject* hidden = GameObject::Create("Hidden", root);
  auto* b = hidden->AddComponent<Image>();
  hidden->SetActive(false);
  UtilUI::GrayImg(root, true);
  EXPECT_TRUE(a->grey());
  EXPECT_TRUE(b->grey()); // inactive ones too, so they show grey when shown
  UtilUI::GrayImg(root, false);
  EXPECT_FALSE(a->grey() || b->grey());
  UtilUI::GrayImg(nullptr, true);
}

TEST_F(SceneTest, ShowRanksShowsExactlyTheFirstCountItems) {
  GameObject* list = GameObject::Create("List");
  GameObject::Create("0", list);
  GameObject::Create("Header", list);
  auto item = ParsePrefab(R"({"name": "Row", "components": [{"type": "Text", "text": "第一"}]})", "Row");
  ASSERT_TRUE(item);
  // Row 0 exists already, so only 1 and 2 are made from the template; with Header that gives the
  // four children counted below.
  UtilUI::ShowRanks(list, 3, item.get());
  ASSERT_TRUE(list->Find("2"));
  EXPECT_FALSE(list->Find("Header")->activeSelf());
  for (const char* n : {"0", "1", "2"}) EXPECT_TRUE(list->Find(n)->activeSelf()) << n;
  UtilUI::ShowRanks(list, 1, item.get());
  EXPECT_TRUE(list->Find("0")->activeSelf());
  EXPECT_FALSE(list->Find("1")->activeSelf());
  EXPECT_FALSE(list->Find("2")->activeSelf());
  EXPECT_EQ(list->childCount(), 4); // nothing made twice

  LogCapture log;
  // Rows 3 and 4 are both missing, yet one error is expected for the whole call.
  UtilUI::ShowRanks(list, 5); // more than exist and no template: says so
  EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(SceneTest, ChangeEffectLayerMovesEveryLayerUnderTheEffect) {
  GameObject* fx = GameObject::Create("Fx");
  auto* c1 = fx->AddComponent<Canvas>();
  c1->SetSortingOrder(2);
  auto* c2 = GameObject::Create("Sparks", fx)->AddComponent<Canvas>();
  UtilUI::ChangeEffectLayer(fx, 10);
  // The amount is added to the canvas's own order: 2 + 10 = 12.
  EXPECT_EQ(c1->sortingOrder(), 12);
  EXPECT_EQ(c2->sortingOrder(), 10);
}

TEST_F(SceneTest, WorldToCanvasPosUndoesTheLetterbox) {
  GameObject* canvas = MakeCanvas();
  Vector2 saved = Application::screenSize();
  Application::SetScreenSize({1000, 960}); // wide: the canvas is 540 wide, 230 from the left
  // Less the 230 border, 270 of 540 pixels is half the width and 480 of 960 half the height: (540,
  // 960) at two canvas units per pixel.
  Vector2 p = UtilUI::WorldToCanvasPos(canvas, {230 + 270, 480});
  EXPECT_NEAR(p.x, 540, 0.01);
  EXPECT_NEAR(p.y, 960, 0.01);
  GameObject* panel = GameObject::Create("Panel", canvas);
  panel->rect.SetAnchors({0, 0}, {0, 0});
  panel->rect.SetAnchoredPosition({100, 200});
  // The same screen point measured from the panel: 540 - 100 = 440 and 960 - 200 = 760.
  Vector2 local = UtilUI::WorldToCanvasPos(panel, {230 + 270, 480});
  EXPECT_NEAR(local.x, 440, 0.01);
  EXPECT_NEAR(local.y, 760, 0.01);
  // The screen size is application-wide, so it is put back for later tests.
  Application::SetScreenSize(saved);
}

} // namespace
