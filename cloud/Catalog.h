#pragma once
// The read-only data the service answers from: the province table, the share pictures named by the share
// table, and the avatar pictures (built into the program).
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

class Catalog {
 public:
  // Reads Configs/Json/ProvinceConfig.json and ShareConfig.json under assetsDir (empty: the default lookup).
  // Throws std::runtime_error naming the file at fault.
  static Catalog Load(const std::string& assetsDir);

  bool IsProvince(const std::string& name) const { return provinces_.count(name) != 0; }
  std::size_t ProvinceCount() const { return provinces_.size(); }
  std::optional<std::string_view> AvatarPng(const std::string& file) const;  // "3.png"
  std::optional<std::string_view> SharePng(const std::string& file) const;   // "share1.png"
  const std::vector<std::string>& AvatarIds() const { return avatarIds_; }

 private:
  std::set<std::string> provinces_;
  std::set<std::string> shareFiles_;
  std::vector<std::string> avatarIds_;
};

// The built-in pictures, by path ("avatars/1.png", "share/share1.png").
std::optional<std::string_view> EmbeddedPicture(std::string_view path);
std::vector<std::string> EmbeddedPictures(std::string_view folder);

}  // namespace cloud
