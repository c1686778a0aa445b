/*
 * Checks a player record against a fixed table of members and rewrites it in the table's order.
 * CheckRecord must pass before CanonicalRecord is called, since the latter throws on a missing
 * member.
 */
#include "cloud/Record.h"

#include <charconv>
#include <cstdint>

namespace cloud {

const RecordMember kRecordMembers[19] = {
    {"BlessingCnt", true},   {"Level", true},         {"BlessingContents", false}, {"WishIconInd", true},
    {"RandomTitles", false}, {"UnlcokCats", false},   {"UsingCatId", true},        {"TrusureBagExp", true},
    {"TrusureBagLevel", true}, {"HadTitle", false},   {"ClickReward", true},       {"RedBag", true},
    {"RedBagWish", true},    {"RedBagWishNew", true}, {"ShareCDStartTime", true},  {"FirstWishDay", true},
    {"AudioOpen", true},     {"BGMOpen", true},       {"UserArea", true},
};

namespace {
bool IsInt32(const std::string& s) {
  if (s.empty()) return true;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') return false;
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(b, e, v);
  // The whole text must be consumed and fit: "12a" stops early and "2147483648" is out of range,
  // so both are refused; "-5" passes.
  return ec == std::errc() && end == e;
}
}  // namespace

std::string CheckRecord(const nlohmann::json& record) {
  if (!record.is_object()) return "the record must be a JSON object";
  for (const auto& m : kRecordMembers) {
    auto it = record.find(m.name);
    if (it == record.end()) return std::string("member ") + m.name + " is missing";
    if (!it->is_string()) return std::string("member ") + m.name + " must be a string";
    if (m.isInt && !IsInt32(it->get_ref<const std::string&>()))
      return std::string("member ") + m.name + " must be empty or a 32-bit decimal integer";
  }
  // The loop above found all 19 members, so a different size means extra ones; the search runs
  // only to name the first.
  if (record.size() != std::size(kRecordMembers)) {
    for (const auto& [key, value] : record.items()) {
      bool known = false;
      for (const auto& m : kRecordMembers) known = known || key == m.name;
      if (!known) return "member " + key + " is not a member of the record";
    }
  }
  return {};
}

std::string CanonicalRecord(const nlohmann::json& record) {
  // An ordinary nlohmann::json object sorts its keys, so an ordered_json filled from the table is
  // needed to keep the stored order.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& m : kRecordMembers) out[m.name] = record.at(m.name);
  return out.dump();
}

}  // namespace cloud
