/*
 * Checks a player's record and turns it into text, both driven by the kRecordMembers table. Run
 * CheckRecord first: CanonicalRecord fetches members with at(), which throws on a missing one.
 */
#include "protocol/Record.h"

#include <charconv>

namespace protocol {

bool ParseDecimal(std::string_view text, std::int32_t& out) {
  if (text.empty() || text.front() == '+') return false;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, ec] = std::from_chars(first, last, out);
  // from_chars stops at the first non-digit, so "12x" is refused only because end falls short of
  // last; out already holds 12 by then.
  return ec == std::errc() && end == last;
}

std::string CheckRecord(const nlohmann::json& record) {
  if (!record.is_object()) return "the record must be a JSON object";
  for (const auto& m : kRecordMembers) {
    auto it = record.find(m.name);
    if (it == record.end()) return std::string("member ") + m.name + " is missing";
    if (!it->is_string()) return std::string("member ") + m.name + " must be a string";
    const auto& text = it->get_ref<const std::string&>();
    std::int32_t n = 0;
    if (m.isInt && !text.empty() && !ParseDecimal(text, n))
      return std::string("member ") + m.name + " must be empty or a 32-bit decimal integer";
  }
  // Each table member is present by now, so a different size can only mean extra members.
  if (record.size() != kRecordMembers.size()) {
    for (const auto& [key, value] : record.items()) {
      bool known = false;
      for (const auto& m : kRecordMembers) known = known || key == m.name;
      if (!known) return "member " + key + " is not a member of the record";
    }
  }
  return {};
}

std::string CanonicalRecord(const nlohmann::json& record) {
  // ordered_json keeps insertion order; plain json would sort by name.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& m : kRecordMembers) out[m.name] = record.at(m.name);
  return out.dump();
}

}  // namespace protocol
