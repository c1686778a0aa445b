#include "cloud/Service.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <nlohmann/json.hpp>

#include "cloud/JsonBody.h"
#include "cloud/Random.h"
#include "cloud/RecordScore.h"
#include "cloud/SignIn.h"
#include "cloud/Sql.h"
#include "protocol/Answers.h"
#include "protocol/Record.h"
#include "protocol/Routes.h"

namespace cloud {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr std::string_view kFunctionsPrefix = "/v1/functions/";
constexpr std::string_view kAvatarsPrefix = "/v1/avatars/";
constexpr std::string_view kSharePrefix = "/v1/share/";
constexpr std::string_view kFunctions[] = {"setUserData", "getUserData", "setRankData", "getRank", "setRank",
                                           protocol::kClaimSignIn};
constexpr std::size_t kTokenHexLength = 64;  // 256 bits
constexpr std::size_t kMaxValues = 32, kMaxKeyLength = 64, kMaxValueLength = 1024;

// Nicknames are two festive words: about four thousand names before one repeats.
constexpr const char* kNickFirst[] = {"吉祥", "如意", "福满", "安康", "欢喜", "锦绣", "富贵", "平安",
                                      "团圆", "喜乐", "顺遂", "长乐", "瑞雪", "春风", "金玉", "满堂"};
constexpr const char* kNickSecond[] = {"锦鲤", "灯笼", "喜鹊", "元宝", "年糕", "汤圆", "春燕", "福娃",
                                       "红梅", "糖葫芦", "小福星", "饺子", "爆竹", "剪纸", "金橘", "窗花"};

HttpResponse Json(int status, const ojson& body) {
  HttpResponse r;
  r.status = status;
  r.body = body.dump();
  return r;
}

HttpResponse RawJson(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

HttpResponse NoContent() {
  HttpResponse r;
  r.status = 204;
  r.contentType.clear();
  return r;
}

HttpResponse MethodNotAllowed(const char* allow) {
  HttpResponse r = ErrorResponse(405, std::string("method not allowed; use ") + allow);
  r.headers.emplace_back("Allow", allow);
  return r;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The body as a JSON object, or the error answer to give.
std::optional<json> ParseObject(const std::string& body, HttpResponse& error) {
  json j = ParseJsonBody(body);
  if (j.is_discarded()) {
    error = ErrorResponse(400, "the body is not valid JSON");
    return std::nullopt;
  }
  if (!j.is_object()) {
    error = ErrorResponse(400, "the body must be a JSON object");
    return std::nullopt;
  }
  return j;
}

std::int64_t NumericValue(const std::string& v) {
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  return (ec == std::errc() && end == v.data() + v.size()) ? n : 0;
}

std::string AvatarUrl(const std::string& id) { return std::string(kAvatarsPrefix) + id + ".png"; }

HttpResponse Picture(std::optional<std::string_view> png) {
  if (!png) return ErrorResponse(404, "no such picture");
  HttpResponse r;
  r.contentType = "image/png";
  r.staticData = png->data();
  r.staticSize = png->size();
  r.headers.emplace_back("Cache-Control", "public, max-age=86400");
  return r;
}

}  // namespace

HttpResponse ErrorResponse(int status, const std::string& message) {
  return Json(status, ojson{{"errMsg", message}});
}

Service::Service(Storage& storage, const Catalog& catalog, Metrics& metrics, ServiceLimits limits)
    : storage_(storage), catalog_(catalog), metrics_(metrics), limits_(limits) {}

std::string_view Service::RouteOf(const std::string& method, const std::string& path) {
  (void)method;
  if (path == "/v1/accounts") return "accounts";
  if (StartsWith(path, kFunctionsPrefix)) {
    std::string_view name = std::string_view(path).substr(kFunctionsPrefix.size());
    for (auto f : kFunctions)
      if (f == name) return f;
    return "unknown_function";
  }
  if (path == "/v1/cloud-values") return "cloud_values";
  if (path == "/v1/friends") return "friends";
  if (path == "/v1/friends/ranking") return "friends_ranking";
  if (StartsWith(path, kAvatarsPrefix)) return "avatars";
  if (StartsWith(path, kSharePrefix)) return "share";
  if (path == "/healthz") return "healthz";
  if (path == "/metrics") return "metrics";
  return "other";
}

bool Service::Writes(const std::string& method, const std::string& path) {
  std::string_view route = RouteOf(method, path);
  if (route == "cloud_values") return method == "PUT";
  if (route == "accounts" || route == "friends" || route == "setUserData" || route == "setRankData" ||
      route == protocol::kClaimSignIn)
    return method == "POST";
  return false;
}

HttpResponse Service::Handle(const HttpRequest& request) {
  auto start = std::chrono::steady_clock::now();
  std::string_view route = RouteOf(request.method, request.path);
  HttpResponse response;
  try {
    response = Dispatch(request, route);
  } catch (const SqlError& e) {
    spdlog::error("storage failed on {}: {}", route, e.what());
    response = ErrorResponse(503, "storage unavailable, try again");
  } catch (const std::exception& e) {
    spdlog::error("request on {} failed: {}", route, e.what());
    response = ErrorResponse(500, "internal error");
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  metrics_.Record(Metrics::RouteIndex(route), response.status, seconds);
  spdlog::debug("{} {} -> {} in {:.0f} us", request.method, route, response.status, seconds * 1e6);
  return response;
}

HttpResponse Service::Dispatch(const HttpRequest& request, std::string_view route) {
  const std::string& m = request.method;
  if (route == "healthz") return m == "GET" ? Json(200, ojson{{"ok", true}}) : MethodNotAllowed("GET");
  if (route == "metrics") {
    if (m != "GET") return MethodNotAllowed("GET");
    HttpResponse r;
    r.contentType = "text/plain; version=0.0.4";
    r.body = metrics_.Text();
    return r;
  }
  if (route == "avatars" || route == "share") {
    if (m != "GET") return MethodNotAllowed("GET");
    std::string file = request.path.substr(route == "avatars" ? kAvatarsPrefix.size() : kSharePrefix.size());
    return Picture(route == "avatars" ? catalog_.AvatarPng(file) : catalog_.SharePng(file));
  }
  if (route == "accounts") return m == "POST" ? CreateAccount() : MethodNotAllowed("POST");
  if (route == "other") return ErrorResponse(404, "no such route");
  return Authorized(request, route);
}

HttpResponse Service::CreateAccount() {
  std::string token = RandomHex(kTokenHexLength / 2);
  std::uint64_t pick = RandomU64();
  NewAccount a;
  a.tokenHash = Sha256Hex(token);
  a.nickname = std::string(kNickFirst[pick % std::size(kNickFirst)]) +
               kNickSecond[(pick / std::size(kNickFirst)) % std::size(kNickSecond)];
  const auto& avatars = catalog_.AvatarIds();
  a.avatar = avatars[(pick >> 32) % avatars.size()];
  Account acc = storage_.CreateAccount(a);
  return Json(200, ojson{{"token", token},
                         {"nickname", acc.nickname},
                         {"avatarUrl", AvatarUrl(acc.avatar)},
                         {"inviteCode", acc.inviteCode}});
}

std::optional<Account> Service::Authenticate(const HttpRequest& request, HttpResponse& refusal, bool count) {
  constexpr std::string_view kBearer = "Bearer ";
  std::string_view auth = request.authorization;
  if (!StartsWith(auth, kBearer)) {
    refusal = ErrorResponse(401, "missing bearer token");
    return std::nullopt;
  }
  std::string token(auth.substr(kBearer.size()));
  bool wellFormed = token.size() == kTokenHexLength &&
                    std::all_of(token.begin(), token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  if (!wellFormed) {
    refusal = ErrorResponse(401, "malformed bearer token");
    return std::nullopt;
  }
  std::transform(token.begin(), token.end(), token.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  std::optional<Account> caller = storage_.AccountByTokenHash(Sha256Hex(token));
  if (!caller) {
    refusal = ErrorResponse(401, "unknown token");
    return std::nullopt;
  }
  if (count && limits_.requestsPerMinute > 0 && storage_.CountRequest(caller->id, RateWindow()) > limits_.requestsPerMinute) {
    refusal = TooManyRequests();
    return std::nullopt;
  }
  return caller;
}

std::int64_t Service::RateWindow() {
  std::int64_t now = NowMs() / 1000;
  return now - now % 60;
}

HttpResponse Service::TooManyRequests() {
  std::int64_t now = NowMs() / 1000;
  HttpResponse r = ErrorResponse(429, "too many requests; try again later");
  r.headers.emplace_back("Retry-After", std::to_string(std::max<std::int64_t>(1, RateWindow() + 60 - now)));
  return r;
}

// The write a setUserData body asks for, or the refusal to answer.
std::optional<RecordWrite> Service::ReadRecordWrite(const std::string& body, HttpResponse& refusal) {
  auto data = ParseObject(body, refusal);
  if (!data) return std::nullopt;
  protocol::SetUserDataRequest request;
  std::string fault = protocol::ReadSetUserDataRequest(*data, request);
  if (!fault.empty()) {
    refusal = ErrorResponse(400, fault);
    return std::nullopt;
  }
  return RecordWrite{protocol::CanonicalRecord(request.record), RecordScore(request.record), request.conditional,
                     request.baseVersion};
}

HttpResponse Service::WriteAnswer(const WriteResult& result) {
  if (result.stored) return RawJson(200, protocol::SetUserDataAnswer(result.version));
  return RawJson(409, protocol::ConflictAnswer(result.current, result.version));
}

// A record write whose request is counted by the storage in the write's own transaction.
HttpResponse Service::CountedRecordWrite(const Account& caller, const std::string& body) {
  HttpResponse refusal;
  auto write = ReadRecordWrite(body, refusal);
  if (!write) {
    // Refused requests count too.
    if (storage_.CountRequest(caller.id, RateWindow()) > limits_.requestsPerMinute) return TooManyRequests();
    return refusal;
  }
  auto result = storage_.PutRecordCounted(caller.id, *write, RateWindow(), limits_.requestsPerMinute);
  if (!result) return TooManyRequests();
  return WriteAnswer(*result);
}

bool Service::Deferred(const std::string& method, const std::string& path) {
  return method == "POST" && RouteOf(method, path) == "setUserData";
}

void Service::HandleDeferred(const HttpRequest& request, std::function<void(HttpResponse)> done) {
  auto start = std::chrono::steady_clock::now();
  auto finish = [this, start, done = std::move(done)](HttpResponse r) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    metrics_.Record(Metrics::RouteIndex("setUserData"), r.status, seconds);
    done(std::move(r));
  };
  std::optional<RecordWrite> write;
  std::int64_t account = 0;
  try {
    HttpResponse refusal;
    std::optional<Account> caller = Authenticate(request, refusal);
    if (!caller) return finish(std::move(refusal));
    write = ReadRecordWrite(request.body, refusal);
    if (!write) return finish(std::move(refusal));
    account = caller->id;
  } catch (const std::exception& e) {
    spdlog::error("request on setUserData failed: {}", e.what());
    return finish(ErrorResponse(dynamic_cast<const SqlError*>(&e) ? 503 : 500, "storage unavailable, try again"));
  }
  storage_.PutRecordAsync(account, std::move(*write), [finish](const std::exception_ptr& error, const WriteResult& result) {
    if (!error) return finish(WriteAnswer(result));
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      spdlog::error("storage failed on setUserData: {}", e.what());
    }
    finish(ErrorResponse(503, "storage unavailable, try again"));
  });
}

HttpResponse Service::Authorized(const HttpRequest& request, std::string_view route) {
  // Method first: a wrong method is the same answer for everyone and touches no account.
  const std::string& m = request.method;
  if (route == "cloud_values" && m != "PUT") return MethodNotAllowed("PUT");
  if (route == "friends_ranking" && m != "GET") return MethodNotAllowed("GET");
  if ((route == "friends" || StartsWith(request.path, kFunctionsPrefix)) && m != "POST")
    return MethodNotAllowed("POST");

  // Where the storage counts a record write in its own transaction (PostgreSQL), the request costs one
  // exchange with the database instead of two.
  bool counted = route == "setUserData" && limits_.requestsPerMinute > 0 && storage_.CountsRecordWrites();
  HttpResponse refusal;
  std::optional<Account> caller = Authenticate(request, refusal, !counted);
  if (!caller) return refusal;
  if (counted) return CountedRecordWrite(*caller, request.body);

  if (route == "cloud_values") return PutValues(*caller, request.body);
  if (route == "friends") return AddFriend(*caller, request.body);
  if (route == "friends_ranking") return FriendsRanking(*caller, request.queryKey.empty() ? "score" : request.queryKey);
  if (route == "unknown_function") return ErrorResponse(404, "no such cloud function");
  return Function(*caller, route, request.body);
}

HttpResponse Service::Function(const Account& caller, std::string_view name, const std::string& body) {
  HttpResponse error;
  auto data = ParseObject(body, error);
  if (!data) return error;
  if (name == "setUserData") {
    auto write = ReadRecordWrite(body, error);
    if (!write) return error;
    return WriteAnswer(storage_.PutRecord(caller.id, *write));
  }
  if (name == "getUserData") {
    // Stored already checked and in member order.
    auto record = storage_.GetRecord(caller.id);
    return RawJson(200, record ? protocol::GetUserDataAnswer(record->data, record->version)
                               : protocol::GetUserDataAnswer(std::nullopt, 0));
  }
  if (name == "setRankData") {
    auto it = data->find("content");
    if (it == data->end() || !it->is_string()) return ErrorResponse(400, "member content must be a string");
    const std::string& area = it->get_ref<const std::string&>();
    if (!catalog_.IsProvince(area)) return ErrorResponse(400, "content is not a province of the province table");
    if (!storage_.SetArea(caller.id, area)) return ErrorResponse(409, "the province is chosen once and cannot be changed");
    return Json(200, ojson{{"ok", true}});
  }
  if (name == protocol::kClaimSignIn) return ClaimSignIn(storage_, caller, *data);
  if (name == "getRank") {
    ojson rows = ojson::array();
    for (const auto& p : storage_.Rank()) {
      // The game reads a score as a 32-bit integer.
      std::int64_t s = std::clamp<std::int64_t>(p.score, INT32_MIN, INT32_MAX);
      rows.push_back(ojson{{"area", p.area}, {"score", s}});
    }
    return Json(200, ojson{{"data", rows}});
  }
  return Json(200, ojson{{"ok", true}});  // setRank: the connectivity test call
}

HttpResponse Service::PutValues(const Account& caller, const std::string& body) {
  HttpResponse error;
  auto data = ParseObject(body, error);
  if (!data) return error;
  auto list = data->find("KVDataList");
  if (list == data->end() || !list->is_array()) return ErrorResponse(400, "member KVDataList must be an array");
  if (list->size() > kMaxValues) return ErrorResponse(400, "KVDataList holds too many values");
  std::vector<std::pair<std::string, std::string>> kv;
  for (const auto& item : *list) {
    if (!item.is_object() || !item.contains("key") || !item.contains("value") || !item["key"].is_string() ||
        !item["value"].is_string())
      return ErrorResponse(400, "every KVDataList item needs the strings key and value");
    std::string key = item["key"], value = item["value"];
    if (key.empty() || key.size() > kMaxKeyLength) return ErrorResponse(400, "a key must hold 1 to 64 bytes");
    if (value.size() > kMaxValueLength) return ErrorResponse(400, "a value must hold at most 1024 bytes");
    if (key == protocol::kScoreKey) {
      std::int32_t score = 0;
      if (!protocol::ParseDecimal(value, score) || score < 0)
        return ErrorResponse(400, "a score must be a decimal integer from 0 to 2147483647");
      value = std::to_string(score);
    }
    kv.emplace_back(std::move(key), std::move(value));
  }
  storage_.SetValues(caller.id, kv);
  return NoContent();
}

HttpResponse Service::AddFriend(const Account& caller, const std::string& body) {
  HttpResponse error;
  auto data = ParseObject(body, error);
  if (!data) return error;
  auto it = data->find("inviteCode");
  if (it == data->end() || !it->is_string()) return ErrorResponse(400, "member inviteCode must be a string");
  auto other = storage_.AccountByInvite(it->get<std::string>());
  if (!other) return ErrorResponse(404, "no player has this invite code");
  if (other->id == caller.id) return ErrorResponse(400, "a player cannot befriend themselves");
  storage_.AddFriends(caller.id, other->id);
  return NoContent();
}

HttpResponse Service::FriendsRanking(const Account& caller, const std::string& key) {
  if (key.size() > kMaxKeyLength) return ErrorResponse(400, "a key must hold 1 to 64 bytes");
  auto entries = storage_.FriendsWithValue(caller.id, key);
  std::stable_sort(entries.begin(), entries.end(), [](const FriendEntry& a, const FriendEntry& b) {
    std::int64_t va = NumericValue(a.value), vb = NumericValue(b.value);
    return va != vb ? va > vb : a.nickname < b.nickname;
  });
  ojson rows = ojson::array();
  for (const auto& e : entries)
    rows.push_back(ojson{{"nickname", e.nickname}, {"avatarUrl", AvatarUrl(e.avatar)}, {"value", e.value},
                         {"self", e.id == caller.id}});
  return Json(200, ojson{{"data", rows}});
}

}  // namespace cloud
