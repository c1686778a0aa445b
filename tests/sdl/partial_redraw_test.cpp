// Frames that draw only what changed: after every kind of change the pixels equal a frame drawn whole, a small
// change draws a small region, and what a picture covering the screen hides is neither drawn nor animated.
#include "SceneFixture.h"

#include "engine/Engine.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/TextureCache.h"

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

using namespace scene;
using namespace engine;

namespace {

long long Area(const std::vector<SDL_Rect>& rs) {
  long long a = 0;
  for (auto& r : rs) a += static_cast<long long>(r.w) * r.h;
  return a;
}

class PartialRedrawTest : public SceneTest {
public:
  // A screen with everything the renderer draws: an opaque background, pictures (one turned, one scaled),
  // translucent fills, a rounded button, text with an outline, a radial fill and a masked list.
  void BuildScreen() {
    Solid("Bg", {540, 960}, {1080, 1920}, {0.6f, 0.1f, 0.1f, 1});
    star = Box("Star", {300, 400}, {240, 240})->AddComponent<Image>();
    star->SetSprite(Resources::LoadSprite("star"));
    turned = Box("Turned", {760, 420}, {200, 200})->AddComponent<Image>();
    turned->SetSprite(Resources::LoadSprite("star"));
    turned->gameObject()->rect.SetLocalRotation(17);
    scaled = Box("Scaled", {540, 760}, {180, 180})->AddComponent<Image>();
    scaled->SetSprite(Resources::LoadSprite("star"));
    scaled->gameObject()->rect.SetLocalScale({1.3f, 1.3f});
    veil = Solid("Veil", {540, 560}, {700, 300}, {0, 0, 0.3f, 0.4f});
    button = Solid("Button", {540, 1100}, {500, 120}, {1, 0.8f, 0.3f, 1});
    button->SetCornerRadius(50);
    label = Box("Label", {540, 1100}, {500, 120})->AddComponent<Text>();
    label->SetText("祈福 12");
    label->SetFontSize(56);
    label->SetOutline({0.3f, 0, 0, 1}, 3);
    ring = Solid("Ring", {220, 1400}, {200, 200}, {1, 1, 1, 1});
    ring->SetType(ImageType::Filled);
    ring->SetFillMethod(FillMethod::Radial360);
    ring->SetFillAmount(0.4f);
    GameObject* list = Box("List", {700, 1450}, {400, 300});
    list->AddComponent<Mask>();
    for (int i = 0; i < 4; ++i)
      Solid("Row" + std::to_string(i), {0, -150.0f + static_cast<float>(i * 110)}, {380, 90}, {0.2f, 0.7f, 0.3f, 1},
            list);
  }

  // The frame as drawn now, and the same frame drawn whole.
  void ExpectSameAsWhole(const std::string& what) {
    front.RunFrames(1);
    auto part = front.Pixels();
    front.renderer()->Invalidate();
    Engine::MarkDirty();
    auto whole = front.Pixels();
    ASSERT_TRUE(part && whole);
    EXPECT_TRUE(part->rgba == whole->rgba) << what << ": the frame drawn in parts differs from the frame drawn whole";
  }

