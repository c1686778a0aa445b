// What the renderer draws, read back from the headless frame: fills, Chinese glyphs, outlines, letterboxing,
// the pressed look, redraw only on change, and pictures or fonts that cannot be used.
#include "SceneFixture.h"

#include "engine/Input.h"
#include "engine/Settings.h"
#include "engine/sdl/Fonts.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/TextureCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <fstream>

using namespace scene;
using namespace engine;

namespace {

// The margins absorb rounding and slight blending. A mid-grey pixel is neither white nor black, so
// a sample that lands on a blended edge fails whichever of the two checks it meets.
bool IsWhite(Pixel p) { return p.r > 240 && p.g > 240 && p.b > 240; }
bool IsBlack(Pixel p) { return p.r < 15 && p.g < 15 && p.b < 15; }

// One fill setting with the points that must come out white and those that must stay black. What
// `origin` means depends on the method: 0 is the left, the bottom or twelve o'clock, and 1 is the
// right or the top.
struct FillCase {
  const char* name;
  FillMethod method;
  int origin;
  float amount;
  std::vector<Vector2> filled, empty; // points as fractions of the image's box (0,0 top left)
};

// One image serves all the cases, so each step also proves that a changed method, origin or amount
// reaches the next frame.
TEST_F(SceneTest, FillAmountsCoverTheirShareFromTheirOrigin) {
  std::vector<FillCase> cases = {
      {"horizontal from the left", FillMethod::Horizontal, 0, 0.25f, {{0.1f, 0.5f}, {0.2f, 0.9f}}, {{0.3f, 0.5f}, {0.9f, 0.5f}}},
      {"horizontal from the right", FillMethod::Horizontal, 1, 0.25f, {{0.9f, 0.5f}}, {{0.7f, 0.5f}, {0.1f, 0.5f}}},
      {"vertical from the bottom", FillMethod::Vertical, 0, 0.3f, {{0.5f, 0.9f}, {0.1f, 0.75f}}, {{0.5f, 0.6f}, {0.5f, 0.1f}}},
      {"vertical from the top", FillMethod::Vertical, 1, 0.3f, {{0.5f, 0.1f}}, {{0.5f, 0.4f}, {0.5f, 0.9f}}},
      // Clockwise from twelve o'clock: a quarter is the top right quadrant.
      {"radial quarter from the top", FillMethod::Radial360, 0, 0.25f, {{0.8f, 0.2f}, {0.6f, 0.1f}},
       {{0.2f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}}},
      {"radial three quarters", FillMethod::Radial360, 0, 0.75f, {{0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}},
       {{0.2f, 0.2f}}},
      {"full", FillMethod::Radial360, 0, 1, {{0.1f, 0.1f}, {0.9f, 0.9f}}, {}},
      {"empty", FillMethod::Horizontal, 0, 0, {}, {{0.1f, 0.5f}, {0.9f, 0.5f}}},
  };
  // Black over the whole canvas, so that the unfilled share of the image reads as black.
  Solid("Bg", {540, 960}, {1080, 1920}, Color::black());
  Image* img = Solid("Fill", {540, 960}, {600, 600}, Color::white());
  img->SetType(ImageType::Filled);
  for (auto& c : cases) {
    img->SetFillMethod(c.method);
    img->SetFillOrigin(c.origin);
    img->SetFillAmount(c.amount);
    front.RunFrames(1);
    auto t = front.Pixels();
    ASSERT_TRUE(t);
    // The 600-unit box centred at (540, 960) has its top left corner at (240, 660). The fraction
    // (0.1, 0.5) is therefore canvas point (300, 960), which Under reads at frame pixel (150,
    // 480).
    auto at = [&](Vector2 f) { return Under(*t, {240 + f.x * 600, 660 + f.y * 600}); };
    for (Vector2 p : c.filled) EXPECT_TRUE(IsWhite(at(p))) << c.name << " at " << p.x << "," << p.y;
    for (Vector2 p : c.empty) EXPECT_TRUE(IsBlack(at(p))) << c.name << " at " << p.x << "," << p.y;
  }
}

// The number of pixels with ink in a picture, and whether two pictures are the same.
int Ink(SDL_Surface* s) {
  int n = 0;
  for (int y = 0; y < s->h; ++y) {
    // Rows are stepped by the pitch in bytes, since a surface may pad its rows beyond width times
    // four.
    auto* p = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    // The top byte of an ARGB pixel is its alpha; a pixel counts as ink when it is more than half
    // opaque, which leaves out the faint rim of antialiasing.
    for (int x = 0; x < s->w; ++x) n += (p[x] >> 24) > 128;
  }
  return n;
}
// Both surfaces must be non-null and hold four bytes per pixel; the caller asserts the first
// before it compares.
bool Same(SDL_Surface* a, SDL_Surface* b) {
  // Must come before the row comparison, which uses the size of `a` to read from both.
  if (a->w != b->w || a->h != b->h) return false;
  // Only the visible part of each row is compared, because padding bytes may differ between equal
  // pictures.
  for (int y = 0; y < a->h; ++y)
    if (std::memcmp(static_cast<uint8_t*>(a->pixels) + y * a->pitch, static_cast<uint8_t*>(b->pixels) + y * b->pitch,
                    static_cast<size_t>(a->w) * 4) != 0)
      return false;
  return true;
}

TEST_F(SceneTest, ChineseCharactersAreRealGlyphsNotTheMissingGlyphBox) {
  auto& fonts = sdl::Fonts::Get();
  ASSERT_TRUE(fonts.Ready()) << "no font: install fonts-noto-cjk or fonts-wqy-microhei";
  for (uint32_t cp : {0x798Fu, 0x7948u, 0x5FEBu, 0x4E50u}) EXPECT_TRUE(fonts.HasGlyph(cp)) << std::hex << cp;
  EXPECT_FALSE(fonts.HasGlyph(0x10FFFD)); // a private code point no font draws
  // Each call hands back a surface that the test frees itself once the comparisons are done.
  auto render = [&](const char* text) {
    sdl::TextStyle st;
    st.text = text;
    st.pixelSize = 64;
    return fonts.Render(st);
  };
  // Two different characters in the missing-glyph box would be the same picture; real glyphs differ from
  // each other and from the box.
  SDL_Surface* fu = render("福");
  SDL_Surface* qi = render("祈");
  SDL_Surface* box = render("\xF4\x8F\xBF\xBD"); // U+10FFFD
  ASSERT_TRUE(fu && qi && box);
  EXPECT_FALSE(Same(fu, qi));
  EXPECT_FALSE(Same(fu, box));
  EXPECT_FALSE(Same(qi, box));
  EXPECT_GT(Ink(fu), 200); // a full character's strokes, not a hairline
  EXPECT_GE(fu->h, 64);
  for (auto* s : {fu, qi, box}) SDL_FreeSurface(s);

  // Drawn on the frame: the text's colour shows where the character is.
  Solid("Bg", {540, 960}, {1080, 1920}, Color::black());
  auto* t = Box("Fu", {540, 960}, {600, 400})->AddComponent<Text>();
  t->SetText("福");
  t->SetFontSize(300);
  t->SetColor({1, 0, 0, 1});
  front.RunFrames(1);
  auto frame = front.Pixels();
  int red = 0;
  // The 200 by 200 pixel square around (270, 480), the frame pixel under the text box's centre at
  // (540, 960). The 2000 red pixels wanted below are a twentieth of its 40000.
  for (int y = 380; y < 580; ++y)
    for (int x = 170; x < 370; ++x) {
      Pixel p = At(*frame, x, y);
      red += p.r > 200 && p.g < 40;
    }
  EXPECT_GT(red, 2000);
}

// Every wrapped line fits, a word too long for a line included, where it starts a line and where it follows
// other text (a file path after a Chinese lead-in).
TEST_F(SceneTest, WrappedLinesFitTheirWidthEvenWithALongWord) {
  // Wrap is checked against SDL_ttf's own measure of each line, not against widths that Wrap
  // reports.
  auto& fonts = sdl::Fonts::Get();
  ASSERT_TRUE(fonts.Ready());
  TTF_Font* font = fonts.Open(false, 24);
  ASSERT_NE(font, nullptr);
  const int width = 200;
  for (const char* text : {"愿望卡已保存到：/home/player/Pictures/blessing-wish-20261222-214512.png",
                           "/home/player/Pictures/blessing-wish-20261222-214512.png 好",
                           "a few short words that wrap at spaces"}) {
    SCOPED_TRACE(text);
    auto lines = fonts.Wrap(font, text, width);
    // More than one line shows that the sample really is too long for the width, so the loop below
    // tests wrapping.
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const auto& line : lines) {
      int w = 0, h = 0;
      ASSERT_EQ(TTF_SizeUTF8(font, line.c_str(), &w, &h), 0);
      EXPECT_LE(w, width) << line;
      joined += line;
    }
    // A break may swallow the space it falls on, so spaces are taken out of both sides. Lines "a
    // few" and "short" join to "a fewshort", and both they and the source text squeeze to
    // "afewshort".
    std::string squeezed(text);
    std::erase(squeezed, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, squeezed) << "nothing is lost";
  }
}

