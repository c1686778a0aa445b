#pragma once
// The cloud function "claimSignIn": {"day": N} claims the caller's sign-in for the player's calendar day N
// (days since 1970-01-01) unless it was claimed already; answers {"claimed": bool, "day", "streak"}, the
// state after the call.
#include <nlohmann/json.hpp>

#include "cloud/Service.h"
#include "cloud/Storage.h"

namespace cloud {

HttpResponse ClaimSignIn(Storage& storage, const Account& caller, const nlohmann::json& data);

}  // namespace cloud
