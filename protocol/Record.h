#pragma once
// The cloud record of a player's progress, as the game and the service both read it: 19 string members in a
// fixed order, and the one check that decides whether a record is sound. Below the game and the service
// alike; it links nothing of either.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace protocol {

struct RecordMember {
  const char* name;  // the member's name in the record
  const char* key;   // the player-store key it mirrors (three differ from the name)
  bool isInt;        // an int member: empty (no value) or a decimal 32-bit integer
};

inline constexpr std::array<RecordMember, 19> kRecordMembers{{
    {"BlessingCnt", "BlessingCnt", true},
    {"Level", "Level", true},
    {"BlessingContents", "BlessingContents", false},
    {"WishIconInd", "WishIconInd", true},
    {"RandomTitles", "RandomTitles", false},
    {"UnlcokCats", "UnlcokCats", false},
    {"UsingCatId", "UsingCatId", true},
    {"TrusureBagExp", "TrusureBagExp", true},
    {"TrusureBagLevel", "TrusureBagLevel ", true},
    {"HadTitle", "HadTitle", false},
    {"ClickReward", "ClickReward", true},
    {"RedBag", "RedBag", true},
    {"RedBagWish", "Wish", true},
    {"RedBagWishNew", "WishNew", true},
    {"ShareCDStartTime", "ShareCDStartTime", true},
    {"FirstWishDay", "FirstWishDay", true},
    {"AudioOpen", "AudioOpen", true},
    {"BGMOpen", "BGMOpen", true},
    {"UserArea", "UserArea", true},
}};

// A strict decimal 32-bit integer: an optional '-', then digits only.
bool ParseDecimal(std::string_view text, std::int32_t& out);

// The verdict on a record: empty when it is sound, otherwise a message naming the member at fault. Sound is a
// JSON object holding exactly the 19 members, each a string, each int member empty or a decimal 32-bit
// integer. An empty int member holds no value: a restore leaves that stored value as it is.
std::string CheckRecord(const nlohmann::json& record);
// The record's JSON text with its members in their fixed order; the record must be sound.
std::string CanonicalRecord(const nlohmann::json& record);

}  // namespace protocol
