/*
 * Finds a regular and a bold face, opens them on first use and draws styled texts into ARGB
 * surfaces. Ready picks the faces once, from the setting, the kept list or a fontconfig search,
 * and the methods that need a face go through it. Render opens the face at the asked size, has
 * Wrap break the text, and lays each line's outline and fill onto one surface with BlendOver. The
 * open faces are shared state: size and outline set on them last until changed, so a face must be
 * used before the next Open resizes it.
 */
#include "engine/sdl/Fonts.h"

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/sdl/RasterCache.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine::sdl {

namespace {

constexpr uint32_t kProbe = 0x798F; // 福: a face without it cannot show the game's texts

// Fontconfig answers with its nearest face even when nothing fits the pattern, so the result is
// tested here: with needCjk its character set must hold kProbe. `out` is written only on success.
bool Match(const char* pattern, bool bold, FontFace& out, bool needCjk) {
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!pat) return false;
  if (bold) FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!m) return false;
  FcChar8* file = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR;
  FcCharSet* cs = nullptr;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
  FcPatternGetInteger(m, FC_INDEX, 0, &index);
  FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
  if (ok && needCjk) ok = FcPatternGetCharSet(m, FC_CHARSET, 0, &cs) == FcResultMatch && FcCharSetHasChar(cs, kProbe);
  if (ok) {
    // `file` points into the pattern m, so it is copied before m is destroyed.
    out.file = reinterpret_cast<const char*>(file);
    out.index = index;
    // A bold request may be met by a lighter face; anything under demibold is marked to be
    // emboldened when opened.
    out.syntheticBold = bold && weight < FC_WEIGHT_DEMIBOLD;
  }
  FcPatternDestroy(m);
  return ok;
}

// Starting fontconfig reads its whole configuration, several ms of every start; the faces it found are kept
// beside the picture cache and used again while its configuration, its caches and the font folders of the
// user are as they were (installing a font changes one of them) and the files are there.
std::string FontconfigStamp() {
  std::string stamp;
  auto env = [](const char* name, const std::string& otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : otherwise;
  };
  const std::string home = env("HOME", "");
  for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) stamp += env(name, "") + "|";
  const std::string places[] = {"/etc/fonts", "/etc/fonts/conf.d", "/etc/fonts/fonts.conf", "/etc/fonts/local.conf",
                                "/var/cache/fontconfig", env("XDG_CACHE_HOME", home + "/.cache") + "/fontconfig",
                                env("XDG_CONFIG_HOME", home + "/.config") + "/fontconfig",
                                env("XDG_DATA_HOME", home + "/.local/share") + "/fonts", home + "/.fonts",
                                "/usr/local/share/fonts"};
  for (const std::string& place : places) {
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(place, ec);
    // A missing place is written as "-", so creating it later changes the stamp as well.
    stamp += place + "@" + (ec ? "-" : std::to_string(when.time_since_epoch().count())) + "|";
  }
  return stamp;
}

// Empty when the picture cache has no directory, which turns off both reading and keeping the
// faces.
std::string KeptFacesFile() {
  const std::string& dir = RasterCache::Get().directory();
  return dir.empty() ? std::string() : dir + "/faces.txt";
}

// One line is "index synthetic path". The path comes last and takes the rest of the line, so it
// may hold blanks: "0 1 /fonts/My Font.ttc" gives index 0, synthetic bold and the whole path.
bool ReadFace(std::istream& in, FontFace& face) {
  std::string line;
  if (!std::getline(in, line)) return false;
  std::istringstream fields(line);
  int synthetic = 0;
  if (!(fields >> face.index >> synthetic) || !std::getline(fields >> std::ws, face.file)) return false;
  face.syntheticBold = synthetic != 0;
  std::error_code ec;
  return std::filesystem::is_regular_file(face.file, ec);
}

