/*
 * Builds counter lines from cached coverage of single characters, and returns null where the
 * result cannot match SDL_ttf pixel for pixel. Render finds the style, has Verdict compare one
 * composed probe line with SDL_ttf's own, and only then composes the requested line. Compose takes
 * its characters from GlyphOf, which draws each on first use. Styles are dropped by least recent
 * use, while their verdicts can outlive them in a file.
 */
#include "engine/sdl/GlyphRuns.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace engine::sdl {

namespace {

constexpr std::string_view kCounterChars = "0123456789/:+-.,%";
// Put together and drawn whole once per style: every counter character, next to each other and repeated.
constexpr const char* kProbe = "+0123456789/:%-.,00112233445566778899";

} // namespace

// An empty line is no counter. "6/10" passes, while "6 / 10" fails because the space is not in the
// set.
bool GlyphRuns::IsCounter(const std::string& line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return kCounterChars.find(c) != std::string_view::npos; });
}

void GlyphRuns::Clear() {
  styles_.clear();
  order_.clear();
}

GlyphRuns::Style& GlyphRuns::StyleOf(const Key& k) {
  auto it = styles_.find(k);
  if (it != styles_.end()) {
    order_.remove(k);
    order_.push_front(k);
    return it->second;
  }
  // Room is made before the insertion, so a thirteenth style pushes out the least recently used
  // one and the map never holds more than kMaxStyles.
  while (styles_.size() >= kMaxStyles && !order_.empty()) {
    styles_.erase(order_.back());
    order_.pop_back();
  }
  order_.push_front(k);
  return styles_[k];
}

const GlyphRuns::Glyph* GlyphRuns::GlyphOf(TTF_Font* font, Style& st, SDL_Color color, char c) {
  // A character that could not be drawn is kept with empty alpha, so it answers null again without
  // another try.
  if (auto it = st.glyphs.find(c); it != st.glyphs.end()) return it->second.alpha.empty() ? nullptr : &it->second;
  Glyph g;
  const char text[2] = {c, 0};
  int minx = 0, advance = 0, one = 0, many = 0, h = 0;
  SDL_Surface* picture = TTF_RenderUTF8_Blended(font, text, color);
  // 65 characters span 64 more advances than one does: at 10.25 pixels each, the line grows by 656
  // pixels, which is also 10.25 counted in 1/64 pixels.
  const std::string run(65, c);
  if (picture && picture->format->format == SDL_PIXELFORMAT_ARGB8888 &&
      TTF_GlyphMetrics32(font, static_cast<Uint32>(c), &minx, nullptr, nullptr, nullptr, &advance) == 0 &&
      TTF_SizeUTF8(font, text, &one, &h) == 0 && TTF_SizeUTF8(font, run.c_str(), &many, &h) == 0) {
    // A glyph that reaches left of its origin has a negative minx; with -2 the origin lies 2
    // pixels into the picture.
    g.xstart = std::max(0, -minx);
    // The advance to 1/64 of a pixel, as the font engine sums it along a line: 64 more of the same character
    // make the line that much wider.
    g.advance = many - one;
    g.w = picture->w;
    g.h = picture->h;
    g.alpha.resize(static_cast<size_t>(g.w) * static_cast<size_t>(g.h));
    for (int y = 0; y < g.h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(picture->pixels) + y * picture->pitch);
      for (int x = 0; x < g.w; ++x) g.alpha[static_cast<size_t>(y) * static_cast<size_t>(g.w) + static_cast<size_t>(x)] = static_cast<uint8_t>(row[x] >> 24);
    }
  }
  SDL_FreeSurface(picture);
  auto [it, ok] = st.glyphs.emplace(c, std::move(g));
  return it->second.alpha.empty() ? nullptr : &it->second;
}

