// What one PostgreSQL carries under several instances behind haproxy: setUserData and getUserData through the
// front at rising connection counts, and the database connections the instances hold. Runs inside the stack
// of scripts/scale-out.sh, without a rate limit:
//   scripts/scale-out.sh -n 4 -f "--threads 4 --rate-limit 0" build/bench/bench_cloud_scale_out
#include <libpq-fe.h>

#include <sstream>

#include "CloudBench.h"

using namespace cloudbench;

namespace {

constexpr int kAccounts = 256, kWrkThreads = 8, kSeconds = 3, kRuns = 3;

// Every request takes the next of its thread's share of the tokens, so that the writes spread over many rows.
std::string RotatingScript(const std::string& body, const std::vector<std::string>& tokens) {
  std::string lua = "local tokens = {";
  for (const auto& t : tokens)
    lua += "\"" + t + "\",";
  lua += "}\nlocal n = 0\nfunction setup(thread) n = n + 1; thread:set(\"first\", n) end\n";
  lua += "local i = 0\nfunction init(args) i = first end\n";
  lua += "local body = [==[" + body + "]==]\n";
  lua += "function request()\n  i = i % #tokens + 1\n";
  lua += "  return wrk.format(\"POST\", nil, {[\"Content-Type\"] = \"application/json\", "
         "[\"Authorization\"] = \"Bearer \" .. tokens[i]}, body)\nend\n";
  return lua;
}

long DatabaseConnections() {
  const char* url = std::getenv("BLESSING_CLOUD_DATABASE");
  PGconn* c = PQconnectdb(url ? url : "");
  long n = -1;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, "SELECT count(*) - 1 FROM pg_stat_activity WHERE backend_type = 'client backend'");
    if (PQresultStatus(r) == PGRES_TUPLES_OK) n = std::atol(PQgetvalue(r, 0, 0));
    PQclear(r);
  }
  PQfinish(c);
  return n;
}

} // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  const char *front = std::getenv("SCALE_FRONT"), *instances = std::getenv("SCALE_INSTANCES");
  if (!front || !instances) {
    std::fprintf(stderr, "run me through scripts/scale-out.sh (see the top of %s)\n", __FILE__);
    return 2;
  }
  std::string address = front;
  auto port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
  std::istringstream in(instances);
  int count = 0;
  for (std::string a; in >> a;)
    ++count;
  std::vector<std::string> tokens;
  for (int i = 0; i < kAccounts; ++i)
    tokens.push_back(NewToken(port));
  std::string record = Record(7), url = "http://" + address + "/v1/functions/";
  std::printf("%d instances behind haproxy, %d accounts, wrk with %d threads, medians of %d runs of %d s\n", count,
              kAccounts, kWrkThreads, kRuns, kSeconds);
  std::printf("%-14s %12s %12s %12s %12s\n", "connections", "set req/s", "set p99 ms", "get req/s", "get p99 ms");
  for (int connections : {64, 256, 1024, 4096}) {
    std::vector<WrkResult> sets, gets;
    for (int run = 0; run < kRuns; ++run) {
      sets.push_back(Wrk(url + "setUserData", RotatingScript(record, tokens), connections, kWrkThreads, kSeconds));
      gets.push_back(Wrk(url + "getUserData", RotatingScript(R"({"content":"haha"})", tokens), connections, kWrkThreads,
                         kSeconds));
    }
    WrkResult set = Median(sets), get = Median(gets);
    std::printf("%-14d %12.0f %12.2f %12.0f %12.2f\n", connections, set.rps, set.p99Ms, get.rps, get.p99Ms);
  }
  std::printf("PostgreSQL connections held by the instances: %ld\n", DatabaseConnections());
  return 0;
}