// The character is a single horizontal stroke, so a vertical scan through the middle crosses
// outline, fill and outline just once.
TEST_F(SceneTest, OutlinedTextHasTheOutlineColourAroundTheFill) {
  Solid("Bg", {540, 960}, {1080, 1920}, Color::black());
  auto* t = Box("Title", {540, 960}, {1000, 400})->AddComponent<Text>();
  t->SetText("一");
  t->SetFontSize(300);
  t->SetColor({1, 1, 0, 1});
  t->SetOutline({0, 0, 1, 1}, 10);
  front.RunFrames(1);
  auto frame = front.Pixels();
  // Down the middle column: black, then the blue outline, then the yellow stroke, then blue again.
  std::string seen;
  // Column 270 is the middle of the 540-pixel frame, and the rows reach 180 pixels either side of
  // its centre.
  for (int y = 300; y < 660; ++y) {
    Pixel p = At(*frame, 270, y);
    char k = p.r > 200 && p.g > 200 && p.b < 60 ? 'Y' : p.b > 200 && p.r < 60 ? 'B' : p.r < 30 && p.g < 30 && p.b < 30 ? '.' : '~';
    // Runs collapse to one letter and blended pixels ('~') are skipped, so antialiasing between
    // two colours does not break the pattern. Black, blue, a blend, yellow, blue, black gives
    // ".BYB.".
    if (k != '~' && (seen.empty() || seen.back() != k)) seen += k;
  }
  EXPECT_NE(seen.find("BYB"), std::string::npos) << seen;
}

