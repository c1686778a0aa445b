#pragma once
// The screen panels of the game. The values are fixed: saved tables and templates name them.
#include <optional>
#include <string_view>

enum class UIPanelType : int {
  GamePanel = 0,
  WishPanel = 1,
  WishListPanel = 2,
  BlessingPanel = 3,
  RankPanel = 4,
  CopyJoyPanel = 5,
  TreasureBagPanel = 6,
  ResetPanel = 7,
  BlessingBagPanel = 8,
  GetBlessNamePanel = 9,
  InfoPanel = 10,
  BlessAdPanel = 11,
  RedBagRainPanel = 12,
  ReadyPanel = 13,
  CatAdPanel = 14,
  RedBagAdPanel = 15,
  SettingPanel = 16,
  FriendsRankPanel = 17,
  SelectAreaPanel = 18,
  TipsPanel = 19,
  SignInPanel = 20,
};

inline constexpr int kUIPanelTypeCount = 21;

// The exact name of a value ("GamePanel"); empty for a value out of range.
std::string_view UIPanelTypeName(UIPanelType type);
// Exact, case-sensitive match of a value's name.
std::optional<UIPanelType> ParseUIPanelType(std::string_view name);
