#pragma once
// The score a record tells the rankings, as the game publishes it: the wishes still to make ("RedBagWish")
// plus the wishes written (the items of the list text "BlessingContents"; a blank text holds no list).
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace cloud {

inline constexpr std::int64_t kMaxScore = 2147483647;

// The record must be sound (protocol::CheckRecord). Kept within 0..kMaxScore.
std::int64_t RecordScore(const nlohmann::json& record);
std::int64_t RecordScore(const std::string& recordJson);

}  // namespace cloud
