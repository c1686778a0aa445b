// Counter lines put together from single characters have the pixels the font engine gives the whole line, in
// every style the game draws counters in; other texts are left to the font engine.
#include "SceneFixture.h"

#include "engine/sdl/Fonts.h"
#include "engine/sdl/GlyphRuns.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace scene;
using namespace engine;

TEST_F(SceneTest, CounterLinesPutTogetherFromCharactersMatchTheWholeLine) {
  sdl::Fonts& fonts = sdl::Fonts::Get();
  ASSERT_TRUE(fonts.Ready());
  struct Style {
    int px;
    bool bold;
    int outline;
    SDL_Color color;
  };
  const Style styles[] = {
      {20, false, 0, {255, 255, 255, 255}}, {36, true, 0, {255, 255, 255, 255}}, {48, false, 3, {90, 10, 0, 255}},
      {64, true, 2, {255, 230, 120, 255}},  {95, true, 0, {255, 255, 255, 160}}, {27, false, 0, {255, 255, 255, 255}},
  };
  const char* lines[] = {"6/10", "00:29", "+15", "7", "100%", "1,234.5", "-3", "11", "88888"};
  int composed = 0;
  for (const Style& st : styles) {
    TTF_Font* font = fonts.Open(st.bold, st.px);
    ASSERT_TRUE(font);
    TTF_SetFontOutline(font, st.outline);
    sdl::GlyphRuns runs;
    for (const char* line : lines) {
      SDL_Surface* ours = runs.Render(font, st.px * 2 + st.bold, st.outline, st.color, line);
      SDL_Surface* whole = TTF_RenderUTF8_Blended(font, line, st.color);
      if (ours) {
        ++composed;
        EXPECT_TRUE(SameSurface(ours, whole)) << line << " at " << st.px << " px, outline " << st.outline;
      }
      SDL_FreeSurface(ours);
      SDL_FreeSurface(whole);
    }
    TTF_SetFontOutline(font, 0);
  }
  // Every one of these styles is put together, none left to the font engine.
  EXPECT_EQ(composed, static_cast<int>(std::size(styles) * std::size(lines)));
}

TEST(GlyphRunsTest, OnlyCounterCharactersArePutTogether) {
  for (const char* yes : {"0", "6/10", "00:29", "+15", "99%", "1,5.0", "-2"}) EXPECT_TRUE(sdl::GlyphRuns::IsCounter(yes)) << yes;
  for (const char* no : {"", "Lv.7", "6 / 10", "福7", "x2", "+15\n"}) EXPECT_FALSE(sdl::GlyphRuns::IsCounter(no)) << no;
}

TEST_F(SceneTest, AStylesVerdictIsKeptForLaterRunsAndTakenFromTheFile) {
  char tmpl[] = "/tmp/glyph-runs-test-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string file = std::string(tmpl) + "/verdicts.txt";
  TTF_Font* font = sdl::Fonts::Get().Open(false, 30);
  ASSERT_TRUE(font);
  const SDL_Color white{255, 255, 255, 255};
  {
    sdl::GlyphRuns first;
    first.SetVerdictFile(file);
    SDL_Surface* s = first.Render(font, 60, 0, white, "6/10");
    EXPECT_TRUE(s) << "checked and put together";
    SDL_FreeSurface(s);
  }
  std::ifstream in(file);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "60 0 ffffffff 1");
  // A later run takes the verdict from the file without checking: one that says "differs" is believed.
  std::ofstream(file, std::ios::trunc) << "60 0 ffffffff -1\n";
  sdl::GlyphRuns later;
  later.SetVerdictFile(file);
  EXPECT_EQ(later.Render(font, 60, 0, white, "6/10"), nullptr) << "left to the font engine";
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
}
