/*
 * Converts panel types to names and back through one table, indexed one way and scanned the other.
 */
#include "ui/UIPanelType.h"

#include <array>

namespace {
// Position is the enum value, so order must match: index 4 holds "RankPanel". Too few names still
// compile, leaving empty entries.
constexpr std::array<std::string_view, kUIPanelTypeCount> kNames{
    "GamePanel",        "WishPanel",     "WishListPanel",     "BlessingPanel", "RankPanel",
    "CopyJoyPanel",     "TreasureBagPanel", "ResetPanel",     "BlessingBagPanel", "GetBlessNamePanel",
    "InfoPanel",        "BlessAdPanel",  "RedBagRainPanel",   "ReadyPanel",    "CatAdPanel",
    "RedBagAdPanel",    "SettingPanel",  "FriendsRankPanel",  "SelectAreaPanel", "TipsPanel",
    "SignInPanel",
};
} // namespace

std::string_view UIPanelTypeName(UIPanelType type) {
  int i = static_cast<int>(type);
  // Checked before the cast, which would turn -1 into a huge index.
  return i >= 0 && i < kUIPanelTypeCount ? kNames[static_cast<size_t>(i)] : std::string_view();
}

std::optional<UIPanelType> ParseUIPanelType(std::string_view name) {
  for (int i = 0; i < kUIPanelTypeCount; ++i)
    if (kNames[static_cast<size_t>(i)] == name) return static_cast<UIPanelType>(i);
  return std::nullopt;
}
