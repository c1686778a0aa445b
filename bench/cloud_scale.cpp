// getUserData's p99 and getRank's time with a thousand and with a million generated players, on SQLite, in
// one run: the second figure of each must stay within 1.5 times of the first. Players are written straight
// into the service's schema (the generator), then the service answers them over wrk on loopback.
#include <sqlite3.h>

#include <chrono>
#include <random>

#include "CloudBench.h"
#include "cloud/CloudServer.h"
#include "cloud/Random.h"

using namespace cloudbench;

namespace {

constexpr int kConnections = 16, kSeconds = 5;  // one connection per wrk thread and token

const char* const kProvinces[] = {"北京", "上海", "广东", "湖北", "湖南", "四川", "河南", "福建", "浙江", "江苏"};

std::string TokenOf(long i) {
  char buf[65];
  std::snprintf(buf, sizeof buf, "%064lx", i + 1);
  return buf;
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, err);
    std::exit(1);
  }
}

// Fills the schema the service made with players 0..n-1: account, record, score and province.
void Generate(const fs::path& file, long n) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN");
  sqlite3_stmt *acc, *rec, *kept, *val;
  sqlite3_prepare_v2(db, "INSERT INTO accounts VALUES (?1, ?2, 'player', '1', ?3, ?4, 0)", -1, &acc, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?1, 1, 0)", -1, &rec, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO record_history VALUES (?1, 1, ?2, 0)", -1, &kept, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO cloud_values VALUES (?1, 'score', ?2)", -1, &val, nullptr);
  std::mt19937 rng(7);
  for (long i = 0; i < n; ++i) {
    std::string hash = cloud::Sha256Hex(TokenOf(i)), invite = "G" + std::to_string(i), record = Record(static_cast<int>(i % 100));
    std::string score = std::to_string(rng() % 50);
    const char* area = kProvinces[rng() % std::size(kProvinces)];
    sqlite3_bind_int64(acc, 1, i + 1);
    sqlite3_bind_text(acc, 2, hash.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(acc, 3, invite.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(acc, 4, area, -1, SQLITE_STATIC);
    sqlite3_bind_int64(rec, 1, i + 1);
    sqlite3_bind_int64(kept, 1, i + 1);
    sqlite3_bind_text(kept, 2, record.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(val, 1, i + 1);
    sqlite3_bind_text(val, 2, score.c_str(), -1, SQLITE_TRANSIENT);
    for (sqlite3_stmt* s : {acc, rec, kept, val}) {
      if (sqlite3_step(s) != SQLITE_DONE) {
        std::fprintf(stderr, "generator: %s\n", sqlite3_errmsg(db));
        std::exit(1);
      }
      sqlite3_reset(s);
    }
  }
  // The province sums as the service keeps them.
  Exec(db, "INSERT INTO province_scores SELECT a.area, COUNT(*), SUM(CAST(v.value AS INTEGER)) FROM accounts a"
           " JOIN cloud_values v ON v.account_id = a.id AND v.name = 'score' GROUP BY a.area; COMMIT");
  for (sqlite3_stmt* s : {acc, rec, kept, val}) sqlite3_finalize(s);
  sqlite3_close(db);
}

struct Figures {
  double getP99 = 0, getRps = 0, rankP99 = 0, rankMean = 0;
};

// A service over a generated database of its own.
struct Population {
  long players;
  fs::path dir;
  std::unique_ptr<cloud::Server> server;
  std::vector<std::string> tokens;
  std::vector<WrkResult> gets, ranks;

  explicit Population(long n) : players(n) {
    dir = fs::temp_directory_path() / ("cloud-scale-" + std::to_string(getpid()) + "-" + std::to_string(n));
    fs::create_directories(dir);
    cloud::ServerOptions o;
    o.listen = "127.0.0.1:0";
    o.dataDir = dir.string();
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.perAddressConnections = 0;
    o.requestsPerMinute = 1000000000;
    o.accountsPerAddressHour = 0;  // every account of the load comes from one address
    std::string error;
    {
      cloud::Server schema(o);  // migrations only
      if (!schema.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
      }
    }
    auto t0 = std::chrono::steady_clock::now();
    Generate(dir / "cloud.db", n);
    std::printf("generated %ld players in %.1f s\n", n,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    server = std::make_unique<cloud::Server>(o);
    server->Start(error);
    std::mt19937 rng(11);
    for (int i = 0; i < 16; ++i) tokens.push_back(TokenOf(static_cast<long>(rng() % static_cast<unsigned long>(n))));
  }
  ~Population() {
    server.reset();
    fs::remove_all(dir);
  }
  void Measure() {
    std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/v1/functions/";
    // 16 wrk threads take the 16 tokens, one connection each: latency, not saturation, is measured.
    gets.push_back(Wrk(url + "getUserData", Script("POST", R"({"content":"haha"})", tokens), kConnections, 16, kSeconds));
    ranks.push_back(Wrk(url + "getRank", Script("POST", R"({"content":"haha"})", tokens), kConnections, 16, kSeconds));
  }
  Figures Result() {
    WrkResult g = Median(gets), r = Median(ranks);
    return {g.p99Ms, g.rps, r.p99Ms, kConnections / r.rps * 1000};
  }
};

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  long big = 1000000;
  if (const char* n = std::getenv("CLOUD_BENCH_PLAYERS")) big = std::atol(n);
  Population small(1000), large(big);
  // The machine is shared: the two are measured in turn, three times, and the medians compared.
  for (int i = 0; i < 3; ++i) {
    small.Measure();
    large.Measure();
  }
  Figures a = small.Result(), b = large.Result();
  std::printf("\nplayers      getUserData p99    getUserData req/s    getRank p99    getRank time per call\n");
  for (auto [n, f] : {std::pair{small.players, a}, std::pair{large.players, b}})
    std::printf("%-12ld %10.2f ms %16.0f %14.2f ms %14.3f ms\n", n, f.getP99, f.getRps, f.rankP99, f.rankMean);
  Ratio("getUserData p99, many / a thousand", b.getP99 / a.getP99, 1.5, false);
  Ratio("getRank p99, many / a thousand", b.rankP99 / a.rankP99, 1.5, false);
  Ratio("getRank time per call, many / a thousand", b.rankMean / a.rankMean, 1.5, false);
  return 0;
}
