/*
 * Draws one fixed scene on the headless front and judges what comes out. BuildTestScene fills the
 * canvas that the SceneTest fixture has set up, RunFrames or RunSeconds advances it, and the frame
 * is then read as a Texture or written as a PNG. One test compares it with a stored picture within
 * a small tolerance, one repeats the run from scratch and compares files byte for byte, and the
 * last uses the scene as a heavy load while it checks the clock. A change to the scene needs the
 * reference picture written again.
 */
#include "SceneFixture.h"

#include "engine/sdl/Fonts.h"
#include "engine/sdl/Renderer.h"
#include "engine/Time.h"
#include "engine/sdl/TextureCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>

using namespace scene;
using namespace engine;

namespace {

// A small screen with every kind of drawing: sprites, rounded buttons, Chinese text with an outline and
// wrapping, fills of the three kinds, a grey picture, a turned picture, a mask and a faded group.
void BuildTestScene(GameObject* canvas, SceneTest& t) {
  t.Solid("Bg", {540, 960}, {1080, 1920}, {0.55f, 0.08f, 0.1f, 1});
  auto star = Resources::LoadSprite("star");
  auto* pic = t.Box("Star", {200, 220}, {240, 240})->AddComponent<Image>();
  pic->SetSprite(star);
  auto* grey = t.Box("GreyStar", {540, 220}, {240, 240})->AddComponent<Image>();
  grey->SetSprite(star);
  // Five pictures share this one sprite, so the grey must stay with this Image; if it reached the
  // sprite, the others would turn grey too.
  grey->SetGrey(true);
  auto* turned = t.Box("Turned", {880, 220}, {200, 200})->AddComponent<Image>();
  turned->SetSprite(star);
  turned->gameObject()->rect.SetLocalRotation(30);

  auto* btn = t.Solid("Button", {540, 560}, {600, 160}, {1, 0.8f, 0.3f, 1});
  btn->SetCornerRadius(60);
  GameObject* label = GameObject::Create("Text", btn->gameObject());
  label->rect.Fill();
  auto* txt = label->AddComponent<Text>();
  txt->SetText("祈福");
  txt->SetFontSize(72);
  txt->SetBold(true);
  txt->SetColor({0.6f, 0.05f, 0.08f, 1});

  auto* para = t.Box("Para", {540, 860}, {900, 260})->AddComponent<Text>();
  // 27 full-width characters at size 56 need about 1512 units against a box 900 wide, so the text
  // has to wrap.
  para->SetText("新年快乐，万事如意！愿你心想事成，岁岁平安，福气满满。Happy new year");
  para->SetFontSize(56);
  para->SetAlignment(TextAnchor::UpperLeft);
  para->SetOutline({0.3f, 0, 0, 1}, 4);
  para->SetColor({1, 0.9f, 0.5f, 1});

  auto* barBg = t.Solid("BarBg", {540, 1100}, {800, 60}, {0.2f, 0.02f, 0.03f, 1});
  barBg->SetCornerRadius(30);
  auto* bar = t.Solid("Bar", {540, 1100}, {800, 60}, {1, 0.75f, 0.2f, 1});
  bar->SetCornerRadius(30);
  bar->SetType(ImageType::Filled);
  bar->SetFillMethod(FillMethod::Horizontal);
  // Covers 480 of the 800 units; the darker bar of the same box and radius stays visible on the
  // other 320.
  bar->SetFillAmount(0.6f);

  auto* vfill = t.Box("VFill", {200, 1350}, {200, 200})->AddComponent<Image>();
  vfill->SetSprite(star);
  vfill->SetType(ImageType::Filled);
  vfill->SetFillMethod(FillMethod::Vertical);
  vfill->SetFillAmount(0.5f);
  auto* radial = t.Box("Radial", {540, 1350}, {200, 200})->AddComponent<Image>();
  radial->SetSprite(star);
  radial->SetType(ImageType::Filled);
  radial->SetFillMethod(FillMethod::Radial360);
  radial->SetFillAmount(0.3f);

  GameObject* mask = t.Box("Mask", {880, 1350}, {200, 120});
  mask->AddComponent<Mask>();
  // Larger than its 200x120 mask both ways, so a mask that fails to cut shows at once.
  t.Solid("Masked", {0, 0}, {300, 300}, {0.2f, 0.6f, 1, 1}, mask);

  GameObject* faded = t.Box("Faded", {540, 1650}, {800, 200});
  faded->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
  t.Solid("FadedBox", {0, 0}, {800, 200}, {1, 1, 1, 1}, faded)->SetCornerRadius(20);
  (void)canvas;
}

// Average difference per channel byte, alpha included, on the 0 to 255 scale: one byte off by 4
// among 8 gives 0.5. Pictures of different size give 1e9, which fails any sensible limit and keeps
// the loop from reading past the smaller buffer.
double MeanDifference(const Texture& a, const Texture& b) {
  if (a.width != b.width || a.height != b.height) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return sum / static_cast<double>(a.rgba.size());
}

std::shared_ptr<Texture> LoadPng(const std::string& file) {
  SDL_Surface* s = IMG_Load(file.c_str());
  if (!s) return nullptr;
  auto t = sdl::SurfaceToTexture(s);
  SDL_FreeSurface(s);
  return t;
}

} // namespace

