// libFuzzer target over the service's request handling: route, method, query key, Authorization header and
// body go to the routes and cloud functions over a real SQLite store.
//
// Input: four lines (method, path, key, authorization) and the body after them. An authorization of "A" or
// "B" stands for the bearer token of one of two real accounts, so the functions behind the check are reached.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <string>

#include "cloud/Catalog.h"
#include "cloud/Metrics.h"
#include "cloud/Service.h"
#include "cloud/Storage.h"

namespace {

struct World {
  std::filesystem::path dir;
  std::unique_ptr<cloud::Storage> storage;
  cloud::Catalog catalog;
  cloud::Metrics metrics{cloud::Service::Labels()};
  std::unique_ptr<cloud::Service> service;
  std::string tokenA, tokenB;

  World() {
    spdlog::set_level(spdlog::level::off);
    dir = std::filesystem::temp_directory_path() / ("cloud-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    storage = cloud::OpenStorage("sqlite:" + (dir / "cloud.db").string(), 1);
    catalog = cloud::Catalog::Load(BLESSING_ASSETS_DIR);
    cloud::ServiceLimits limits;
    limits.requestsPerMinute = 0;
    service = std::make_unique<cloud::Service>(*storage, catalog, metrics, limits);
    tokenA = NewToken();
    tokenB = NewToken();
  }
  ~World() {
    service.reset();
    storage.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string NewToken() {
    cloud::HttpRequest r;
    r.method = "POST";
    r.path = "/v1/accounts";
    return nlohmann::json::parse(service->Handle(r).body)["token"];
  }
};

World& TheWorld() {
  static World w;
  return w;
}

std::string Line(const std::string& in, std::size_t& at) {
  auto end = in.find('\n', at);
  if (end == std::string::npos) end = in.size();
  std::string line = in.substr(at, end - at);
  at = end < in.size() ? end + 1 : end;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = TheWorld();
  std::string in(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  cloud::HttpRequest r;
  r.method = Line(in, at);
  r.path = Line(in, at);
  r.queryKey = Line(in, at);
  std::string auth = Line(in, at);
  if (auth == "A") auth = "Bearer " + w.tokenA;
  else if (auth == "B") auth = "Bearer " + w.tokenB;
  r.authorization = auth;
  r.body = in.substr(at);
  cloud::HttpResponse resp = w.service->Handle(r);
  // Every answer is a status the service gives, and every error carries its message as JSON.
  if (resp.status < 200 || resp.status > 599) __builtin_trap();
  if (resp.status >= 400) {
    auto j = nlohmann::json::parse(resp.body, nullptr, false);
    if (!j.is_object() || !j.contains("errMsg")) __builtin_trap();
  }
  return 0;
}
