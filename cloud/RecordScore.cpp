/*
 * Works out a record's score by adding a decimal member to a count of '|'-separated items. The
 * text overload parses and checks the record before it calls the JSON one, which relies on that
 * check.
 */
#include "cloud/RecordScore.h"

#include <algorithm>

#include "protocol/Record.h"

namespace cloud {
namespace {

bool IsBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
}

}  // namespace

std::int64_t RecordScore(const nlohmann::json& record) {
  std::int32_t wishes = 0;
  protocol::ParseDecimal(record.at("RedBagWish").get_ref<const std::string&>(), wishes);  // empty: 0
  const auto& contents = record.at("BlessingContents").get_ref<const std::string&>();
  // Separators plus one: "a|b|c" holds two and counts 3, "a" counts 1.
  std::int64_t items = IsBlank(contents) ? 0 : std::count(contents.begin(), contents.end(), '|') + 1;
  return std::clamp<std::int64_t>(std::int64_t{wishes} + items, 0, kMaxScore);
}

std::int64_t RecordScore(const std::string& recordJson) {
  auto j = nlohmann::json::parse(recordJson, nullptr, false);
  if (!j.is_object() || !protocol::CheckRecord(j).empty()) return 0;
  return RecordScore(j);
}

}  // namespace cloud
