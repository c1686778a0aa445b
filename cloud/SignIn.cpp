#include "cloud/SignIn.h"

#include <climits>

namespace cloud {

HttpResponse ClaimSignIn(Storage& storage, const Account& caller, const nlohmann::json& data) {
  auto it = data.find("day");
  if (it == data.end() || !it->is_number_integer()) return ErrorResponse(400, "member day must be an integer");
  const auto day = it->get<std::int64_t>();
  if (day < 1 || day > INT32_MAX) return ErrorResponse(400, "day is out of range");
  const SignInState s = storage.ClaimSignIn(caller.id, day);
  HttpResponse r;
  r.body = nlohmann::ordered_json{{"claimed", s.claimedNow}, {"day", s.day}, {"streak", s.streak}}.dump();
  return r;
}

}  // namespace cloud
