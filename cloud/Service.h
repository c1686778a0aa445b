#pragma once
// The service's routes: one whole request in, one answer out. No HTTP transport here (see HttpServer), so
// the request handling can be driven directly by tests and the fuzz target.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/Catalog.h"
#include "cloud/Metrics.h"
#include "cloud/Storage.h"
#include "cloud/WallClock.h"

struct sockaddr;

namespace cloud {

struct HttpRequest {
  std::string method;
  std::string path;
  std::string queryKey;       // the query parameter "key", when given
  std::string authorization;  // the Authorization header
  std::string body;
  std::string clientAddress;  // the peer's address as text (IPv4 dotted, IPv6 colon form); empty if unknown
};

// The text of a peer's socket address, as HttpRequest::clientAddress holds it.
std::string AddressText(const ::sockaddr* address);

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // A body that lives as long as the service (pictures), answered without a copy.
  const char* staticData = nullptr;
  std::size_t staticSize = 0;
};

// The abuse bounds; 0 turns one off.
struct ServiceLimits {
  std::int64_t requestsPerMinute = 600;      // per account
  std::int64_t accountsPerAddressHour = 20;  // accounts made from one client address
  std::int64_t friendsPerPlayer = 500;
  std::int64_t friendRequestsPerHour = 60;   // per player
};

class Service;

// What the service answers, one row a route; the transport places requests by it (HttpServer).
struct Route {
  std::string_view method;  // the one method it answers (HEAD counts as GET); others get 405
  std::string_view path;    // exact, or every path under it when it ends in '/'; empty: every other path
  std::string_view label;   // its name in the metrics
  bool token = false;       // needs a bearer token
  bool writes = false;      // writes to the database (through the storage's committing thread)
  bool deferred = false;    // answered from the committing thread, after the commit (HandleDeferred)
  bool database = true;     // needs the database at all
  HttpResponse (Service::*answer)(const HttpRequest& request, const Account* caller) = nullptr;
  // The same answer with reads that answer later (Storage::ReadsLater), for HandleDeferred; none: answer.
  void (Service::*later)(const HttpRequest& request, const Account& caller, std::function<void(HttpResponse)> done) = nullptr;
};

class Service {
 public:
  // databaseOk: whether the database answers, as /healthz tells; none: always.
  Service(Storage& storage, const Catalog& catalog, Metrics& metrics, ServiceLimits limits = {},
          const WallClock& clock = TheSystemClock(), std::function<bool()> databaseOk = {});
  // Every request, deferred ones too (waiting for their answer).
  HttpResponse Handle(const HttpRequest& request);
  // done runs once with the answer, perhaps on another thread after this returns. For any route; the
  // deferred ones answer from the storage's committing thread.
  void HandleDeferred(const HttpRequest& request, std::function<void(HttpResponse)> done);

  static const Route& RouteOf(std::string_view path);
  // The routes' metrics labels, and those of requests that reach no route.
  static std::vector<std::string_view> Labels();

 private:
  static const Route kRoutes[];
  HttpResponse Run(const HttpRequest& request, const Route& route);
  void Record(const Route& route, int status, std::chrono::steady_clock::time_point start);
  HttpResponse Health(const HttpRequest& request, const Account* caller);
  HttpResponse MetricsText(const HttpRequest& request, const Account* caller);
  HttpResponse Avatar(const HttpRequest& request, const Account* caller);
  HttpResponse Share(const HttpRequest& request, const Account* caller);
  HttpResponse NoRoute(const HttpRequest& request, const Account* caller);
  HttpResponse NoFunction(const HttpRequest& request, const Account* caller);
  HttpResponse CreateAccount(const HttpRequest& request, const Account* caller);
  HttpResponse GetUserData(const HttpRequest& request, const Account* caller);
  void GetUserDataLater(const HttpRequest& request, const Account& caller, std::function<void(HttpResponse)> done);
  HttpResponse SetRankData(const HttpRequest& request, const Account* caller);
  HttpResponse GetRank(const HttpRequest& request, const Account* caller);
  HttpResponse SetRank(const HttpRequest& request, const Account* caller);
  HttpResponse SignIn(const HttpRequest& request, const Account* caller);
  HttpResponse PutValues(const HttpRequest& request, const Account* caller);
  HttpResponse AddFriend(const HttpRequest& request, const Account* caller);
  HttpResponse FriendsRanking(const HttpRequest& request, const Account* caller);
  // setUserData: checked here, stored and answered later.
  void SetUserData(const HttpRequest& request, const Account& caller, std::function<void(HttpResponse)> done);

  // The caller by the bearer token, counted against the rate limit; or the refusal.
  std::optional<Account> Authenticate(const HttpRequest& request, HttpResponse& refusal);
  // The same through the storage's later reads: then runs with the caller, or with none and the refusal.
  void AuthenticateLater(const HttpRequest& request, const Route& route,
                         const std::function<void(std::optional<Account>, HttpResponse)>& then);
  // The hash of the request's bearer token; none and the refusal when it has no well-formed one.
  static std::optional<std::string> TokenHash(const HttpRequest& request, HttpResponse& refusal);
  // The start of the current window of so many seconds, in seconds.
  std::int64_t Window(std::int64_t seconds) const;
  HttpResponse TooManyRequests(std::int64_t windowSeconds) const;
  // True when the event is one more than limit allows in the current window (limit 0: never).
  bool OverLimit(const std::string& event, std::int64_t limit, std::int64_t windowSeconds);
  static std::optional<RecordWrite> ReadRecordWrite(const std::string& body, HttpResponse& refusal);
  static HttpResponse WriteAnswer(const WriteResult& result);

  Storage& storage_;
  const Catalog& catalog_;
  Metrics& metrics_;
  ServiceLimits limits_;
  const WallClock& clock_;
  std::function<bool()> databaseOk_;
};

HttpResponse ErrorResponse(int status, const std::string& message);

}  // namespace cloud
