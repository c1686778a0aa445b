/*
 * Finds pictures in a table of paths and bytes by a linear scan, either one by its path or the ids
 * in a folder.
 */
#include <algorithm>
#include <utility>

#include "cloud/Catalog.h"

namespace cloud {

extern const std::pair<std::string_view, std::string_view> kPictures[];
extern const std::size_t kPictureCount;

std::optional<std::string_view> EmbeddedPicture(std::string_view path) {
  for (std::size_t i = 0; i < kPictureCount; ++i)
    if (kPictures[i].first == path) return kPictures[i].second;
  return std::nullopt;
}

std::vector<std::string> EmbeddedPictures(std::string_view folder) {
  std::vector<std::string> ids;
  std::string prefix = std::string(folder) + "/";
  for (std::size_t i = 0; i < kPictureCount; ++i) {
    std::string_view p = kPictures[i].first;
    // Skips paths too short for the prefix plus four characters, whose length below would wrap
    // around. For folder "avatars", "avatars/ab.png" leaves 14 - 8 - 4 = 2 characters, "ab".
    if (p.substr(0, prefix.size()) != prefix || p.size() < prefix.size() + 4) continue;
    ids.emplace_back(p.substr(prefix.size(), p.size() - prefix.size() - 4));
  }
  return ids;
}

}  // namespace cloud