bool KeptFaces(FontFace& regular, FontFace& bold) {
  const std::string file = KeptFacesFile();
  if (file.empty()) return false;
  std::ifstream in(file);
  std::string stamp;
  // Reads in the order KeepFaces writes: stamp, regular, bold. `regular` may already be
  // overwritten when the bold line fails, so neither face counts after a false.
  return std::getline(in, stamp) && stamp == FontconfigStamp() && ReadFace(in, regular) && ReadFace(in, bold);
}

void KeepFaces(const FontFace& regular, const FontFace& bold) {
  const std::string file = KeptFacesFile();
  // A line break in a path would split its record, so such faces are not kept.
  if (file.empty() || regular.file.find('\n') != std::string::npos || bold.file.find('\n') != std::string::npos) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  const std::string part = file + ".part";
  {
    // Written beside the kept file and renamed over it, so that a run reading the old list does
    // not meet a truncated one. The block closes the stream before the rename.
    std::ofstream out(part, std::ios::trunc);
    out << FontconfigStamp() << '\n';
    for (const FontFace* f : {&regular, &bold}) out << f->index << ' ' << (f->syntheticBold ? 1 : 0) << ' ' << f->file << '\n';
    if (!out) return;
  }
  std::filesystem::rename(part, file, ec);
}

bool FindSystemFace(bool bold, FontFace& out) {
  // In order of preference; the first pattern whose match has the probe character wins.
  for (const char* pattern : {"Noto Sans CJK SC:lang=zh-cn", "WenQuanYi Micro Hei:lang=zh-cn", "sans-serif:lang=zh-cn"})
    if (Match(pattern, bold, out, true)) return true;
  return false;
}

