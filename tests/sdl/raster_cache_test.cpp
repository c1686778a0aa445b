// Rasterised art kept on disk: a second run reads the picture instead of rasterising it, the pixels are the
// same, a damaged or changed file is made again, and without a folder nothing is kept. Texts and rounded
// rectangles are kept the same way.
#include "SceneFixture.h"

#include "engine/sdl/Fonts.h"
#include "engine/sdl/RasterCache.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/TextureCache.h"

#include <filesystem>
#include <fstream>

using namespace scene;
using namespace engine;
namespace fs = std::filesystem;

namespace {

class RasterCacheTest : public SceneTest {
public:
  void SetUp() override {
    SceneTest::SetUp();
    char tmpl[] = "/tmp/raster-cache-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    sdl::RasterCache::Get().SetDirectory(dir);
  }
  void TearDown() override {
    sdl::RasterCache::Get().SetDirectory({});
    std::error_code ec;
    fs::remove_all(dir, ec);
    SceneTest::TearDown();
  }
  // A fresh texture cache draws the star: as a new run would.
  std::shared_ptr<Texture> DrawStar() {
    front.renderer()->cache().Clear();
    front.renderer()->Invalidate();
    Engine::MarkDirty();
    auto t = front.Pixels();
    sdl::RasterCache::Get().Flush();
    return t;
  }
  std::vector<fs::path> Files() {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".px") out.push_back(e.path());
    return out;
  }
  std::string dir;
};

TEST_F(RasterCacheTest, ASecondRunReadsThePictureAndDrawsTheSamePixels) {
  Solid("Bg", {540, 960}, {1080, 1920}, Color::black());
  Box("Star", {540, 960}, {400, 400})->AddComponent<Image>()->SetSprite(Resources::LoadSprite("star"));
  auto first = DrawStar();
  ASSERT_EQ(Files().size(), 1u);
  auto before = sdl::RasterCache::Get().stats();
  auto second = DrawStar();
  auto after = sdl::RasterCache::Get().stats();
  EXPECT_EQ(after.hits, before.hits + 1);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->rgba == second->rgba);

  // Damaged: cut short, and one pixel changed. Each is noticed, dropped and made again with the same pixels.
  for (int damage = 0; damage < 2; ++damage) {
    fs::path file = Files().at(0);
    if (damage == 0) {
      fs::resize_file(file, fs::file_size(file) - 100);
    } else {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(fs::file_size(file) / 2));
      f.put('\x5a');
    }
    int damaged = sdl::RasterCache::Get().stats().damaged;
    auto again = DrawStar();
    EXPECT_EQ(sdl::RasterCache::Get().stats().damaged, damaged + 1) << "damage " << damage;
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->rgba == first->rgba) << "damage " << damage;
    EXPECT_EQ(Files().size(), 1u);
  }
}

TEST_F(RasterCacheTest, TextsAndRoundedRectanglesComeBackWithTheSamePixels) {
  Solid("Bg", {540, 960}, {1080, 1920}, Color::black());
  Image* button = Solid("Button", {540, 700}, {600, 160}, {1, 0.8f, 0.3f, 1});
  button->SetCornerRadius(60);
  Text* label = Box("Label", {540, 1100}, {800, 200})->AddComponent<Text>();
  label->SetText("祈福 6/10");
  label->SetFontSize(64);
  label->SetOutline({0.3f, 0, 0, 1}, 3);
  auto first = DrawStar();
  const size_t kept = Files().size();
  ASSERT_GE(kept, 2u); // the button's shape and the text
  auto before = sdl::RasterCache::Get().stats();
  auto second = DrawStar();
  EXPECT_EQ(sdl::RasterCache::Get().stats().hits, before.hits + static_cast<int>(kept));
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->rgba == second->rgba);

  // Another colour or text is another picture, never the one kept for the first.
  label->SetColor({0.2f, 0.9f, 0.2f, 1});
  auto green = DrawStar();
  label->SetText("祈福 7/10");
  auto next = DrawStar();
  EXPECT_EQ(Files().size(), kept + 2);
  ASSERT_TRUE(green && next);
  EXPECT_FALSE(green->rgba == first->rgba);
  EXPECT_FALSE(next->rgba == green->rgba);
}

TEST_F(RasterCacheTest, PicturesReadAheadAreTakenFromMemoryAndNothingIsKeptWithoutAFolder) {
  Box("Star", {540, 960}, {300, 300})->AddComponent<Image>()->SetSprite(Resources::LoadSprite("star"));
  DrawStar();
  sdl::RasterCache::Get().Prefetch();
  sdl::RasterCache::Get().Flush();
  EXPECT_EQ(sdl::RasterCache::Get().stats().prefetched, 1);
  fs::remove(Files().at(0)); // read ahead already: the file is no longer needed this run
  int hits = sdl::RasterCache::Get().stats().hits;
  DrawStar();
  EXPECT_EQ(sdl::RasterCache::Get().stats().hits, hits + 1);

  sdl::RasterCache::Get().SetDirectory({});
  for (auto& f : Files()) fs::remove(f);
  DrawStar();
  EXPECT_TRUE(Files().empty());
}

} // namespace

// The faces fontconfig found are kept in the folder too and used again, without asking fontconfig, while its
// configuration is as it was and the files are there.
TEST_F(RasterCacheTest, TheFacesFoundAreKeptUntilTheFontConfigurationOrTheFilesChange) {
  auto& fonts = sdl::Fonts::Get();
  fonts.Reset();
  ASSERT_TRUE(fonts.Ready());
  const std::string found = fonts.regular().file;
  const fs::path kept = fs::path(dir) / "faces.txt";
  std::ifstream in(kept);
  std::string stamp, regularLine, boldLine;
  ASSERT_TRUE(std::getline(in, stamp) && std::getline(in, regularLine) && std::getline(in, boldLine)) << kept;
  EXPECT_NE(regularLine.find(found), std::string::npos) << regularLine;
  in.close();

  // A stand-in face that exists: a start that reads it was not searched for.
  const std::string standIn = dir + "/stand-in.ttf";
  fs::copy_file(found, standIn);
  struct Case {
    const char* name;
    std::string stamp, file;
    bool used;
  };
  const Case cases[] = {
      {"as it was", stamp, standIn, true},
      {"the configuration changed", stamp + "x", standIn, false},
      {"the file is gone", stamp, dir + "/gone.ttf", false},
  };
  for (const Case& c : cases) {
    std::ofstream(kept, std::ios::trunc) << c.stamp << "\n0 0 " << c.file << "\n0 1 " << c.file << "\n";
    fonts.Reset();
    ASSERT_TRUE(fonts.Ready()) << c.name;
    EXPECT_EQ(fonts.regular().file == standIn, c.used) << c.name << ": " << fonts.regular().file;
  }
  fonts.Reset();
}
