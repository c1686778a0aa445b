#pragma once
// Textures rasterised once and kept while they are used: sprites at a size, texts, rounded rectangles,
// run-time pictures. The least recently used go when the cache outgrows its budget.
#include "engine/Resources.h"
#include "engine/Widgets.h"
#include "engine/sdl/Fonts.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace engine::sdl {

struct CachedTexture {
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
  uint64_t id = 0;     // new for every texture made or pixels uploaded
  bool opaque = false; // every pixel has full alpha
};

class TextureCache {
public:
  explicit TextureCache(SDL_Renderer* r);
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // An SVG rasterised at w x h pixels, a PNG at its own size; none when the file does not decode (one error
  // line naming it, and no second try).
  const CachedTexture* SpriteTexture(const Sprite& s, int w, int h, bool grey);
  const CachedTexture* TextTexture(const TextStyle& st);
  const CachedTexture* RoundedRect(int w, int h, int radius);
  const CachedTexture* White();
  const CachedTexture* RawTexture(const std::shared_ptr<Texture>& src);

  // Call once per drawn frame: ages the entries and keeps the cache within its budget.
  void EndFrame();
  void Clear();
  size_t bytes() const { return bytes_; }
  int rasterCount() const { return rasters_; } // rasterisations so far
  void SetBudget(size_t bytes) { budget_ = bytes; }
  size_t budget() const { return budget_; }
  // Enough for the pictures of the main screen and a panel over it; older pictures are made again.
  static constexpr size_t kDefaultBudget = 24u << 20;
  // Above this, pictures not drawn for kRestingFrames frames are dropped.
  static constexpr size_t kRestingBytes = 6u << 20;
  static constexpr uint64_t kRestingFrames = 300;

  // What a cached picture depends on: its kind and the values that make it, compared and hashed as they are.
  struct Key {
    enum Kind : uint8_t { Svg, Png, Failed, Text, Rounded, White } kind = White;
    std::string name; // file or text
    int a = 0, b = 0, c = 0, d = 0;
    TextStyle text; // texts only (its text is `name`)
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };

private:
  struct Entry {
    CachedTexture t;
    uint64_t lastFrame = 0;
    size_t bytes = 0;
  };
  const CachedTexture* Find(const Key& key);
  const CachedTexture* Store(const Key& key, SDL_Surface* s, bool linear); // takes the surface
  SDL_Texture* MakeTexture(SDL_Surface* s);
  struct Source {
    std::string bytes;
    uint64_t key = 0; // of the content, for the picture cache on disk
  };
  const Source* FileBytes(const std::string& file);

  SDL_Renderer* r_;
  bool software_ = false;
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::map<std::string, Source> files_; // SVG sources read once
  struct Raw {
    std::weak_ptr<Texture> source;
    uint64_t version = 0;
    CachedTexture t;
  };
  std::map<const Texture*, Raw> raws_;
  uint64_t frame_ = 1;
  size_t bytes_ = 0, budget_ = kDefaultBudget;
  int rasters_ = 0;
  uint64_t serial_ = 0;
};

// Shades of grey with the same alpha (the grey material), in place; the surface is ARGB8888.
void MakeGrey(SDL_Surface* s);

} // namespace engine::sdl
