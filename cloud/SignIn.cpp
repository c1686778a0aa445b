/*
 * Checks the request's JSON before touching storage, then gives a claimed or merely read sign-in
 * state the same answer shape.
 */
#include "cloud/SignIn.h"

#include <climits>

namespace cloud {

namespace {

HttpResponse Answer(const SignInState& s) {
  HttpResponse r;
  r.body = nlohmann::ordered_json{{"claimed", s.claimedNow}, {"day", s.day}, {"streak", s.streak}}.dump();
  return r;
}

}  // namespace

HttpResponse ClaimSignIn(Storage& storage, const Account& caller, const nlohmann::json& data) {
  if (auto peek = data.find("peek"); peek != data.end()) {
    if (!peek->is_boolean()) return ErrorResponse(400, "member peek must be a boolean");
    // Returns before day is looked at, so a peek needs none; false goes on to claim.
    if (peek->get<bool>()) return Answer(storage.SignInOf(caller.id));
  }
  auto it = data.find("day");
  if (it == data.end() || !it->is_number_integer()) return ErrorResponse(400, "member day must be an integer");
  const auto day = it->get<std::int64_t>();
  // Day 0 must stay refused: storage reports 0 for an account without a sign-in.
  if (day < 1 || day > INT32_MAX) return ErrorResponse(400, "day is out of range");
  return Answer(storage.ClaimSignIn(caller.id, day));
}

}  // namespace cloud
