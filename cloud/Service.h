#pragma once
// The service's routes: one whole request in, one answer out. No HTTP transport here (see HttpServer), so
// the request handling can be driven directly by tests and the fuzz target.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/Catalog.h"
#include "cloud/Metrics.h"
#include "cloud/Storage.h"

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

class Service {
 public:
  Service(Storage& storage, const Catalog& catalog, Metrics& metrics, ServiceLimits limits = {});
  HttpResponse Handle(const HttpRequest& request);
  // The metrics label of a path and method, without running anything.
  static std::string_view RouteOf(const std::string& method, const std::string& path);
  // Requests that write (and so wait for the database's commit).
  static bool Writes(const std::string& method, const std::string& path);
  // Requests answered through HandleDeferred: the record writes, which the storage may commit later
  // together with others.
  static bool Deferred(const std::string& method, const std::string& path);
  // done runs once with the answer, perhaps on another thread after this returns.
  void HandleDeferred(const HttpRequest& request, std::function<void(HttpResponse)> done);

 private:
  HttpResponse Dispatch(const HttpRequest& request, std::string_view route);
  HttpResponse CreateAccount(const HttpRequest& request);
  HttpResponse Authorized(const HttpRequest& request, std::string_view route);
  // The caller by the bearer token, counted against the rate limit; or the refusal.
  std::optional<Account> Authenticate(const HttpRequest& request, HttpResponse& refusal);
  // The start of the current window of so many seconds, in seconds.
  static std::int64_t Window(std::int64_t seconds);
  static HttpResponse TooManyRequests(std::int64_t windowSeconds);
  // True when the event is one more than limit allows in the current window (limit 0: never).
  bool OverLimit(const std::string& event, std::int64_t limit, std::int64_t windowSeconds);
  static std::optional<RecordWrite> ReadRecordWrite(const std::string& body, HttpResponse& refusal);
  static HttpResponse WriteAnswer(const WriteResult& result);
  HttpResponse Function(const Account& caller, std::string_view name, const std::string& body);
  HttpResponse PutValues(const Account& caller, const std::string& body);
  HttpResponse AddFriend(const Account& caller, const std::string& body);
  HttpResponse FriendsRanking(const Account& caller, const std::string& key);

  Storage& storage_;
  const Catalog& catalog_;
  Metrics& metrics_;
  ServiceLimits limits_;
};

HttpResponse ErrorResponse(int status, const std::string& message);

}  // namespace cloud
