/*
 * Writes and reads the JSON texts that carry a player's record together with its version, for
 * fetching it and for storing it on condition that the cloud still holds the version the write
 * builds on. The absence of a record is version 0 in the code, a null base in a request and a
 * missing data member in an answer. The readers pass records through CheckRecord and report a
 * fault as text instead of throwing.
 */
#include "protocol/Answers.h"

#include "protocol/Record.h"

namespace protocol {
namespace {

using json = nlohmann::json;

// Lets 0 through, since it can stand for no record; callers that need a stored version refuse 0
// themselves. A string or a fraction such as 1.0 fails.
bool IsVersion(const json& v) { return v.is_number_integer() && v.get<std::int64_t>() >= 0; }

// The head must open the object and, if it has members, end with a comma. The record is spliced in
// unparsed, so it must already be valid JSON: head { with record {"a":1} and version 5 gives
// {"data":{"a":1},"version":5}.
std::string RecordAndVersion(const char* head, const std::optional<std::string>& recordJson, std::int64_t version) {
  std::string out = head;
  if (recordJson) out += "\"data\":" + *recordJson + ",";
  out += "\"version\":" + std::to_string(version) + "}";
  return out;
}

} // namespace

std::string SetUserDataBody(const std::string& recordJson, bool conditional, std::optional<std::int64_t> baseVersion) {
  if (!conditional) return recordJson;
  // The record's text ends with its closing brace; the base goes in as the last member.
  std::string body = recordJson.substr(0, recordJson.rfind('}'));
  // An empty record {} is cut to a lone brace, where a comma would break the JSON.
  body += body.size() > 1 ? "," : "";
  // No version is numbered 0: a base of 0 is the cloud's "no record", sent as null.
  const bool none = !baseVersion || *baseVersion == 0;
  body += std::string("\"") + kBaseVersionMember + "\":" + (none ? "null" : std::to_string(*baseVersion)) + "}";
  return body;
}

std::string ReadSetUserDataRequest(const json& body, SetUserDataRequest& out) {
  if (!body.is_object()) return "the body must be a JSON object";
  // Filled aside, so that out is untouched when a fault is returned; an empty string means
  // success.
  SetUserDataRequest read;
  read.record = body;
  if (auto it = read.record.find(kBaseVersionMember); it != read.record.end()) {
    if (!it->is_null() && !IsVersion(*it)) return std::string(kBaseVersionMember) + " must be a version number or null";
    read.conditional = true;
    if (!it->is_null()) read.baseVersion = it->get<std::int64_t>();
    // The base is no part of the record, so it goes before CheckRecord sees it. Erasing
    // invalidates the iterator, hence only after the value is read.
    read.record.erase(it);
  }
  std::string fault = CheckRecord(read.record);
  if (!fault.empty()) return fault;
  out = std::move(read);
  return {};
}

std::string GetUserDataAnswer(const std::optional<std::string>& recordJson, std::int64_t version) {
  if (!recordJson) return "{}";
  return RecordAndVersion("{", recordJson, version);
}

std::string SetUserDataAnswer(std::int64_t version) { return "{\"ok\":true,\"version\":" + std::to_string(version) + "}"; }

std::string ConflictAnswer(const std::optional<std::string>& recordJson, std::int64_t version) {
  return RecordAndVersion("{\"errMsg\":\"the record has moved on since the version this write builds on\",",
                          recordJson, version);
}

std::optional<CloudRecord> ReadCloudRecord(const std::string& text, std::string& why) {
  // With exceptions off, broken text yields a discarded value, which fails the object test below.
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) {
    why = "the answer is not a JSON object";
    return std::nullopt;
  }
  CloudRecord out;
  auto data = j.find("data");
  auto version = j.find("version");
  if (data == j.end()) {
    // No record: a getUserData answer is then {}; a conflict says version 0.
    if (version != j.end() && !(IsVersion(*version) && version->get<std::int64_t>() == 0)) {
      why = "an answer without data must not name a version";
      return std::nullopt;
    }
    return out;
  }
  if (version == j.end() || !IsVersion(*version) || version->get<std::int64_t>() == 0) {
    why = "a record comes with its version";
    return std::nullopt;
  }
  std::string fault = CheckRecord(*data);
  if (!fault.empty()) {
    why = fault;
    return std::nullopt;
  }
  out.record = std::move(*data);
  out.version = version->get<std::int64_t>();
  return out;
}

std::optional<WriteAnswer> ReadSetUserDataAnswer(const std::string& text, std::string& why) {
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) {
    why = "the answer is not a JSON object";
    return std::nullopt;
  }
  WriteAnswer out;
  // Tested before ok, so an answer with both members counts as a refusal.
  if (j.contains("errMsg")) {
    // A refusal carries the cloud's record and version, as a getUserData answer does.
    auto current = ReadCloudRecord(text, why);
    // ReadCloudRecord accepts an object with neither data nor version, so a refusal needs its own
    // test for the version. On its failure why is already filled.
    if (!current || !j.contains("version")) {
      if (current) why = "a refusal names the cloud's version";
      return std::nullopt;
    }
    out.current = std::move(*current);
    out.version = out.current.version;
    return out;
  }
  auto ok = j.find("ok");
  auto version = j.find("version");
  // Only the JSON value true passes; 1 or "true" does not.
  if (ok == j.end() || *ok != true || version == j.end() || !IsVersion(*version) || version->get<std::int64_t>() == 0) {
    why = "the answer names no stored version";
    return std::nullopt;
  }
  out.stored = true;
  out.version = version->get<std::int64_t>();
  return out;
}

}  // namespace protocol