  Image *star = nullptr, *turned = nullptr, *scaled = nullptr, *veil = nullptr, *button = nullptr, *ring = nullptr;
  Text* label = nullptr;
};

TEST_F(PartialRedrawTest, EveryChangeGivesThePixelsOfAWholeFrame) {
  BuildScreen();
  ExpectSameAsWhole("first frame");
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  std::vector<Change> changes = {
      {"a picture moved", [&] { star->rect().SetAnchoredPosition({330, 430}); }},
      {"a turned picture turned further", [&] { turned->rect().SetLocalRotation(31); }},
      {"a scaled picture scaled again", [&] { scaled->rect().SetLocalScale({1.12f, 1.12f}); }},
      {"a picture half under a translucent fill moved", [&] { star->rect().SetAnchoredPosition({420, 520}); }},
      {"a text changed", [&] { label->SetText("祈福 13"); }},
      {"a fill's colour changed", [&] { veil->SetColor({0, 0.3f, 0, 0.5f}); }},
      {"a radial fill grew", [&] { ring->SetFillAmount(0.8f); }},
      {"a masked row moved past the mask's edge", [&] { Engine::Get().FindRoot("Canvas")->Find("List/Row0")->rect.SetAnchoredPosition({60, -190}); }},
      {"an object hidden", [&] { veil->gameObject()->SetActive(false); }},
      {"an object shown again", [&] { veil->gameObject()->SetActive(true); }},
      {"a new object on top", [&] { Solid("Late", {500, 900}, {300, 300}, {0.1f, 0.1f, 0.9f, 0.7f}); }},
      {"an object destroyed", [&] { GameObject::Destroy(star->gameObject()); }},
      {"the button pressed in and out", [&] { button->SetColor({1, 0.7f, 0.2f, 1}); }},
  };
  for (auto& c : changes) {
    c.apply();
    ExpectSameAsWhole(c.name);
  }
}

TEST_F(PartialRedrawTest, OnlyTheRegionOfWhatMovedIsDrawn) {
  BuildScreen();
  front.RunFrames(1);
  front.Pixels();
  // A turned picture moves a little, as the cat's parts do: only its neighbourhood is drawn.
  turned->rect().SetLocalRotation(19);
  front.RunFrames(1);
  front.Pixels();
  const auto& regions = front.renderer()->lastRegions();
  ASSERT_FALSE(regions.empty());
  EXPECT_LT(Area(regions), 160LL * 160 * 2) << "a 100x100 pixel picture turning drew far more than its place";
  // Nothing changed: nothing drawn.
  Engine::MarkDirty();
  front.RunFrames(1);
  front.Pixels();
  EXPECT_TRUE(front.renderer()->lastRegions().empty());
}

TEST_F(PartialRedrawTest, WhatAnOpaqueScreenCoversIsNeitherDrawnNorAnimated) {
  BuildScreen();
  front.RunFrames(1);
  front.Pixels();
  GameObject* starObj = star->gameObject();
  EXPECT_FALSE(starObj->hiddenOnScreen());
  front.renderer()->SetRecording(true);
  front.renderer()->Invalidate();
  Engine::MarkDirty();
  front.Pixels();
  size_t before = front.renderer()->recorded().size();

  // A full-screen panel with an opaque background, and something on it.
  Image* panel = Solid("Panel", {540, 960}, {1080, 1920}, {0.9f, 0.85f, 0.7f, 1});
  Solid("Card", {540, 960}, {600, 400}, {1, 1, 1, 1}, panel->gameObject());
  front.RunFrames(1);
  front.Pixels();
  EXPECT_TRUE(starObj->hiddenOnScreen());
  EXPECT_EQ(front.renderer()->recorded().size(), 2u) << "only the panel and its card are drawn (was " << before << ")";
  // Under the panel a picture may move: nothing is drawn for it.
  star->rect().SetAnchoredPosition({100, 100});
  front.RunFrames(1);
  front.Pixels();
  EXPECT_TRUE(front.renderer()->lastRegions().empty());

  panel->gameObject()->SetActive(false);
  ExpectSameAsWhole("the panel closed");
  EXPECT_FALSE(starObj->hiddenOnScreen());
}

// A full-screen picture drawn at a window size of a slightly different shape than its own still covers every
// pixel, and so hides what is below it.
TEST_F(PartialRedrawTest, AFullBleedPictureCoversWindowsOfNearlyItsShape) {
  auto sprite = Resources::LoadSprite("backdrop");
  ASSERT_TRUE(sprite);
  for (SDL_Point z : {SDL_Point{540, 960}, SDL_Point{518, 921}, SDL_Point{700, 1243}, SDL_Point{1000, 1777}}) {
    const sdl::CachedTexture* t = front.renderer()->cache().SpriteTexture(*sprite, z.x, z.y, false);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->opaque) << z.x << "x" << z.y;
  }
}

} // namespace
