#pragma once
// A copy of the game's assets made of links, with some files replaced, and the ad table's rows as JSON: tests
// run the game on tables of their own without touching the real ones.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace offerstest {

namespace fs = std::filesystem;

inline std::string MakeTempDir(const char* what) {
  std::string tmpl = std::string("/tmp/offers-") + what + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

// dst mirrors src by links, except the files named in replaced (paths relative to the top), which hold the
// given texts. Only folders on the way to a replaced file are made for real.
inline void Mirror(const fs::path& src, const fs::path& dst, const std::map<std::string, std::string>& replaced,
                   const fs::path& rel = {}) {
  fs::create_directories(dst);
  for (const auto& e : fs::directory_iterator(src)) {
    const fs::path r = rel / e.path().filename();
    const std::string key = r.generic_string();
    if (replaced.count(key)) continue;
    bool onTheWay = false;
    for (const auto& [path, text] : replaced)
      if (path.rfind(key + "/", 0) == 0) onTheWay = true;
    if (onTheWay) Mirror(e.path(), dst / e.path().filename(), replaced, r);
    else if (e.is_directory()) fs::create_directory_symlink(e.path(), dst / e.path().filename());
    else fs::create_symlink(e.path(), dst / e.path().filename());
  }
  for (const auto& [path, text] : replaced) {
    const fs::path p = fs::path(path);
    if (p.parent_path() == rel) {
      std::ofstream(dst / p.filename()) << text;
    }
  }
}

inline std::string AssetsWith(const std::map<std::string, std::string>& replaced) {
  std::string dir = MakeTempDir("assets");
  Mirror(BLESSING_ASSETS_DIR, dir, replaced);
  return dir;
}

// One AdConfig row as JSON.
inline std::string AdRow(int id, int type, float ratio, int cd, const std::string& value, int effect, int exist,
                         const std::string& cd2) {
  return "{\"id\": " + std::to_string(id) + ", \"Type\": " + std::to_string(type) + ", \"Ratio\": " +
         std::to_string(ratio) + ", \"AdCD\": " + std::to_string(cd) + ", \"Value\": \"" + value +
         "\", \"EffectTime\": " + std::to_string(effect) + ", \"AdExistTime\": " + std::to_string(exist) +
         ", \"AdCD2\": \"" + cd2 + "\"}";
}
inline std::string Table(const std::vector<std::string>& rows) {
  std::string out = "{\"info\": [";
  for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + rows[i];
  return out + "]}";
}

} // namespace offerstest