// Not on the fixture, because each case needs a front of its own window size.
TEST(LetterboxFrame, WideAndTallWindowsShowTheCanvasWholeWithBars) {
  struct Case {
    int w, h;
    Vector2 insideCanvas, inBar;
  };
  // Both points are window pixels. At 1000x960 the scale is min(0.926, 0.5) = 0.5, so the canvas
  // is 540 wide and 460 pixels are left for side bars. At 540x1400 it is again 0.5, leaving 440
  // pixels above and below. 270x480 has the canvas's own shape and no bar, which the negative
  // point marks.
  for (Case c : {Case{1000, 960, {500, 480}, {50, 480}}, Case{540, 1400, {270, 700}, {270, 40}}, Case{270, 480, {135, 240}, {-1, -1}}}) {
    Engine::Reset();
    HeadlessFront front;
    ASSERT_TRUE(front.Init(c.w, c.h));
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* bg = GameObject::Create("Bg", canvas);
    // The white image spans the whole canvas, so a pixel of another colour at the bar point cannot
    // belong to the canvas.
    bg->rect.Fill();
    bg->AddComponent<Image>()->SetColor(Color::white());
    front.RunFrames(1);
    auto t = front.Pixels();
    ASSERT_EQ(t->width, c.w);
    EXPECT_TRUE(IsWhite(At(*t, static_cast<int>(c.insideCanvas.x), static_cast<int>(c.insideCanvas.y)))) << c.w << "x" << c.h;
    if (c.inBar.x >= 0) {
      Pixel bar = At(*t, static_cast<int>(c.inBar.x), static_cast<int>(c.inBar.y));
      EXPECT_EQ(bar.r, 59) << c.w << "x" << c.h; // the letterbox colour
      EXPECT_EQ(bar.g, 8);
    }
    // The canvas keeps its shape: 1080x1920 scaled by one factor.
    Letterbox lb = front.renderer()->letterbox();
    EXPECT_NEAR(lb.scale, std::min(static_cast<float>(c.w) / 1080.0f, static_cast<float>(c.h) / 1920.0f), 1e-5)
        << c.w << "x" << c.h;
    // The scene is dropped while this pass's front still exists; the front goes out of scope right
    // after.
    Engine::Reset();
  }
}

