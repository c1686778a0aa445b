#pragma once
// Resources by path without extension under the assets folder ("Configs/Json/LevelConfig").
// A missing resource answers none and writes one error line naming the path.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// A picture file (SVG or PNG) with its natural size; rasterised by the renderer at the size drawn.
struct Sprite {
  std::string name; // the resource path it was loaded by
  std::string file; // absolute file path
  int width = 0, height = 0;
  bool svg = false;
};

// A sound file (WAV or OGG).
struct AudioClip {
  std::string name;
  std::string file;
  float length = 0; // seconds, when known
};

struct PrefabData;
// A parsed prefab or scene template, instantiated with Prefab::Instantiate (engine/Prefab.h).
struct Prefab {
  std::string name;
  std::shared_ptr<const PrefabData> data;
};

class Resources {
public:
  static void SetRoot(std::string assetsDir);
  static const std::string& root();
  // The installed assets (<exe>/../share/blessing/assets), else the assets folder next to the running
  // executable or one of its parents (build trees).
  static std::string DefaultRoot(const char* argv0);

  static std::optional<std::string> LoadText(std::string_view path);      // .json or .txt
  static std::shared_ptr<Sprite> LoadSprite(std::string_view path);        // .svg or .png
  static std::shared_ptr<AudioClip> LoadAudio(std::string_view path);      // .wav or .ogg
  static std::shared_ptr<Prefab> LoadPrefab(std::string_view path);        // .json
  // The file that a path names with one of the extensions, or empty.
  static std::string Locate(std::string_view path, std::initializer_list<const char*> extensions);
  static void ClearCache();
};

} // namespace engine
