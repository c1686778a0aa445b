#pragma once
// The service's routes, the cloud functions and the body limits, as the game's host and the service both use them.
#include <cstddef>
#include <string_view>

namespace protocol {

inline constexpr std::string_view kAccountsPath = "/v1/accounts";
inline constexpr std::string_view kFunctionsPrefix = "/v1/functions/";
inline constexpr std::string_view kCloudValuesPath = "/v1/cloud-values";
inline constexpr std::string_view kFriendsPath = "/v1/friends";
inline constexpr std::string_view kFriendsRankingPath = "/v1/friends/ranking";
inline constexpr std::string_view kAvatarsPrefix = "/v1/avatars/";
inline constexpr std::string_view kSharePrefix = "/v1/share/";
inline constexpr std::string_view kHealthPath = "/healthz";
inline constexpr std::string_view kMetricsPath = "/metrics";

inline constexpr std::string_view kSetUserData = "setUserData";
inline constexpr std::string_view kGetUserData = "getUserData";
inline constexpr std::string_view kSetRankData = "setRankData";
inline constexpr std::string_view kGetRank = "getRank";
inline constexpr std::string_view kSetRank = "setRank";
inline constexpr std::string_view kClaimSignIn = "claimSignIn";
inline constexpr std::string_view kFunctions[] = {kSetUserData, kGetUserData, kSetRankData, kGetRank, kSetRank,
                                                  kClaimSignIn};

// The per-player cloud value the friends ranking is drawn from.
inline constexpr std::string_view kScoreKey = "score";

// Bodies of requests; the two record functions carry records, which may be larger.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;
inline constexpr std::size_t kMaxRecordBodyBytes = 1024 * 1024;

// True for the functions whose bodies may be as large as a record.
constexpr bool CarriesRecord(std::string_view path) {
  return path.substr(0, kFunctionsPrefix.size()) == kFunctionsPrefix &&
         (path.substr(kFunctionsPrefix.size()) == kSetUserData || path.substr(kFunctionsPrefix.size()) == kGetUserData);
}

}  // namespace protocol
