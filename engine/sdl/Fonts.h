#pragma once
// Fonts for the UI text: a CJK font found by fontconfig (or the setting "font"), opened per pixel size, and
// the layout of a text into lines and one picture.
#include "engine/Math.h"

#include <map>
#include <string>
#include <vector>

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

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
  std::string Key() const;
};

class Fonts {
public:
  static Fonts& Get();
  ~Fonts() { Close(); }
  // Finds the faces (once); answers false, with one error line, when there is no usable font at all.
  bool Ready();
  const FontFace& regular() const { return regular_; }
  TTF_Font* Open(bool bold, int pixelSize);
  // The picture of a text (straight alpha, ARGB8888), or none for an empty text or without a font.
  SDL_Surface* Render(const TextStyle& style);
  // The lines a text breaks into at a width (CJK breaks between any two characters, other scripts at spaces).
  std::vector<std::string> Wrap(TTF_Font* font, const std::string& text, int wrapWidth);
  // Whether the regular face has a glyph for a code point.
  bool HasGlyph(uint32_t codepoint);
  void Close();
  // Closes the fonts and forgets the faces found: the next text searches again (a changed "font" setting).
  void Reset();

private:
  bool UseSystemFaces();
  bool searched_ = false, ok_ = false, fromSetting_ = false;
  FontFace regular_, bold_;
  std::map<std::pair<bool, int>, TTF_Font*> open_;
};

// Copies `src` over `dst` at (x, y) with straight-alpha "over" compositing (both ARGB8888).
void BlendOver(SDL_Surface* src, SDL_Surface* dst, int x, int y);

} // namespace engine::sdl