// Decodes the UTF-8 character at i, which must be inside s, and moves i past it. The lead byte
// gives the length: E7 A6 8F is three bytes, 7, 0x26 and 0x0F, joined to 0x798F. In a text cut
// short i may end beyond s.size(), so callers loop on i < size.
uint32_t NextCodepoint(const std::string& s, size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n && i + k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

// Everything from this code point up counts, full-width forms included, so a line may break around
// each such character.
bool IsCjk(uint32_t cp) { return cp >= 0x2E80; }
// Characters that never start a line: they stay with the character before them.
bool NoBreakBefore(uint32_t cp) {
  switch (cp) {
  case ',': case '.': case '!': case '?': case ';': case ':': case ')': case ']': case '}':
  case 0xFF0C: case 0x3002: case 0xFF01: case 0xFF1F: case 0x3001: case 0xFF1B: case 0xFF1A:
  case 0x201D: case 0x2019: case 0xFF09: case 0x300B: case 0x300D: case 0x300F: case 0x3011: case 0x2026:
    return true;
  default:
    return false;
  }
}

// An empty text, or one that cannot be measured, has width 0 and so counts as fitting.
int Width(TTF_Font* f, const std::string& s) {
  int w = 0, h = 0;
  if (s.empty() || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
  return w;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

SDL_Color ToSdl(Color c) {
  auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

} // namespace

Fonts& Fonts::Get() {
  static Fonts f;
  return f;
}

bool Fonts::UseSystemFaces() {
  fromSetting_ = false;
  FcInit();
  if (FindSystemFace(false, regular_)) {
    // Without a bold Chinese face the regular file serves for both styles, emboldened.
    if (!FindSystemFace(true, bold_)) bold_ = {regular_.file, regular_.index, true};
    KeepFaces(regular_, bold_);
    return true;
  }
  // The last resort, without the probe. It is not passed to KeepFaces, so the next start searches
  // again.
  if (Match("sans-serif", false, regular_, false)) {
    Debug::LogError("no Chinese font found (install fonts-noto-cjk or fonts-wqy-microhei); using {}", regular_.file);
    bold_ = {regular_.file, regular_.index, true};
    return true;
  }
  Debug::LogError("no font found: texts are not drawn");
  return false;
}

bool Fonts::Ready() {
  if (searched_) return ok_;
  // Set before anything can fail, so a failed search is remembered and its error is logged once;
  // Reset allows another try.
  searched_ = true;
  if (!TTF_WasInit() && TTF_Init() != 0) {
    Debug::LogError("font engine failed to start: {}", TTF_GetError());
    return false;
  }
  if (auto file = Settings::Get("font"); file && !file->empty()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(*file, ec)) {
      regular_ = {*file, Settings::GetInt("fontIndex", 0), false};
      bold_ = {*file, regular_.index, true};
      fromSetting_ = ok_ = true;
      return ok_;
    }
    Debug::LogError("font file {} not found; using the system font", *file);
  }
  if (KeptFaces(regular_, bold_)) {
    ok_ = true;
    return ok_;
  }
  ok_ = UseSystemFaces();
  return ok_;
}

TTF_Font* Fonts::Open(bool bold, int px) {
  if (!Ready()) return nullptr;
  px = std::clamp(px, 1, 1000);
  Open_& slot = bold ? bold_font_ : regular_font_;
  // Once the bold face has failed to open, bold texts go straight to the regular slot without
  // trying the file again.
  if (bold && boldFallsBack_) return Open(false, px);
  if (!slot.font) {
    const FontFace& face = bold ? bold_ : regular_;
    slot.font = TTF_OpenFontIndex(face.file.c_str(), px, face.index);
    slot.size = px;
    if (!slot.font && bold) {
      boldFallsBack_ = true;
      return Open(false, px);
    }
    if (!slot.font && fromSetting_) {
      // The configured file is there but is no font: say so once and draw with the system font.
      Debug::LogError("font file {} (face {}) cannot be opened: {}; using the system font", face.file, face.index,
                      TTF_GetError());
      Close();
      // UseSystemFaces clears fromSetting_, so the Open below cannot enter this branch a second
      // time.
      ok_ = UseSystemFaces();
      return ok_ ? Open(bold, px) : nullptr;
    }
    if (!slot.font) {
      Debug::LogError("font {} (face {}) cannot be opened: {}", face.file, face.index, TTF_GetError());
      ok_ = false;
      return nullptr;
    }
    if (bold && face.syntheticBold) TTF_SetFontStyle(slot.font, TTF_STYLE_BOLD);
    TTF_SetFontHinting(slot.font, TTF_HINTING_LIGHT);
  }
  // One face per file, sized for each use: a new size costs a flush of the face's glyph cache, not a face.
  if (slot.size != px && TTF_SetFontSize(slot.font, px) == 0) slot.size = px;
  return slot.font;
}

uint64_t Fonts::FaceKey() {
  if (!Ready()) return 0;
  if (faceKey_) return faceKey_;
  SDL_version v;
  SDL_TTF_VERSION(&v);
  // Library version, hinting, and each file's size and time go into the key, since a change in any
  // of them may change the pixels drawn.
  std::string id = fmt::format("ttf {}.{}.{} hinting light", v.major, v.minor, v.patch);
  for (const FontFace* f : {&regular_, &bold_}) {
    std::error_code e1, e2;
    const uintmax_t size = std::filesystem::file_size(f->file, e1);
    const auto when = std::filesystem::last_write_time(f->file, e2).time_since_epoch().count();
    id += fmt::format("|{}#{}{} {} {}", f->file, f->index, f->syntheticBold ? "b" : "", e1 ? 0 : size,
                      e2 ? 0 : static_cast<long long>(when));
  }
  faceKey_ = RasterCache::ContentKey(id);
  return faceKey_;
}

bool Fonts::HasGlyph(uint32_t cp) {
  // Any size would do for this question, but it resizes the shared regular face: a caller holding
  // that face must Open it again at its own size.
  TTF_Font* f = Open(false, 20);
  return f && TTF_GlyphIsProvided32(f, cp);
}

std::vector<std::string> Fonts::Wrap(TTF_Font* font, const std::string& text, int wrapWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!para.empty() && para.back() == '\r') para.pop_back();
    // An empty paragraph has width 0 and lands here, so blank lines in the text stay as empty
    // lines.
    if (wrapWidth <= 0 || Width(font, para) <= wrapWidth) {
      lines.push_back(para);
    } else {
      // Tokens: a CJK character, a run of other letters, or a space; closing punctuation joins the token before.
      std::vector<std::string> tokens;
      bool lastCjk = false;
      for (size_t i = 0; i < para.size();) {
        size_t at = i;
        uint32_t cp = NextCodepoint(para, i);
        std::string ch = para.substr(at, i - at);
        bool startNew = tokens.empty() || cp == ' ' || IsCjk(cp) || lastCjk || tokens.back() == " ";
        if (!tokens.empty() && NoBreakBefore(cp)) startNew = false;
        if (startNew) tokens.push_back(ch);
        else tokens.back() += ch;
        // Closing punctuation leaves lastCjk as it was. In "福，cd" the comma joins 福 and c still
        // starts a new token; in "ab，cd" all stays one token.
        lastCjk = IsCjk(cp) && !NoBreakBefore(cp) ? true : (NoBreakBefore(cp) ? lastCjk : false);
      }
      std::string line;
      auto flush = [&] {
        lines.push_back(TrimRight(line));
        line.clear();
      };
      // A single token wider than the line (a long path or address): broken between characters.
      auto breakLong = [&] {
        if (Width(font, line) <= wrapWidth) return;
        std::string piece;
        for (size_t i = 0; i < line.size();) {
          size_t at = i;
          NextCodepoint(line, i);
          std::string ch = line.substr(at, i - at);
          if (!piece.empty() && Width(font, piece + ch) > wrapWidth) {
            lines.push_back(piece);
            piece.clear();
          }
          piece += ch;
        }
        line = piece;
      };
      for (auto& tok : tokens) {
        // A space never opens a line of a wrapped paragraph.
        if (line.empty() && tok == " ") continue;
        if (line.empty() || Width(font, line + tok) <= wrapWidth) {
          line += tok;
          breakLong();
          continue;
        }
        flush();
        if (tok != " ") line = tok;
        breakLong();
      }
      if (!line.empty()) flush();
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

SDL_Surface* Fonts::Render(const TextStyle& st) {
  if (st.text.empty()) return nullptr;
  TTF_Font* font = Open(st.bold, st.pixelSize);
  if (!font) return nullptr;
  // Set at each call, because the cache directory and the faces may have changed since the last
  // text.
  if (const std::string& dir = RasterCache::Get().directory(); !dir.empty())
    runs_.SetVerdictFile(fmt::format("{}/glyph-runs-{:016x}.txt", dir, FaceKey()));
  else
    runs_.SetVerdictFile({});
  auto lines = Wrap(font, st.text, st.wrapWidth);
  // At least one pixel, so a zero or negative spacing cannot move lines upwards.
  int skip = std::max(1, static_cast<int>(std::lround(static_cast<float>(TTF_FontLineSkip(font)) * st.lineSpacing)));
  int height = TTF_FontHeight(font);
  int o = st.outline;
  std::vector<int> widths;
  int maxW = 1;
  for (auto& l : lines) {
    widths.push_back(Width(font, l));
    maxW = std::max(maxW, widths.back());
  }
  // The last line needs its full height, not a skip: 3 lines with skip 24 and height 28 take 76
  // pixels, and an outline of 2 makes the surface 80 high.
  int totalH = skip * static_cast<int>(lines.size() - 1) + height;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, maxW + 2 * o, totalH + 2 * o, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  SDL_FillRect(out, nullptr, 0);
  // Without an outline the picture is white whatever st.fill says, so its colour has to be applied
  // when it is drawn. An outlined text holds both its colours.
  SDL_Color fill = o > 0 ? ToSdl(st.fill) : SDL_Color{255, 255, 255, 255};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    // The free width times 0, 1 or 2, halved: 30 spare pixels put the line at 0, 15 or 30.
    int x = (maxW - widths[i]) * st.align / 2;
    int y = static_cast<int>(i) * skip;
    if (o > 0) {
      // The outlined glyphs reach o pixels further on each side, so they go at x, y and the fill
      // at x + o, y + o, drawn second to lie on top. The outline must return to 0, or the fill and
      // later measurements would use it.
      TTF_SetFontOutline(font, o);
      if (SDL_Surface* s = RenderLine(font, st, o, ToSdl(st.outlineColor), lines[i])) {
        BlendOver(s, out, x, y);
        SDL_FreeSurface(s);
      }
      TTF_SetFontOutline(font, 0);
    }
    if (SDL_Surface* s = RenderLine(font, st, 0, fill, lines[i])) {
      BlendOver(s, out, x + o, y + o);
      SDL_FreeSurface(s);
    }
  }
  return out;
}

SDL_Surface* Fonts::RenderLine(TTF_Font* font, const TextStyle& st, int outline, SDL_Color color, const std::string& line) {
  if (GlyphRuns::IsCounter(line))
    if (SDL_Surface* s = runs_.Render(font, st.pixelSize * 2 + (st.bold ? 1 : 0), outline, color, line)) return s;
  return TTF_RenderUTF8_Blended(font, line.c_str(), color);
}

// Empties the slots as well as closing them, so a second Close does nothing more and the next Open
// loads the faces afresh. The faces found stay known; Reset forgets those too.
void Fonts::Close() {
  runs_.Clear();
  for (Open_* slot : {&regular_font_, &bold_font_}) {
    if (slot->font) TTF_CloseFont(slot->font);
    *slot = {};
  }
  boldFallsBack_ = false;
}

void Fonts::Reset() {
  Close();
  searched_ = ok_ = fromSetting_ = false;
  regular_ = bold_ = {};
  faceKey_ = 0;
}

// Pixels that fall outside dst are skipped, so x0 and y0 may be negative.
void BlendOver(SDL_Surface* src, SDL_Surface* dst, int x0, int y0) {
  if (SDL_MUSTLOCK(src)) SDL_LockSurface(src);
  for (int y = 0; y < src->h; ++y) {
    int dy = y0 + y;
    if (dy < 0 || dy >= dst->h) continue;
    auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) + y * src->pitch);
    auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + dy * dst->pitch);
    for (int x = 0; x < src->w; ++x) {
      int dx = x0 + x;
      if (dx < 0 || dx >= dst->w) continue;
      uint32_t sp = s[x], dp = d[dx];
      uint32_t sa = sp >> 24;
      if (sa == 0) continue;
      uint32_t da = dp >> 24;
      // An opaque source or an empty target gives the source pixel itself. Past this point both
      // alphas are above 0, so the division by oa is sound.
      if (sa == 255 || da == 0) {
        d[dx] = sp;
        continue;
      }
      // Straight alpha: out = (src*sa + dst*da*(1-sa)) / outA
      float fa = static_cast<float>(sa) / 255.0f, fd = static_cast<float>(da) / 255.0f * (1 - fa), oa = fa + fd;
      // White at alpha 128 over opaque black: fa is 0.502, oa is 1, and each channel comes to 128.
      auto ch = [&](int shift) {
        float v = (static_cast<float>((sp >> shift) & 0xFF) * fa + static_cast<float>((dp >> shift) & 0xFF) * fd) / oa;
        return static_cast<uint32_t>(std::lround(v)) & 0xFF;
      };
      d[dx] = (static_cast<uint32_t>(std::lround(oa * 255)) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
  }
  if (SDL_MUSTLOCK(src)) SDL_UnlockSurface(src);
}

} // namespace engine::sdl
