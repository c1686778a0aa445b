/*
 * Answers the HTTP API: the path picks a row of kRoutes, whose flags and member pointers decide
 * the checks to make and the method that builds the answer. Handle returns the answer to its
 * caller, while HandleDeferred passes it to a callback, which may run only once storage has
 * replied. On both ways the HTTP method is checked first, then, where the row asks for them, the
 * bearer token and the account's request rate, and the body last. Storage failures become 503 and
 * other standard exceptions 500, and both ways record status and time in the metrics.
 */
#include "cloud/Service.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <mutex>
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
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

// This prefix and the one below must equal their rows in kRoutes: Avatar and Share cut that many
// characters off the path.
constexpr std::string_view kAvatarsPrefix = "/v1/avatars/";
constexpr std::string_view kSharePrefix = "/v1/share/";
constexpr std::size_t kTokenHexLength = 64;  // 256 bits
// Lengths are in bytes. The refusals in PutValues and FriendsRanking spell out 64 and 1024, so a
// change here needs a change there.
constexpr std::size_t kMaxValues = 32, kMaxKeyLength = 64, kMaxValueLength = 1024;
constexpr std::int64_t kMinute = 60;

// Nicknames are two festive words: about four thousand names before one repeats.
constexpr const char* kNickFirst[] = {"吉祥", "如意", "福满", "安康", "欢喜", "锦绣", "富贵", "平安",
                                      "团圆", "喜乐", "顺遂", "长乐", "瑞雪", "春风", "金玉", "满堂"};
constexpr const char* kNickSecond[] = {"锦鲤", "灯笼", "喜鹊", "元宝", "年糕", "汤圆", "春燕", "福娃",
                                       "红梅", "糖葫芦", "小福星", "饺子", "爆竹", "剪纸", "金橘", "窗花"};

// ordered_json writes the members in the order they were added. dump throws on text that is not
// valid UTF-8.
HttpResponse Json(int status, const ojson& body) {
  HttpResponse r;
  r.status = status;
  r.body = body.dump();
  return r;
}

