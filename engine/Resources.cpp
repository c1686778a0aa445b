/*
 * Maps extensionless resource paths to files under one assets root and hands out sprites, audio
 * clips and prefabs from them. A typed loader checks its map first, then asks Locate for the file,
 * reads just the size or length it needs (or parses the prefab), and stores the result, failures
 * included. Text is read afresh on each call. The maps and the root are plain globals without a
 * lock, so calls must not overlap across threads.
 */
#include "engine/Resources.h"

#include "engine/Log.h"
#include "engine/Prefab.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;

namespace {
std::string g_root = "assets";
// A null value marks a path that has already failed. std::less<> lets find take a string_view
// without building a string.
std::map<std::string, std::shared_ptr<Sprite>, std::less<>> g_sprites;
std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> g_audio;
std::map<std::string, std::shared_ptr<Prefab>, std::less<>> g_prefabs;

std::optional<std::string> ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// an int.
uint32_t BigEndian32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// The natural size of a PNG from its header.
bool PngSize(const std::string& file, int& w, int& h) {
  // The 8-byte signature, chunk length and chunk type fill bytes 0 to 15, so width sits at 16 and
  // height at 20. A file shorter than 24 bytes fails.
  std::ifstream in(file, std::ios::binary);
  unsigned char head[24];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  if (head[0] != 0x89 || head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return false;
  w = static_cast<int>(BigEndian32(head + 16));
  h = static_cast<int>(BigEndian32(head + 20));
  return true;
}

// The leading space keeps "width" from matching inside "stroke-width". Parsing stops at a unit, so
// "24px" gives 24; a missing attribute gives 0.
float AttrNumber(const std::string& tag, const char* attr) {
  std::string key = std::string(" ") + attr + "=\"";
  size_t p = tag.find(key);
  if (p == std::string::npos) return 0;
  return std::strtof(tag.c_str() + p + key.size(), nullptr);
}

// The natural size of an SVG from the width and height of its root element, else its viewBox.
bool SvgSize(const std::string& file, int& w, int& h) {
  auto text = ReadFile(file);
  if (!text) return false;
  size_t p = text->find("<svg");
  if (p == std::string::npos) return false;
  size_t e = text->find('>', p);
  std::string tag = text->substr(p, e == std::string::npos ? std::string::npos : e - p);
  // AttrNumber looks for a space before the name, so attributes on their own lines need this.
  for (char& c : tag)
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
  float fw = AttrNumber(tag, "width"), fh = AttrNumber(tag, "height");
  // One missing dimension replaces both: viewBox "0 0 64 32" gives 64 by 32.
  if (fw <= 0 || fh <= 0) {
    size_t v = tag.find(" viewBox=\"");
    if (v != std::string::npos) {
      float x, y;
      std::istringstream vs(tag.substr(v + 10));
      vs >> x >> y >> fw >> fh;
    }
  }
  w = static_cast<int>(std::lround(fw));
  h = static_cast<int>(std::lround(fh));
  return w > 0 && h > 0;
}

// Data bytes after the 44-byte header divided by the byte rate at offset 28: 352844 bytes at
// 176400 per second give 2 seconds. A zero rate gives 0.
float WavLength(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char head[44];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return 0;
  auto le32 = [](const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); };
  uint32_t byteRate = le32(head + 28);
  in.seekg(0, std::ios::end);
  auto size = static_cast<double>(in.tellg()) - 44;
  return byteRate ? static_cast<float>(size / byteRate) : 0;
}
} // namespace

void Resources::SetRoot(std::string dir) {
  g_root = std::move(dir);
  // Cache keys don't include the root, so old entries would answer for the new folder.
  ClearCache();
}
const std::string& Resources::root() { return g_root; }

std::string Resources::DefaultRoot(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec && argv0) exe = fs::absolute(argv0, ec);
  if (fs::path installed = exe.parent_path().parent_path() / "share" / "blessing" / "assets";
      fs::is_directory(installed, ec))
    return installed.string();
  for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::is_directory(dir / "assets", ec)) return (dir / "assets").string();
    // The parent of the root directory is itself, so the loop would not end without this.
    if (dir == dir.root_path()) break;
  }
  return "assets";
}

std::string Resources::Locate(std::string_view path, std::initializer_list<const char*> extensions) {
  std::error_code ec;
  // Order is priority: the first extension with a regular file wins.
  for (const char* ext : extensions) {
    std::string f = g_root + "/" + std::string(path) + ext;
    if (fs::is_regular_file(f, ec)) return f;
  }
  return {};
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  // The empty extension lets a path carry its own.
  std::string f = Locate(path, {".json", ".txt", ""});
  if (!f.empty())
    if (auto text = ReadFile(f)) return text;
  Debug::LogError("resource not found: {} (under {})", path, g_root);
  return std::nullopt;
}

std::shared_ptr<Sprite> Resources::LoadSprite(std::string_view path) {
  if (auto it = g_sprites.find(path); it != g_sprites.end()) return it->second;
  std::string f = Locate(path, {".svg", ".png"});
  auto s = std::make_shared<Sprite>();
  s->name = std::string(path);
  s->file = f;
  // The length test keeps size() - 4 from wrapping when nothing was located.
  s->svg = f.size() > 4 && f.compare(f.size() - 4, 4, ".svg") == 0;
  bool ok = !f.empty() && (s->svg ? SvgSize(f, s->width, s->height) : PngSize(f, s->width, s->height));
  if (!ok) {
    Debug::LogError("sprite {}: {} (under {})", f.empty() ? "not found" : "cannot be read", path, g_root);
    s = nullptr;
  }
  g_sprites.emplace(std::string(path), s); // a miss is remembered so that it is reported once
  return s;
}

std::shared_ptr<AudioClip> Resources::LoadAudio(std::string_view path) {
  if (auto it = g_audio.find(path); it != g_audio.end()) return it->second;
  std::string f = Locate(path, {".wav", ".ogg"});
  std::shared_ptr<AudioClip> clip;
  if (f.empty()) {
    Debug::LogError("audio clip not found: {} (under {})", path, g_root);
  } else {
    clip = std::make_shared<AudioClip>();
    clip->name = std::string(path);
    clip->file = f;
    // Other formats keep length 0, meaning unknown.
    if (f.ends_with(".wav")) clip->length = WavLength(f);
  }
  g_audio.emplace(std::string(path), clip);
  return clip;
}

std::shared_ptr<Prefab> Resources::LoadPrefab(std::string_view path) {
  if (auto it = g_prefabs.find(path); it != g_prefabs.end()) return it->second;
  std::string f = Locate(path, {".json"});
  std::shared_ptr<Prefab> prefab;
  if (f.empty()) {
    Debug::LogError("prefab not found: {} (under {})", path, g_root);
  } else if (auto text = ReadFile(f)) {
    // Parse errors name the file; afterwards the prefab takes its resource path as name.
    prefab = ParsePrefab(*text, f);
    if (prefab) prefab->name = std::string(path);
  }
  g_prefabs.emplace(std::string(path), prefab);
  return prefab;
}

// Objects still held by callers stay alive, but a later load makes a new one. Remembered misses
// are tried again.
void Resources::ClearCache() {
  g_sprites.clear();
  g_audio.clear();
  g_prefabs.clear();
}

} // namespace engine