TEST_F(SceneTest, OnlyAChangeRedrawsTheFrame) {
  auto* t = Box("Label", {540, 960}, {600, 100})->AddComponent<Text>();
  t->SetText("福");
  // The first draw must be over before the count is taken, or the idle frames below would seem to
  // redraw.
  front.RunFrames(2);
  sdl::Renderer& r = *front.renderer();
  int drawn = r.frameCount();
  front.RunFrames(30);
  EXPECT_EQ(r.frameCount(), drawn);
  EXPECT_TRUE(std::isinf(Engine::Get().NextWakeDelay())); // the window front may sleep on input
  t->SetText("福"); // the same text: no change
  front.RunFrames(1);
  EXPECT_EQ(r.frameCount(), drawn);
  t->SetText("禄");
  front.RunFrames(1);
  EXPECT_EQ(r.frameCount(), drawn + 1);
  // Read after the new character has been rasterised, so that only the move can change it.
  int rasters = r.cache().rasterCount();
  t->gameObject()->rect.SetAnchoredPosition({400, 900}); // moved: redrawn from the cache, nothing rasterised
  front.RunFrames(1);
  EXPECT_EQ(r.frameCount(), drawn + 2);
  EXPECT_EQ(r.cache().rasterCount(), rasters);
}

TEST_F(SceneTest, PressedButtonIsDrawnSmallerUntilReleased) {
  Solid("Bg", {540, 960}, {1080, 1920}, Color::black());
  Image* img = Solid("Btn", {540, 960}, {400, 400}, Color::white());
  auto* b = img->gameObject()->AddComponent<Button>();
  // The button reaches 200 units from its centre and 188 when pressed; 195 lies between, so this
  // point turns from white to black and back.
  Vector2 edge{540 + 195, 960}; // inside the button, outside it at 94 %
  front.RunFrames(1);
  EXPECT_TRUE(IsWhite(Under(*front.Pixels(), edge)));
  // Pressed at the centre, which stays inside the button at either size.
  front.PointerDown({540, 960});
  front.RunFrames(1);
  EXPECT_TRUE(b->pressed());
  EXPECT_TRUE(IsBlack(Under(*front.Pixels(), edge)));
  front.PointerUp({540, 960});
  front.RunFrames(1);
  EXPECT_TRUE(IsWhite(Under(*front.Pixels(), edge)));
}

TEST_F(SceneTest, APictureThatDoesNotDecodeIsNamedOnceAndTheRestIsDrawn) {
  std::string badSvg = ::testing::TempDir() + "broken_art.svg";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // sprite is loaded.
  std::ofstream(badSvg) << "<svg this is not";
  for (const char* which : {"broken", "svg"}) {
    // A fresh capture for each pass, so that the first picture's error is not counted for the
    // second.
    LogCapture log;
    auto sprite = std::string(which) == "svg" ? std::make_shared<Sprite>(Sprite{"broken_art", badSvg, 100, 100, true})
                                              : Resources::LoadSprite("broken");
    ASSERT_TRUE(sprite) << which;
    Solid("Bg", {540, 960}, {1080, 1920}, Color::black());
    auto* a = Box("A", {300, 500}, {200, 200})->AddComponent<Image>();
    a->SetSprite(sprite);
    // A second image of the same sprite at another size: the failure has to be remembered for the
    // file, not for one image or one size.
    auto* b = Box("B", {700, 500}, {300, 300})->AddComponent<Image>();
    b->SetSprite(sprite);
    Solid("After", {540, 1200}, {200, 200}, Color::white());
    front.RunFrames(1);
    front.Pixels();
    a->SetColor({1, 1, 1, 0.5f}); // redrawn, and at another size
    a->gameObject()->rect.SetSizeDelta({250, 250});
    front.RunFrames(3);
    front.Pixels();
    auto errors = log.Errors();
    int naming = 0;
    // Counts the error lines that hold the file's path; each comparison adds 0 or 1.
    for (auto& e : errors) naming += e.find(sprite->file) != std::string::npos;
    EXPECT_EQ(naming, 1) << which;
    // This square was added after the broken images, so its white shows that the failure did not
    // cut the frame short.
    EXPECT_TRUE(IsWhite(Under(*front.Pixels(), {540, 1200}))) << which;
    EXPECT_TRUE(IsBlack(Under(*front.Pixels(), {300, 500}))) << which; // no picture, no garbage
    // The next pass needs an empty scene and a new canvas; the fixture's own TearDown still runs
    // after the last one.
    TearDown();
    SetUp();
  }
}

