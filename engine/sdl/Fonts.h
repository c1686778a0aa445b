#pragma once
// Fonts for the UI text: a CJK font found by fontconfig (or the setting "font"), one open face for the regular
// and one for the bold style, sized for each use, and the layout of a text into lines and one picture.
#include "engine/Math.h"
#include "engine/sdl/GlyphRuns.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using TTF_Font = struct _TTF_Font; // NOLINT(bugprone-reserved-identifier): SDL_ttf names it so

namespace engine::sdl {

struct FontFace {
  std::string file;
  int index = 0;
  bool syntheticBold = false; // no bold face: the regular one drawn bold
};

// What a text picture depends on: one entry of the text cache.
struct TextStyle {
  std::string text;
  int pixelSize = 20;
  bool bold = false;
  int wrapWidth = 0;   // pixels; 0: no wrapping
  int align = 0;       // 0 left, 1 centre, 2 right (of each line)
  float lineSpacing = 1;
  int outline = 0;     // pixels
  Color fill = Color::white();
  Color outlineColor = Color::black();
  bool operator==(const TextStyle&) const = default;
};

class Fonts {
public:
  static Fonts& Get();
  ~Fonts() { Close(); }
  // Finds the faces (once); answers false, with one error line, when there is no usable font at all.
  bool Ready();
  const FontFace& regular() const { return regular_; }
  // The face of a style at a pixel size (valid until the next Open).
  TTF_Font* Open(bool bold, int px);
  // The picture of a text (straight alpha, ARGB8888), or none for an empty text or without a font.
  SDL_Surface* Render(const TextStyle& style);
  // The lines a text breaks into at a width (CJK breaks between any two characters, other scripts at spaces).
  std::vector<std::string> Wrap(TTF_Font* font, const std::string& text, int wrapWidth);
  // The identity of the faces a text is drawn with now (their files, as they are on disk), for keeping text
  // pictures between runs; 0 without a font.
  uint64_t FaceKey();
  // Whether the regular face has a glyph for a code point.
  bool HasGlyph(uint32_t cp);
  void Close();
  // Closes the fonts and forgets the faces found: the next text searches again (a changed "font" setting).
  void Reset();

private:
  bool UseSystemFaces();
  // One line in a colour at the face's current size and outline.
  SDL_Surface* RenderLine(TTF_Font* font, const TextStyle& st, int outline, SDL_Color color, const std::string& line);
  GlyphRuns runs_;
  bool searched_ = false, ok_ = false, fromSetting_ = false;
  FontFace regular_, bold_;
  uint64_t faceKey_ = 0; // FaceKey's answer for the faces found, worked out once
  struct Open_ {
    TTF_Font* font = nullptr;
    int size = 0;
  };
  Open_ regular_font_, bold_font_;
  bool boldFallsBack_ = false; // no bold face opens: the regular one draws bold texts
public:
  // Faces open now (at most two), for measuring.
  int openFaces() const { return (regular_font_.font ? 1 : 0) + (bold_font_.font ? 1 : 0); }
};

// Copies `src` over `dst` at (x, y) with straight-alpha "over" compositing (both ARGB8888).
void BlendOver(SDL_Surface* src, SDL_Surface* dst, int x, int y);

} // namespace engine::sdl
