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

namespace cloud {

struct HttpRequest {
  std::string method;
  std::string path;
  std::string queryKey;       // the query parameter "key", when given
  std::string authorization;  // the Authorization header
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // A body that lives as long as the service (pictures), answered without a copy.
  const char* staticData = nullptr;
  std::size_t staticSize = 0;
};

struct ServiceLimits {
  std::int64_t requestsPerMinute = 600;  // per account; 0: no limit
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
  HttpResponse CreateAccount();
  HttpResponse Authorized(const HttpRequest& request, std::string_view route);
  // The caller by the bearer token, counted against the rate limit; or the refusal.
  // count false: the caller counts the request itself.
  std::optional<Account> Authenticate(const HttpRequest& request, HttpResponse& refusal, bool count = true);
  static std::int64_t RateWindow();  // the start of the current rate-limit minute, in seconds
  static HttpResponse TooManyRequests();
  static std::optional<RecordWrite> ReadRecordWrite(const std::string& body, HttpResponse& refusal);
  static HttpResponse WriteAnswer(const WriteResult& result);
  HttpResponse CountedRecordWrite(const Account& caller, const std::string& body);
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