TEST_F(SceneTest, SceneMatchesReferencePicture) {
  BuildTestScene(canvasObj, *this);
  front.RunFrames(1);
  auto frame = front.Pixels();
  ASSERT_TRUE(frame);
  std::string ref = std::string(BLESSING_SOURCE_DIR) + "/tests/sdl/reference/scene.png";
  // Being set is enough, whatever the value. The reference is overwritten before it is loaded
  // below, so such a run compares the frame with itself.
  if (std::getenv("BLESSING_UPDATE_REFERENCE")) {
    ASSERT_TRUE(front.Screenshot(ref));
  }
  auto want = LoadPng(ref);
  ASSERT_TRUE(want) << "missing reference " << ref << " (BLESSING_UPDATE_REFERENCE=1 writes it)";
  double diff = MeanDifference(*frame, *want);
  if (diff > 1.0) front.Screenshot(::testing::TempDir() + "scene_actual.png");
  EXPECT_LT(diff, 1.0) << "the frame differs from " << ref << "; this run's frame is in "
                       << ::testing::TempDir() << "scene_actual.png";
}

TEST_F(SceneTest, TwoRunsGiveIdenticalPngFiles) {
  BuildTestScene(canvasObj, *this);
  front.RunFrames(2);
  auto once = front.Pixels();
  std::string a = ::testing::TempDir() + "run_a.png", b = ::testing::TempDir() + "run_b.png";
  ASSERT_TRUE(front.Screenshot(a));
  // A second run from scratch: new scene, new renderer, empty caches.
  TearDown();
  // Called by hand in the middle of the test; the fixture's own TearDown at the end then pairs
  // with this SetUp. Pointers into the first scene are dead from here on.
  SetUp();
  BuildTestScene(canvasObj, *this);
  front.RunFrames(2);
  ASSERT_TRUE(front.Screenshot(b));
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::string da((std::istreambuf_iterator<char>(fa)), {}), db((std::istreambuf_iterator<char>(fb)), {});
  // Two files that could not be read would compare equal as empty strings.
  EXPECT_FALSE(da.empty());
  EXPECT_EQ(da, db);
}

// Headless game time is the frame count times 1/60 s, however long each frame took to compute.
TEST_F(SceneTest, HeadlessGameTimeAdvancesByTheFixedFrameTime) {
  struct Deltas : Component {
    std::vector<float> seen;
    void Update() override { seen.push_back(Time::deltaTime); }
  };
  BuildTestScene(canvasObj, *this); // the first frame rasterises everything: a slow one
  auto* d = GameObject::Create("Clock")->AddComponent<Deltas>();
  const int frames0 = Time::frameCount;
  const double t0 = Time::time;
  front.RunSeconds(2.0);
  EXPECT_EQ(Time::frameCount - frames0, 120);
  EXPECT_NEAR(Time::time - t0, 2.0, 1e-4);
  ASSERT_EQ(d->seen.size(), 120u);
  // Compared exactly, as the fixed step must arrive unchanged; only the summed time above is
  // allowed rounding error.
  for (float dt : d->seen) EXPECT_EQ(dt, HeadlessFront::kFrameTime);
}
