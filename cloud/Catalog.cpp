/*
 * Locates the assets folder, reads two JSON tables from it and matches them against the pictures
 * built into the program. Load does the whole job once: FindAssets settles the folder, ReadTable
 * returns a table's rows, and missing or malformed data ends the load with an exception.
 * Afterwards the lookups only read what Load filled in.
 */
#include "cloud/Catalog.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace cloud {
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Candidates() {
  // Order is priority, as FindAssets stops at the first folder holding the province table. For
  // /opt/x/bin/prog the list starts with /opt/x/share/blessing-cloud, then
  // /opt/x/share/blessing/assets, then /opt/x/bin/assets.
  std::vector<fs::path> out;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Installed: the service's own copy of the two tables, else the game's assets; then a build tree.
    const fs::path share = exe.parent_path().parent_path() / "share";
    out.push_back(share / "blessing-cloud");
    out.push_back(share / "blessing" / "assets");
    out.push_back(exe.parent_path() / "assets");
  }
#ifdef BLESSING_CLOUD_SOURCE_ASSETS
  out.emplace_back(BLESSING_CLOUD_SOURCE_ASSETS);
#endif
  return out;
}

fs::path FindAssets(const std::string& given) {
  const fs::path table = fs::path("Configs") / "Json" / "ProvinceConfig.json";
  // An explicit folder is not probed and has no fallback: if it is wrong, ReadTable throws with
  // the file's name.
  if (!given.empty()) return given;
  std::string tried;
  for (const auto& dir : Candidates()) {
    if (fs::exists(dir / table)) return dir;
    tried += " " + (dir / table).string();
  }
  throw std::runtime_error("province table not found; looked at" + tried);
}

nlohmann::json ReadTable(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  // With exceptions off, broken JSON yields a discarded value, which fails is_object below and
  // gets the same error as a wrong shape.
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object() || !j.contains("info") || !j["info"].is_array())
    throw std::runtime_error(file.string() + ": not a table (an object with the array info)");
  return j["info"];
}

}  // namespace

Catalog Catalog::Load(const std::string& assetsDir) {
  fs::path dir = FindAssets(assetsDir);
  Catalog c;
  fs::path provinces = dir / "Configs" / "Json" / "ProvinceConfig.json";
  for (const auto& row : ReadTable(provinces)) {
    if (!row.is_object() || !row.contains("Province") || !row["Province"].is_string())
      throw std::runtime_error(provinces.string() + ": a row without the text Province");
    c.provinces_.insert(row["Province"].get<std::string>());
  }
  if (c.provinces_.empty()) throw std::runtime_error(provinces.string() + ": no provinces");
  fs::path share = dir / "Configs" / "Json" / "ShareConfig.json";
  for (const auto& row : ReadTable(share)) {
    // Unlike a bad province row, which is fatal, a share row without a text ImageURL is skipped.
    if (!row.is_object() || !row.contains("ImageURL") || !row["ImageURL"].is_string()) continue;
    // Only the last path component counts: "a/b/share1.png" is looked up as "share/share1.png".
    std::string file = fs::path(row["ImageURL"].get<std::string>()).filename().string();
    if (!EmbeddedPicture("share/" + file))
      throw std::runtime_error(share.string() + ": no share picture " + file + " built into the service");
    c.shareFiles_.insert(file);
  }
  c.avatarIds_ = EmbeddedPictures("avatars");
  if (c.avatarIds_.empty()) throw std::runtime_error("no avatar pictures built into the service");
  return c;
}

std::optional<std::string_view> Catalog::AvatarPng(const std::string& file) const {
  return EmbeddedPicture("avatars/" + file);
}

std::optional<std::string_view> Catalog::SharePng(const std::string& file) const {
  // A built-in share picture that the table does not name stays unavailable.
  if (!shareFiles_.count(file)) return std::nullopt;
  return EmbeddedPicture("share/" + file);
}

}  // namespace cloud
