#pragma once
// Counters ("6/10", "00:29", "+15", a level number) change often and are drawn from a few characters. Their
// lines are put together from pictures of single characters, kept per face, size, outline and colour, instead
// of asking the font engine for every new value (which, with one face sized per call, often lays out and
// rasterises the glyphs again). A line put together this way has exactly the pixels the font engine gives the
// whole line: each style is checked once against it, and a style that differs is left to the font engine.
#include <SDL.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using TTF_Font = struct _TTF_Font; // NOLINT(bugprone-reserved-identifier): SDL_ttf names it so

namespace engine::sdl {

class GlyphRuns {
public:
  ~GlyphRuns() { Clear(); }
  // Whether every character of `line` is one a counter is made of (digits and a little punctuation).
  static bool IsCounter(const std::string& line);
  // The picture of a counter line in `font` (at its current size and outline) and colour, as
  // TTF_RenderUTF8_Blended gives it; none when this style cannot be put together exactly (the caller then asks
  // the font engine). `styleKey` names the face (bold or not) and size.
  SDL_Surface* Render(TTF_Font* font, int styleKey, int outline, SDL_Color color, const std::string& line);
  void Clear();
  // A file that keeps the verdicts of the styles checked, for the faces as they are now, so that a later run
  // does not check them again (the check draws every counter character and a whole line); empty keeps none.
  void SetVerdictFile(std::string file);
  // Styles kept at most; the least recently used goes first.
  static constexpr size_t kMaxStyles = 12;

private:
  struct Glyph {
    std::vector<uint8_t> alpha; // the coverage of the character drawn alone (its colour is the line's)
    int w = 0, h = 0;
    int xstart = 0;                 // where the font engine put its origin in that picture
    int advance = 0;                // in 1/64 of a pixel
  };
  struct Style {
    std::map<char, Glyph> glyphs;
    int checked = 0; // 0 not yet, 1 exact, -1 differs
  };
  using Key = std::tuple<int, int, uint32_t>;
  Style& StyleOf(const Key& k);
  const Glyph* GlyphOf(TTF_Font* font, Style& st, SDL_Color color, char c);
  SDL_Surface* Compose(TTF_Font* font, Style& st, SDL_Color color, const std::string& line);
  int Verdict(const Key& k, TTF_Font* font, Style& st, SDL_Color color);
  std::map<Key, Style> styles_;
  std::list<Key> order_; // most recent first
  std::string verdictFile_;
  bool verdictsRead_ = false;
  std::map<Key, int> verdicts_; // from the file
};

} // namespace engine::sdl