// The font engine starts a line with the text's colour everywhere and adds each glyph's coverage to the alpha
// (a bitwise or where glyphs overlap); the same is done here with the pictures of single characters.
SDL_Surface* GlyphRuns::Compose(TTF_Font* font, Style& st, SDL_Color color, const std::string& line) {
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0 || w <= 0 || h <= 0) return nullptr;
  struct Place {
    const Glyph* g;
    int pen;
  };
  std::vector<Place> places;
  // The pen counts 1/64 pixels so that fractions add up along the line: without kerning, an
  // advance of 656 puts the first three characters at 0, 10 and 20, but the fifth at 41.
  int pen = 0, minLeft = 0;
  const bool kerning = TTF_GetFontKerning(font) != 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const Glyph* g = GlyphOf(font, st, color, line[i]);
    if (!g) return nullptr;
    if (i > 0 && kerning)
      pen += 64 * TTF_GetFontKerningSizeGlyphs32(font, static_cast<Uint32>(line[i - 1]), static_cast<Uint32>(line[i]));
    const int at = pen >> 6;
    // The leftmost picture edge decides how far the whole line shifts right, so a glyph that hangs
    // left of the start is not cut off.
    minLeft = std::min(minLeft, at - g->xstart);
    places.push_back({g, at});
    pen += g->advance;
  }
  const int xstart = -minLeft;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  const uint32_t rgb = (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | color.b;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    std::fill_n(row, w, rgb);
  }
  for (const Place& p : places) {
    const Glyph& g = *p.g;
    const int x0 = xstart + p.pen - g.xstart;
    for (int y = 0; y < std::min(h, g.h); ++y) {
      const uint8_t* src = g.alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(g.w);
      auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
      for (int x = 0; x < g.w; ++x) {
        const int dx = x0 + x;
        if (dx >= 0 && dx < w) dst[dx] |= uint32_t{src[x]} << 24;
      }
    }
  }
  return out;
}

void GlyphRuns::SetVerdictFile(std::string file) {
  if (file == verdictFile_) return;
  verdictFile_ = std::move(file);
  verdictsRead_ = false;
  verdicts_.clear();
}

// 1 when lines of this style put together have exactly the font engine's pixels, else -1.
int GlyphRuns::Verdict(const Key& k, TTF_Font* font, Style& st, SDL_Color color) {
  // The file is read once, when the first verdict is needed; a later line for the same style
  // replaces an earlier one.
  if (!verdictFile_.empty() && !verdictsRead_) {
    verdictsRead_ = true;
    std::ifstream in(verdictFile_);
    int style = 0, outline = 0, verdict = 0;
    uint32_t rgba = 0;
    while (in >> style >> outline >> std::hex >> rgba >> std::dec >> verdict)
      if (verdict == 1 || verdict == -1) verdicts_[{style, outline, rgba}] = verdict;
  }
  if (auto it = verdicts_.find(k); it != verdicts_.end()) return it->second;
  // A failed draw or a different size leaves -1, so a style counts as exact only after a full
  // comparison.
  int verdict = -1;
  SDL_Surface* ours = Compose(font, st, color, kProbe);
  SDL_Surface* theirs = TTF_RenderUTF8_Blended(font, kProbe, color);
  if (ours && theirs && ours->w == theirs->w && ours->h == theirs->h &&
      theirs->format->format == SDL_PIXELFORMAT_ARGB8888) {
    verdict = 1;
    for (int y = 0; y < ours->h && verdict == 1; ++y)
      if (std::memcmp(static_cast<const uint8_t*>(ours->pixels) + y * ours->pitch,
                      static_cast<const uint8_t*>(theirs->pixels) + y * theirs->pitch, static_cast<size_t>(ours->w) * 4) != 0)
        verdict = -1;
  }
  // When either picture could not be made, the result stays out of the file, so a passing failure
  // does not bind later runs.
  const bool drawn = ours && theirs;
  SDL_FreeSurface(ours);
  SDL_FreeSurface(theirs);
  if (!verdictFile_.empty() && drawn) {
    verdicts_[k] = verdict;
    std::ofstream(verdictFile_, std::ios::app) << std::get<0>(k) << ' ' << std::get<1>(k) << ' ' << std::hex
                                                 << std::get<2>(k) << std::dec << ' ' << verdict << '\n';
  }
  return verdict;
}

SDL_Surface* GlyphRuns::Render(TTF_Font* font, int styleKey, int outline, SDL_Color color, const std::string& line) {
  const uint32_t rgba = (uint32_t{color.r} << 24) | (uint32_t{color.g} << 16) | (uint32_t{color.b} << 8) | color.a;
  const Key key{styleKey, outline, rgba};
  Style& st = StyleOf(key);
  // A style that was evicted and comes back starts at 0 and asks Verdict again, which can answer
  // from verdicts_ without drawing.
  if (st.checked == 0) st.checked = Verdict(key, font, st, color);
  return st.checked == 1 ? Compose(font, st, color, line) : nullptr;
}

} // namespace engine::sdl
