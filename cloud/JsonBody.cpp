#include "cloud/JsonBody.h"

#include <algorithm>
#include <string>
#include <vector>

namespace cloud {

nlohmann::json ParseJsonBody(std::string_view body) {
  using json = nlohmann::json;
  json discarded(json::value_t::discarded);
  // The parser itself skips a byte-order mark and stops at a NUL as at the end.
  if (body.substr(0, 3) == "\xEF\xBB\xBF" || body.find('\0') != std::string_view::npos) return discarded;
  std::vector<std::vector<std::string>> names;  // of each object being read
  bool duplicate = false;
  json value = json::parse(
      body.begin(), body.end(),
      [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
          names.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
          names.pop_back();
        } else if (event == json::parse_event_t::key && !names.empty()) {
          const auto& name = parsed.get_ref<const std::string&>();
          auto& seen = names.back();
          if (std::find(seen.begin(), seen.end(), name) != seen.end()) duplicate = true;
          else seen.push_back(name);
        }
        return true;
      },
      false);
  return duplicate ? discarded : value;
}

}  // namespace cloud