TEST_F(SceneTest, AFontThatCannotBeUsedIsNamedOnceAndTheSystemFontDraws) {
  std::string notAFont = DataDir() + "/star.svg";
  // Two ways to fail: a path that does not exist, and a file that exists but is no font.
  for (const std::string& file : {std::string("/nonexistent/fonts/festive.ttf"), notAFont}) {
    LogCapture log;
    Settings::Set("font", file);
    // The setting is changed first, then the fonts and the cached textures are dropped, so that
    // neither an earlier font nor text drawn with it can hide the new choice.
    sdl::Fonts::Get().Reset();
    front.renderer()->cache().Clear();
    Solid("Bg", {540, 960}, {1080, 1920}, Color::black());
    auto* t = Box("Fu", {540, 960}, {600, 400})->AddComponent<Text>();
    t->SetText("福");
    t->SetFontSize(300);
    front.RunFrames(1);
    // Other characters at another size ask for the font again, which must not log a second error.
    t->SetText("祈福");
    t->SetFontSize(200);
    front.RunFrames(1);
    int naming = 0;
    for (auto& e : log.Errors()) naming += e.find(file) != std::string::npos;
    EXPECT_EQ(naming, 1) << file;
    EXPECT_EQ(log.Errors().size(), 1u) << file;
    auto frame = front.Pixels();
    int ink = 0;
    for (int y = 380; y < 580; ++y)
      for (int x = 120; x < 420; ++x) ink += IsWhite(At(*frame, x, y));
    EXPECT_GT(ink, 1000) << file;
    TearDown();
    SetUp();
  }
  // The font setting and the loaded fonts are not held by the fixture, so they are put back here,
  // the setting first, or later tests would start with the bad file.
  Settings::Clear();
  sdl::Fonts::Get().Reset();
}

TEST_F(SceneTest, ACaptureIsThatPartOfTheCanvasAtOnePixelPerUnitWhateverTheWindow) {
  Solid("Bg", {540, 960}, {1080, 1920}, Color::black());
  Solid("Red", {300, 300}, {200, 200}, {1, 0, 0, 1});
  // Added after the red square, so it lies on top, over canvas x 250 to 252. In the 216-pixel
  // window the scale is 0.2 and the line is 0.4 pixels wide, too fine to recover by enlarging that
  // frame.
  Solid("Line", {251, 300}, {2, 200}, {0, 1, 0, 1}); // finer than a small window's pixels
  for (Vector2 window : {Vector2{540, 960}, Vector2{216, 384}, Vector2{900, 500}}) {
    // Only the front is set up again; the scene built above is kept and drawn at each window size.
    ASSERT_TRUE(front.Init(static_cast<int>(window.x), static_cast<int>(window.y)));
    front.RunFrames(1);
    auto shot = ScreenCapture::Capture({100, 100, 200, 200});
    ASSERT_TRUE(shot) << window.x;
    EXPECT_EQ(shot->width, 200) << window.x;
    EXPECT_EQ(shot->height, 200) << window.x;
    // Picture points are canvas points less the corner (100, 100): 50 is canvas 150, outside the
    // square, and 180 is 280, inside it. Columns 150 and 151 hold the green line, and 152 is red
    // again.
    EXPECT_EQ(At(*shot, 50, 50).r, 0) << window.x;
    EXPECT_EQ(At(*shot, 180, 180).r, 255) << window.x;
    EXPECT_EQ(At(*shot, 180, 180).g, 0) << window.x;
    EXPECT_EQ(At(*shot, 150, 150).g, 255) << window.x;
    EXPECT_EQ(At(*shot, 152, 150).g, 0) << window.x;
  }
  // The canvas ends at (1080, 1920), so 80 by 20 units of the rectangle are left.
  auto clipped = ScreenCapture::Capture({1000, 1900, 200, 200}); // the part on the canvas
  ASSERT_TRUE(clipped);
  EXPECT_EQ(clipped->width, 80);
  EXPECT_EQ(clipped->height, 20);
  auto png = ScreenCapture::EncodePNG(*clipped);
  // A PNG opens with an eight-byte signature whose second byte is 'P'; the size is asserted before
  // that byte is read.
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_FALSE(ScreenCapture::Capture({5000, 5000, 10, 10})); // off the canvas: none, with an error line
}

} // namespace
