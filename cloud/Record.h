#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace cloud {

// The player record: a JSON object of exactly these 19 members, in this order, every one a string; the
// int members are empty or a 32-bit decimal integer.
struct RecordMember {
  const char* name;
  bool isInt;
};
extern const RecordMember kRecordMembers[19];

// Empty when the record is sound; otherwise the message naming the member at fault.
std::string CheckRecord(const nlohmann::json& record);
// The record as stored: members in their fixed order.
std::string CanonicalRecord(const nlohmann::json& record);

}  // namespace cloud