// The body goes out as given, so it must be finished JSON already; a stored record is thus sent
// without being parsed again.
HttpResponse RawJson(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

HttpResponse NoContent() {
  HttpResponse r;
  r.status = 204;
  // A 204 carries no body, so it names no content type either.
  r.contentType.clear();
  return r;
}

// HTTP requires a 405 to list the permitted methods in Allow; the same text also goes into the
// message.
HttpResponse MethodNotAllowed(std::string_view allow) {
  HttpResponse r = ErrorResponse(405, "method not allowed; use " + std::string(allow));
  r.headers.emplace_back("Allow", std::string(allow));
  return r;
}

// substr stops at the end of s, so a text shorter than the prefix compares unequal and nothing
// throws.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A NUL in any member name or string: PostgreSQL would store the text cut short.
bool HoldsNul(const json& j) {
  if (j.is_string()) return j.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (j.is_object()) {
    for (const auto& [k, v] : j.items())
      if (k.find('\0') != std::string::npos || HoldsNul(v)) return true;
  } else if (j.is_array()) {
    for (const auto& v : j)
      if (HoldsNul(v)) return true;
  }
  return false;
}

// The body as a JSON object, or the error answer to give.
std::optional<json> ParseObject(const std::string& body, HttpResponse& error) {
  json j = ParseJsonBody(body);
  if (j.is_discarded()) {
    error = ErrorResponse(400, "the body is not valid JSON");
    return std::nullopt;
  }
  // An array, a number or null is valid JSON too, but the handlers look members up by name and
  // need an object.
  if (!j.is_object()) {
    error = ErrorResponse(400, "the body must be a JSON object");
    return std::nullopt;
  }
  if (HoldsNul(j)) {
    error = ErrorResponse(400, "the body holds a NUL character");
    return std::nullopt;
  }
  return j;
}

// The whole text must be one number that fits 64 bits, else the result is 0: "12" gives 12 and
// "-5" gives -5, while "12a", "+5" and an empty text give 0.
std::int64_t NumericValue(const std::string& v) {
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  return (ec == std::errc() && end == v.data() + v.size()) ? n : 0;
}

// The path leads back to the avatars route, so the id with ".png" is what Avatar later hands to
// the catalog.
std::string AvatarUrl(const std::string& id) { return std::string(kAvatarsPrefix) + id + ".png"; }

// The picture is not copied: the response only points at the bytes, which must stay in place until
// it has been sent. Clients may cache it for 86400 seconds, one day.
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

std::string AddressText(const ::sockaddr* address) {
  // Large enough for the longer IPv6 form, and empty from the start, so that an address of another
  // family gives an empty text.
  char text[INET6_ADDRSTRLEN] = "";
  if (!address) return "";
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  return text;
}

// The message passes through the JSON writer, so quotes or backslashes in it are escaped.
HttpResponse ErrorResponse(int status, const std::string& message) {
  return Json(status, ojson{{"errMsg", message}});
}

// Exact paths before the prefixes under them; the last row takes every other path.
const Route Service::kRoutes[] = {
    {"POST", "/v1/accounts", "accounts", false, true, false, true, &Service::CreateAccount},
    {"POST", "/v1/functions/setUserData", "setUserData", true, true, true, true, nullptr},
    {"POST", "/v1/functions/getUserData", "getUserData", true, false, false, true, &Service::GetUserData,
     &Service::GetUserDataLater},
    {"POST", "/v1/functions/setRankData", "setRankData", true, true, false, true, &Service::SetRankData},
    {"POST", "/v1/functions/getRank", "getRank", true, false, false, true, &Service::GetRank},
    {"POST", "/v1/functions/setRank", "setRank", true, false, false, true, &Service::SetRank},
    {"POST", "/v1/functions/claimSignIn", "claimSignIn", true, true, false, true, &Service::SignIn},
    {"POST", "/v1/functions/", "unknown_function", true, false, false, true, &Service::NoFunction},
    {"PUT", "/v1/cloud-values", "cloud_values", true, true, false, true, &Service::PutValues},
    {"POST", "/v1/friends", "friends", true, true, false, true, &Service::AddFriend},
    {"GET", "/v1/friends/ranking", "friends_ranking", true, false, false, true, &Service::FriendsRanking},
    {"GET", "/v1/avatars/", "avatars", false, false, false, false, &Service::Avatar},
    {"GET", "/v1/share/", "share", false, false, false, false, &Service::Share},
    {"GET", protocol::kHealthPath, "healthz", false, false, false, false, &Service::Health},
    {"GET", "/metrics", "metrics", false, false, false, false, &Service::MetricsText},
    {"", "", "other", false, false, false, false, &Service::NoRoute},
};

Service::Service(Storage& storage, const Catalog& catalog, Metrics& metrics, ServiceLimits limits,
                 const WallClock& clock, std::function<bool()> databaseOk)
    : storage_(storage), catalog_(catalog), metrics_(metrics), limits_(limits), clock_(clock),
      databaseOk_(std::move(databaseOk)) {
  // Requests are built on one thread and freed on another (the committing thread): glibc would hand the
  // freed top of an arena back to the kernel at once, each time at the cost of a TLB flush on every core.
  static std::once_flag heap;
  // The setting, 64 MiB, holds for the whole process and not for one Service, hence a single call
  // however many are constructed.
  std::call_once(heap, [] { mallopt(M_TRIM_THRESHOLD, 64 << 20); });
}

// A row whose path ends in '/' takes the paths that start with it; other rows need an exact match.
// "/v1/functions/getRank" has its own row, while "/v1/functions/abc" falls to the "/v1/functions/"
// row. The first match wins, so the order of the table matters. The empty path is tested before
// back(), which needs at least one character.
const Route& Service::RouteOf(std::string_view path) {
  for (const Route& r : kRoutes) {
    bool under = !r.path.empty() && r.path.back() == '/';
    if (under ? StartsWith(path, r.path) : r.path == path || r.path.empty()) return r;
  }
  return kRoutes[std::size(kRoutes) - 1];
}

std::vector<std::string_view> Service::Labels() {
  // The transport's own answers (bad framing, too many connections) first; "other" last, as Metrics wants.
  std::vector<std::string_view> labels{"refused"};
  // The table's last row is labelled "other", so a new route must go in above it to keep that
  // label last.
  for (const Route& r : kRoutes) labels.push_back(r.label);
  return labels;
}

// The time runs from before authentication until the answer is ready, so on deferred routes it
// includes the wait for storage.
void Service::Record(const Route& route, int status, std::chrono::steady_clock::time_point start) {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  metrics_.Record(metrics_.RouteIndex(route.label), status, seconds);
  spdlog::debug("{} -> {} in {:.0f} us", route.label, status, seconds * 1e6);
}

// The blocking way in. For a deferred row it waits until the callback has delivered the answer, so
// it must not be called on the thread that is to run that callback: the wait would not end.
HttpResponse Service::Handle(const HttpRequest& request) {
  const Route& route = RouteOf(request.path);
  if (route.deferred) {
    // std::function needs a callable that can be copied and a promise can only be moved, hence the
    // shared pointer.
    auto answer = std::make_shared<std::promise<HttpResponse>>();
    HandleDeferred(request, [answer](HttpResponse r) { answer->set_value(std::move(r)); });
    // Returns before the Record call below, because HandleDeferred has recorded this request
    // already.
    return answer->get_future().get();
  }
  auto start = std::chrono::steady_clock::now();
  HttpResponse response = Run(request, route);
  Record(route, response.status, start);
  return response;
}

namespace {

// A refusal for a database that did not answer says when to come back.
HttpResponse WithRetryAfter(HttpResponse r) {
  // An answer that already names its own waiting time keeps it; only a 503 without one gets the
  // one second.
  bool has = std::any_of(r.headers.begin(), r.headers.end(), [](const auto& h) { return h.first == "Retry-After"; });
  if (r.status == 503 && !has) r.headers.emplace_back("Retry-After", "1");
  return r;
}

// The answer to a failure while handling the route.
HttpResponse Failed(std::string_view route) {
  // Call this only from inside a catch block: the bare throw raises the exception being handled
  // again, so that its type can choose the answer, and with none in flight it would end the
  // process. The details go to the log, the client gets a general message.
  try {
    throw;
  } catch (const SqlError& e) {
    spdlog::error("storage failed on {}: {}", route, e.what());
    return WithRetryAfter(ErrorResponse(503, "storage unavailable, try again"));
  } catch (const std::exception& e) {
    spdlog::error("request on {} failed: {}", route, e.what());
    return ErrorResponse(500, "internal error");
  }
}

// Storage callbacks carry their failure as a pointer; rethrowing it makes it the current
// exception, which Failed needs. The pointer must not be null, so callers test it first.
HttpResponse FailedWith(const std::exception_ptr& error, std::string_view route) {
  try {
    std::rethrow_exception(error);
  } catch (...) {
    return Failed(route);
  }
}

}  // namespace

HttpResponse Service::Run(const HttpRequest& request, const Route& route) {
  // Method first: a wrong method is the same answer for everyone and touches no account.
  if (!route.method.empty() && request.method != route.method) return MethodNotAllowed(route.method);
  try {
    std::optional<Account> caller;
    // Rows without a token pass a null caller on. A method that uses its caller therefore needs a
    // row that asks for the token.
    if (route.token) {
      HttpResponse refusal;
      caller = Authenticate(request, refusal);
      if (!caller) return refusal;
    }
    // Handlers may throw: the catch below turns that into an answer. A 503 that a handler returns
    // itself also gets its Retry-After here.
    return WithRetryAfter((this->*route.answer)(request, caller ? &*caller : nullptr));
  } catch (...) {
    return Failed(route.label);
  }
}

// Three ways lead to done: rows with a later method authenticate and answer through callbacks;
// rows that are not deferred run at once; the deferred row authenticates here and leaves its
// answer to the write. done may therefore run before this call returns, or afterwards on whichever
// thread storage calls back.
void Service::HandleDeferred(const HttpRequest& request, std::function<void(HttpResponse)> done) {
  const Route& route = RouteOf(request.path);
  auto start = std::chrono::steady_clock::now();
  // Wraps done so that each way out records the request first. The route is held by reference,
  // which is sound because it lies in the static table; the service itself must outlive the
  // answers still pending.
  auto finish = [this, &route, start, done = std::move(done)](HttpResponse r) {
    Record(route, r.status, start);
    done(std::move(r));
  };
  if (route.later && request.method == route.method) {
    // The request outlives this call when the token's account is read later.
    auto held = std::make_shared<HttpRequest>(request);
    // held is captured to keep the copy alive until route.later has been called. A later method
    // that needs the request after it returns must keep what it needs itself.
    return AuthenticateLater(*held, route, [this, &route, held, finish](std::optional<Account> caller, HttpResponse refusal) {
      if (!caller) return finish(std::move(refusal));
      (this->*route.later)(*held, *caller, finish);
    });
  }
  // A deferred row gets to Run only with the wrong method, which Run refuses before it would call
  // the row's null answer pointer.
  if (!route.deferred || request.method != route.method) return finish(Run(request, route));
  std::optional<Account> caller;
  try {
    HttpResponse refusal;
    caller = Authenticate(request, refusal);
    if (!caller) return finish(std::move(refusal));
  } catch (...) {
    return finish(Failed(route.label));
  }
  SetUserData(request, *caller, std::move(finish));
}

// The body is read and checked before the write is handed over, so the callback needs nothing from
// the request and the caller may drop it after this call.
void Service::SetUserData(const HttpRequest& request, const Account& caller, std::function<void(HttpResponse)> done) {
  HttpResponse refusal;
  std::optional<RecordWrite> write = ReadRecordWrite(request.body, refusal);
  if (!write) return done(std::move(refusal));
  // The error is looked at first; the result counts only when there is none.
  storage_.PutRecord(caller.id, std::move(*write), [done = std::move(done)](const std::exception_ptr& error, const WriteResult& result) {
    done(error ? FailedWith(error, "setUserData") : WriteAnswer(result));
  });
}

// Without a databaseOk_ function the database is reported as ok.
HttpResponse Service::Health(const HttpRequest&, const Account*) {
  // The process answers (200) whatever the database does; the body says which.
  bool ok = !databaseOk_ || databaseOk_();
  return RawJson(200, std::string(R"({"ok":true,"database":")") + (ok ? "ok" : "unavailable") + "\"}");
}

HttpResponse Service::MetricsText(const HttpRequest&, const Account*) {
  HttpResponse r;
  r.contentType = "text/plain; version=0.0.4";
  r.body = metrics_.Text();
  return r;
}

// RouteOf matched the prefix, so the path is long enough for substr, which would throw otherwise:
// "/v1/avatars/a.png" leaves "a.png".
HttpResponse Service::Avatar(const HttpRequest& request, const Account*) {
  return Picture(catalog_.AvatarPng(request.path.substr(kAvatarsPrefix.size())));
}

HttpResponse Service::Share(const HttpRequest& request, const Account*) {
  return Picture(catalog_.SharePng(request.path.substr(kSharePrefix.size())));
}

HttpResponse Service::NoRoute(const HttpRequest&, const Account*) { return ErrorResponse(404, "no such route"); }

HttpResponse Service::NoFunction(const HttpRequest&, const Account*) {
  return ErrorResponse(404, "no such cloud function");
}

HttpResponse Service::CreateAccount(const HttpRequest& request, const Account*) {
  constexpr std::int64_t kHour = 3600;
  // Counted before anything is created. The word in front of the address keeps these counters
  // apart from those of AddFriend, which share the same CountEvent call.
  if (OverLimit("accounts " + request.clientAddress, limits_.accountsPerAddressHour, kHour))
    return TooManyRequests(kHour);
  // 32 random bytes written as 64 hex digits, the length TokenHash insists on. The token itself
  // appears only in this answer; storage is given its hash.
  std::string token = RandomHex(kTokenHexLength / 2);
  std::uint64_t pick = RandomU64();
  NewAccount a;
  a.tokenHash = Sha256Hex(token);
  // Both lists hold 16 words, so the lowest four bits choose the first word and the next four the
  // second: a pick of 35 takes index 3 and then index 2.
  a.nickname = std::string(kNickFirst[pick % std::size(kNickFirst)]) +
               kNickSecond[(pick / std::size(kNickFirst)) % std::size(kNickSecond)];
  const auto& avatars = catalog_.AvatarIds();
  // The upper half of pick is used, so the avatar does not depend on the bits that chose the name.
  // The catalog must hold at least one avatar, or this divides by zero.
  a.avatar = avatars[(pick >> 32) % avatars.size()];
  Account acc = storage_.CreateAccount(a);
  return Json(200, ojson{{"token", token},
                         {"nickname", acc.nickname},
                         {"avatarUrl", AvatarUrl(acc.avatar)},
                         {"inviteCode", acc.inviteCode}});
}

// Returns the account, or nothing with refusal filled in. A storage failure is thrown, so callers
// keep this call inside their try block.
std::optional<Account> Service::Authenticate(const HttpRequest& request, HttpResponse& refusal) {
  std::optional<std::string> hash = TokenHash(request, refusal);
  if (!hash) return std::nullopt;
  std::optional<Account> caller = storage_.AccountByTokenHash(*hash);
  if (!caller) {
    refusal = ErrorResponse(401, "unknown token");
    return std::nullopt;
  }
  // The rate is counted per account and so can only be checked once the token is known to belong
  // to one. A limit of 0 or less switches the check off.
  if (limits_.requestsPerMinute > 0 &&
      !storage_.AdmitRequest(caller->id, Window(kMinute), limits_.requestsPerMinute)) {
    refusal = TooManyRequests(kMinute);
    return std::nullopt;
  }
  return caller;
}

// The same checks as Authenticate in the same order, with storage answering through callbacks; a
// change to one belongs in the other. The request is read only before this call returns, and
// failures reach then as a finished refusal.
void Service::AuthenticateLater(const HttpRequest& request, const Route& route,
                                const std::function<void(std::optional<Account>, HttpResponse)>& then) {
  HttpResponse refusal;
  std::optional<std::string> hash = TokenHash(request, refusal);
  if (!hash) return then(std::nullopt, std::move(refusal));
  storage_.AccountByTokenHashLater(*hash, [this, &route, then](const std::exception_ptr& error, std::optional<Account> caller) {
    // Must come before the test for a missing account, or a storage failure would be answered as
    // 401 "unknown token" and not as 503.
    if (error) return then(std::nullopt, FailedWith(error, route.label));
    if (!caller) return then(std::nullopt, ErrorResponse(401, "unknown token"));
    if (limits_.requestsPerMinute <= 0) return then(std::move(caller), {});
    // The inner callback takes its own copies of the account and of then, since the outer callback
    // may have ended by the time it runs.
    storage_.AdmitRequestLater(caller->id, Window(kMinute), limits_.requestsPerMinute,
                               [this, &route, then, caller](const std::exception_ptr& failed, bool admitted) {
                                 if (failed) return then(std::nullopt, FailedWith(failed, route.label));
                                 if (!admitted) return then(std::nullopt, TooManyRequests(kMinute));
                                 then(caller, {});
                               });
  });
}

std::optional<std::string> Service::TokenHash(const HttpRequest& request, HttpResponse& refusal) {
  constexpr std::string_view kBearer = "Bearer ";
  std::string_view auth = request.authorization;
  if (!StartsWith(auth, kBearer)) {
    refusal = ErrorResponse(401, "missing bearer token");
    return std::nullopt;
  }
  std::string token(auth.substr(kBearer.size()));
  // Anything but 64 hex digits is refused here, before a hash is made or storage is asked.
  bool wellFormed = token.size() == kTokenHexLength &&
                    std::all_of(token.begin(), token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  if (!wellFormed) {
    refusal = ErrorResponse(401, "malformed bearer token");
    return std::nullopt;
  }
  // CreateAccount hashed the token in lowercase, so a token sent in uppercase must be lowered to
  // give the same hash.
  std::transform(token.begin(), token.end(), token.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return Sha256Hex(token);
}

// The start of the fixed window that holds the present second: at second 125 a 60-second window
// began at 120. Requests of the same window thus share one counter, and the next window starts a
// new one.
std::int64_t Service::Window(std::int64_t seconds) const {
  std::int64_t now = clock_.NowMs() / 1000;
  return now - now % seconds;
}

HttpResponse Service::TooManyRequests(std::int64_t windowSeconds) const {
  std::int64_t now = clock_.NowMs() / 1000;
  HttpResponse r = ErrorResponse(429, "too many requests; try again later");
  // The seconds left in the window: at second 125, in the window from 120 to 180, that is 55. At
  // least 1 is sent, whatever the two clock readings give.
  r.headers.emplace_back("Retry-After",
                         std::to_string(std::max<std::int64_t>(1, Window(windowSeconds) + windowSeconds - now)));
  return r;
}

// With a limit of 5 a count of 5 still passes and 6 is refused. A limit of 0 or less returns at
// once and counts nothing.
bool Service::OverLimit(const std::string& event, std::int64_t limit, std::int64_t windowSeconds) {
  return limit > 0 && storage_.CountEvent(event, Window(windowSeconds)) > limit;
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
  // The text and the score come from the same record, and only after the request was read without
  // fault, because RecordScore expects a sound record.
  return RecordWrite{protocol::CanonicalRecord(request.record), RecordScore(request.record), request.conditional,
                     request.baseVersion};
}

// A write that was not stored is answered with 409 and the record and version that storage
// reported.
HttpResponse Service::WriteAnswer(const WriteResult& result) {
  if (result.stored) return RawJson(200, protocol::SetUserDataAnswer(result.version));
  return RawJson(409, protocol::ConflictAnswer(result.current, result.version));
}

namespace {
// Stored already checked and in member order.
HttpResponse RecordAnswer(const std::optional<StoredRecord>& record) {
  // Without a record the answer has no data and version 0. Stored versions start at 1, so 0 cannot
  // be mistaken for a record.
  return RawJson(200, record ? protocol::GetUserDataAnswer(record->data, record->version)
                             : protocol::GetUserDataAnswer(std::nullopt, 0));
}
}  // namespace

HttpResponse Service::GetUserData(const HttpRequest& request, const Account* caller) {
  HttpResponse error;
  // The body must be a JSON object, but none of its members are read.
  if (!ParseObject(request.body, error)) return error;
  return RecordAnswer(storage_.GetRecord(caller->id));
}

// Gives the same answers as GetUserData. The body is checked before storage is asked, so the
// callback does not touch the request.
void Service::GetUserDataLater(const HttpRequest& request, const Account& caller, std::function<void(HttpResponse)> done) {
  HttpResponse error;
  if (!ParseObject(request.body, error)) return done(std::move(error));
  storage_.GetRecordLater(caller.id, [done = std::move(done)](const std::exception_ptr& e, const std::optional<StoredRecord>& record) {
    done(e ? FailedWith(e, "getUserData") : RecordAnswer(record));
  });
}

HttpResponse Service::SetRankData(const HttpRequest& request, const Account* caller) {
  HttpResponse error;
  auto data = ParseObject(request.body, error);
  if (!data) return error;
  auto it = data->find("content");
  if (it == data->end() || !it->is_string()) return ErrorResponse(400, "member content must be a string");
  const std::string& area = it->get_ref<const std::string&>();
  if (!catalog_.IsProvince(area)) return ErrorResponse(400, "content is not a province of the province table");
  // The province must be in the catalog's table before storage is asked; a false result means that
  // the choice was refused, not that storage failed.
  if (!storage_.SetArea(caller->id, area)) return ErrorResponse(409, "the province is chosen once and cannot be changed");
  return Json(200, ojson{{"ok", true}});
}

HttpResponse Service::SignIn(const HttpRequest& request, const Account* caller) {
  HttpResponse error;
  auto data = ParseObject(request.body, error);
  if (!data) return error;
  return ClaimSignIn(storage_, *caller, *data);
}

HttpResponse Service::GetRank(const HttpRequest& request, const Account*) {
  HttpResponse error;
  if (!ParseObject(request.body, error)) return error;
  // An array from the start, so that an empty ranking gives "data": [] and not null.
  ojson rows = ojson::array();
  for (const auto& p : storage_.Rank()) {
    // The game reads a score as a 32-bit integer.
    std::int64_t s = std::clamp<std::int64_t>(p.score, INT32_MIN, INT32_MAX);
    rows.push_back(ojson{{"area", p.area}, {"score", s}});
  }
  return Json(200, ojson{{"data", rows}});
}

// The connectivity test call.
HttpResponse Service::SetRank(const HttpRequest& request, const Account*) {
  HttpResponse error;
  if (!ParseObject(request.body, error)) return error;
  return Json(200, ojson{{"ok", true}});
}

// The list is checked to its end before SetValues is called, so one bad item refuses the request
// and none of its values are stored.
HttpResponse Service::PutValues(const HttpRequest& request, const Account* caller) {
  HttpResponse error;
  auto data = ParseObject(request.body, error);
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
      // The score is written back from the parsed number, so its text is plain decimal, which
      // NumericValue reads in full when FriendsRanking sorts.
      value = std::to_string(score);
    }
    kv.emplace_back(std::move(key), std::move(value));
  }
  storage_.SetValues(caller->id, kv);
  return NoContent();
}

HttpResponse Service::AddFriend(const HttpRequest& request, const Account* caller) {
  HttpResponse error;
  auto data = ParseObject(request.body, error);
  if (!data) return error;
  auto it = data->find("inviteCode");
  if (it == data->end() || !it->is_string()) return ErrorResponse(400, "member inviteCode must be a string");
  // Every request counts, so that invite codes cannot be tried at speed either.
  constexpr std::int64_t kHour = 3600;
  if (OverLimit("friend requests " + std::to_string(caller->id), limits_.friendRequestsPerHour, kHour))
    return TooManyRequests(kHour);
  auto other = storage_.AccountByInvite(it->get<std::string>());
  if (!other) return ErrorResponse(404, "no player has this invite code");
  // Only the lookup shows whose code it is, so a player's own code can be told apart no earlier
  // than here.
  if (other->id == caller->id) return ErrorResponse(400, "a player cannot befriend themselves");
  // A limit of 0 or less means no limit, passed on as the largest 64-bit number.
  std::int64_t most = limits_.friendsPerPlayer > 0 ? limits_.friendsPerPlayer : INT64_MAX;
  if (!storage_.AddFriends(caller->id, other->id, most))
    return ErrorResponse(409, "one of the two players has as many friends as a player may have");
  return NoContent();
}

HttpResponse Service::FriendsRanking(const HttpRequest& request, const Account* caller) {
  // Both branches give a new string, and binding it to the reference keeps it alive to the end of
  // the method.
  const std::string& key = request.queryKey.empty() ? std::string(protocol::kScoreKey) : request.queryKey;
  if (key.size() > kMaxKeyLength) return ErrorResponse(400, "a key must hold 1 to 64 bytes");
  auto entries = storage_.FriendsWithValue(caller->id, key);
  // Largest number first, compared as numbers: "12" comes before "9", which a text comparison
  // would turn round. Values that are missing or not numeric count as 0. Equal numbers are ordered
  // by nickname, and entries equal in both keep the order storage gave them.
  std::stable_sort(entries.begin(), entries.end(), [](const FriendEntry& a, const FriendEntry& b) {
    std::int64_t va = NumericValue(a.value), vb = NumericValue(b.value);
    return va != vb ? va > vb : a.nickname < b.nickname;
  });
  ojson rows = ojson::array();
  // The value goes out as the stored text, even where sorting took it as 0. The caller's own row,
  // when present, is marked by self.
  for (const auto& e : entries)
    rows.push_back(ojson{{"nickname", e.nickname}, {"avatarUrl", AvatarUrl(e.avatar)}, {"value", e.value},
                         {"self", e.id == caller->id}});
  return Json(200, ojson{{"data", rows}});
}

}  // namespace cloud
