#pragma once
// What the cloud service's tests share: a fresh database on the backend under test (SQLite in a temp
// directory, or a new database on the test PostgreSQL server), a server on a free loopback port, and a
// small client.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "cloud/CloudServer.h"
#include "cloud/Random.h"
#include "cloud/Sql.h"

namespace cloudtest {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Set when ctest runs the suite against the PostgreSQL server of the test harness.
inline bool OnPostgres() { return std::getenv("BLESSING_CLOUD_PG_URL_FILE") || std::getenv("BLESSING_CLOUD_PG_URL"); }

inline std::string PostgresAdminUrl() {
  if (const char* url = std::getenv("BLESSING_CLOUD_PG_URL")) return url;
  if (const char* file = std::getenv("BLESSING_CLOUD_PG_URL_FILE")) {
    std::ifstream in(file);
    std::string url;
    std::getline(in, url);
    return url;
  }
  return {};
}

// A database of its own for one test: dropped (PostgreSQL) or removed with its directory (SQLite) after.
class TestDatabase {
 public:
  TestDatabase() {
    dir_ = fs::temp_directory_path() / ("cloud-test-" + cloud::RandomHex(6));
    fs::create_directories(dir_);
    if (!OnPostgres()) {
      url_ = "sqlite:" + (dir_ / "cloud.db").string();
      return;
    }
    admin_ = PostgresAdminUrl();
    if (admin_.empty()) throw std::runtime_error("no test PostgreSQL server (BLESSING_CLOUD_PG_URL_FILE)");
    name_ = "t_" + cloud::RandomHex(6);
    cloud::OpenPostgres(admin_)->Execute("CREATE DATABASE " + name_);
    url_ = admin_.substr(0, admin_.rfind('/') + 1) + name_;
  }
  ~TestDatabase() {
    if (!name_.empty()) {
      try {
        cloud::OpenPostgres(admin_)->Execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
      } catch (...) {
      }
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& Url() const { return url_; }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
  std::string url_, admin_, name_;
};

struct Player {
  std::string token, nickname, avatarUrl, inviteCode;
};

class Client {
 public:
  explicit Client(std::uint16_t port) : http_("127.0.0.1", port) {
    http_.set_connection_timeout(5);
    http_.set_read_timeout(15);
  }
  httplib::Result Post(const std::string& path, const std::string& body, const std::string& token = "",
                       httplib::Headers extra = {}) {
    if (!token.empty()) extra.emplace("Authorization", "Bearer " + token);
    return http_.Post(path, extra, body, "application/json");
  }
  httplib::Result Put(const std::string& path, const std::string& body, const std::string& token) {
    return http_.Put(path, {{"Authorization", "Bearer " + token}}, body, "application/json");
  }
  httplib::Result Get(const std::string& path, const std::string& token = "") {
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return http_.Get(path, h);
  }
  Player NewPlayer() {
    auto r = Post("/v1/accounts", "");
    if (!r || r->status != 200) throw std::runtime_error("account not made");
    auto j = json::parse(r->body);
    return {j["token"], j["nickname"], j["avatarUrl"], j["inviteCode"]};
  }
  // The player's record as getUserData answers it ("{}" for none).
  std::string Record(const Player& p) {
    auto r = Post("/v1/functions/getUserData", R"({"content":"haha"})", p.token);
    return r ? r->body : "no answer";
  }
  httplib::Client& Raw() { return http_; }

 private:
  httplib::Client http_;
};

// A record with every member empty but those given.
inline json MakeRecord(std::initializer_list<std::pair<const char*, const char*>> set = {}) {
  static const char* names[] = {"BlessingCnt", "Level", "BlessingContents", "WishIconInd", "RandomTitles",
                                "UnlcokCats", "UsingCatId", "TrusureBagExp", "TrusureBagLevel", "HadTitle",
                                "ClickReward", "RedBag", "RedBagWish", "RedBagWishNew", "ShareCDStartTime",
                                "FirstWishDay", "AudioOpen", "BGMOpen", "UserArea"};
  nlohmann::ordered_json j;
  for (const char* n : names) j[n] = "";
  for (auto& [k, v] : set) j[k] = v;
  return json::parse(j.dump());
}

// Both ends of every test connection live in this process: take as many descriptors as we may (root may
// also raise the hard limit).
inline void RaiseFileLimit() {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  rlimit wanted{65536, 65536};
  if (lim.rlim_max >= wanted.rlim_max || setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

inline std::size_t FileLimit() {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  return lim.rlim_cur;
}

// A second server on the same database: on PostgreSQL the counts it keeps must be the first one's too.
struct SecondServer {
  std::unique_ptr<cloud::Server> server;
  std::unique_ptr<Client> client;
  SecondServer(cloud::ServerOptions o, const TestDatabase& db) {
    o.listen = "127.0.0.1:0";
    o.database = db.Url();
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.threads = 2;
    server = std::make_unique<cloud::Server>(o);
    std::string error;
    if (!server->Start(error)) throw std::runtime_error(error);
    client = std::make_unique<Client>(server->Port());
  }
};

// A server on a free loopback port over a fresh database, for one test. Its clock stands at the start of
// an hour until the test moves it.
class CloudTest : public testing::Test {
 protected:
  static constexpr std::int64_t kStartMs = 1798761600000;  // 2027-01-01 00:00 UTC
  CloudTest() { options.clock = &clock; }  // a second server made from these options shares it
  void SetUp() override { StartServer(); }
  void StartServer() {
    cloud::ServerOptions o = options;
    o.listen = "127.0.0.1:0";
    o.database = db.Url();
    o.dataDir = db.Dir().string();
    o.assetsDir = BLESSING_ASSETS_DIR;
    if (o.threads == 0) o.threads = 4;
    server = std::make_unique<cloud::Server>(o);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    client = std::make_unique<Client>(server->Port());
  }
  void TearDown() override {
    client.reset();
    server.reset();
  }

  cloud::ManualClock clock{kStartMs};
  cloud::ServerOptions options;
  TestDatabase db;
  std::unique_ptr<cloud::Server> server;
  std::unique_ptr<Client> client;
};

}  // namespace cloudtest
