#pragma once
// The cloud record of the player's progress: the 19 stored values as texts, in a fixed order, and the
// request record of the cloud calls that need no data. The JSON object of a record has its members in the
// same order, every value a JSON string.
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GameUserData {
  std::string BlessingCnt, Level, BlessingContents, WishIconInd, RandomTitles, UnlcokCats, UsingCatId,
      TrusureBagExp, TrusureBagLevel, HadTitle, ClickReward, RedBag, RedBagWish, RedBagWishNew, ShareCDStartTime,
      FirstWishDay, AudioOpen, BGMOpen, UserArea;

  // One member: its name in the record, the store key it mirrors, and whether the store holds an int.
  struct Member {
    const char* name;
    const char* key;
    bool isInt;
    std::string GameUserData::*field;
  };
  static const std::array<Member, 19>& Members();

  bool operator==(const GameUserData&) const = default;

  // The record's JSON text, members in order.
  std::string ToJson() const;
  // Reads a record from a JSON value after the one check of the record format (protocol/Record.h), which the
  // service applies too: an object of exactly the 19 members, all strings, every int member empty (no value)
  // or a decimal 32-bit integer. On failure answers false with the fault in `badMember`; `out` is then left
  // as it was.
  static bool FromJson(const nlohmann::json& value, GameUserData& out, std::string& badMember);
  // A strict decimal 32-bit integer: an optional '-', digits only.
  static bool ParseDecimal(std::string_view text, int& out);
};

// One province row of the ranking.
struct RankData {
  std::string area; // the province's display name, as in the province table
  int score = 0;
};

// The rows of a "getRank" answer: none when it has no "data" (an empty list) or is no JSON object; rows
// that are not an area text with an integer score are left out with one error line each.
std::optional<std::vector<RankData>> RankRowsOf(const std::string& result);

// The request of the cloud calls that need no data.
struct C {
  std::string content;
  std::string ToJson() const;
};
