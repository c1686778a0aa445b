#pragma once
// The shapes of the record functions' requests and answers. Both sides write and read them here, so an answer
// the game accepts is one the service can give, and anything else (an HTML page, a cut body, a 200 without
// the fields) is a failure.
//
//   setUserData   request: the record's 19 members, plus "baseVersion" (the version it builds on, or null for
//                 "the cloud has no record") when the write is conditional; answer {"ok": true, "version": N};
//                 a conditional write that no longer builds on the latest version answers 409 with
//                 {"errMsg", "version", "data"} (the current record, none when there is none).
//   getUserData   answer {"data": record, "version": N}, or {} for a player with no record.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace protocol {

inline constexpr const char* kBaseVersionMember = "baseVersion";

struct SetUserDataRequest {
  nlohmann::json record;                   // the record's members, checked with CheckRecord
  bool conditional = false;                // "baseVersion" was given
  std::optional<std::int64_t> baseVersion; // none: the writer believes the cloud has no record
};

// The body of a write; the record is its canonical JSON text.
std::string SetUserDataBody(const std::string& recordJson, bool conditional, std::optional<std::int64_t> baseVersion);
// Reads a write's body; answers the fault, or empty with `out` filled.
std::string ReadSetUserDataRequest(const nlohmann::json& body, SetUserDataRequest& out);

// A record and its version as the cloud holds them; no record when the player has none.
struct CloudRecord {
  std::optional<nlohmann::json> record;  // sound (CheckRecord) when present
  std::int64_t version = 0;              // 0 when there is no record
};

std::string GetUserDataAnswer(const std::optional<std::string>& recordJson, std::int64_t version);
std::string SetUserDataAnswer(std::int64_t version);
std::string ConflictAnswer(const std::optional<std::string>& recordJson, std::int64_t version);

// Reads a getUserData answer or a 409 body; none, with the reason in `why`, when it is not of that shape.
std::optional<CloudRecord> ReadCloudRecord(const std::string& text, std::string& why);
// A setUserData answer: stored with its new version, or refused because the cloud moved on (the 409 body,
// with the cloud's current record); none, with the reason in `why`, when it is neither.
struct WriteAnswer {
  bool stored = false;        // true: `version` is the stored record's; false: `current` holds the cloud's
  std::int64_t version = 0;
  CloudRecord current;
};
std::optional<WriteAnswer> ReadSetUserDataAnswer(const std::string& text, std::string& why);

}  // namespace protocol
