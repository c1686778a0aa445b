/*
 * Starts servers, makes accounts on them, puts them under load and reduces the printed text to
 * figures. A caller gets a port from MinimalServer or ChildService, makes tokens with NewToken,
 * stores records with Curl, builds a Lua script with Script and hands it to Wrk. Wrk, Curl and the
 * health check in ChildService go through Run, which returns a shell command's output as text.
 * Repeated results go to Median, then to Print or Ratio. The server objects must outlive the load,
 * as their destructors stop what they started.
 */
#pragma once
// What the cloud service's benchmarks share: wrk runs on loopback with their figures, the baseline
// libmicrohttpd server, the program as a child process, accounts and records made through the service.
#include <csignal>
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cloudbench {

namespace fs = std::filesystem;

struct WrkResult {
  double rps = 0;
  double p99Ms = 0;
  double p50Ms = 0;
};

inline double ToMs(double v, const std::string& unit) {
  if (unit == "us") return v / 1000;
  if (unit == "s") return v * 1000;
  return v;
}

// Reads until the command closes its output. The exit status is not passed on, so callers judge by
// the text.
inline std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + cmd);
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// Runs wrk for a bounded time against a loopback URL. lua: the script's text (method, body, headers).
inline WrkResult Wrk(const std::string& url, const std::string& lua, int connections, int threads, int seconds) {
  fs::path script = fs::temp_directory_path() / ("cloud-bench-" + std::to_string(getpid()) + ".lua");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before wrk reads it.
  std::ofstream(script) << lua;
  std::string out = Run("wrk --latency -t" + std::to_string(threads) + " -c" + std::to_string(connections) +
                        " -d" + std::to_string(seconds) + "s -s " + script.string() + " " + url + " 2>&1");
  fs::remove(script);
  WrkResult r;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) r.rps = std::stod(m[1]);
  if (std::regex_search(out, m, std::regex(R"(\s99%\s+([0-9.]+)(us|ms|s))"))) r.p99Ms = ToMs(std::stod(m[1]), m[2]);
  if (std::regex_search(out, m, std::regex(R"(\s50%\s+([0-9.]+)(us|ms|s))"))) r.p50Ms = ToMs(std::stod(m[1]), m[2]);
  // Without a request rate there is nothing to compare, so the program ends; with failed requests
  // the output is shown and the figures are still used.
  if (r.rps == 0 || out.find("Non-2xx") != std::string::npos || out.find("Socket errors") != std::string::npos) {
    std::fprintf(stderr, "wrk run failed or got errors:\n%s\n", out.c_str());
    if (r.rps == 0) std::exit(1);
  }
  return r;
}

// Takes the middle of each field on its own, so the result may combine different runs. Rates of
// 90, 120 and 100 sort to 90, 100, 120, and index 3 / 2 = 1 gives 100. v must not be empty.
inline WrkResult Median(std::vector<WrkResult> v) {
  auto mid = [&](auto field) {
    std::vector<double> x;
    for (auto& r : v) x.push_back(r.*field);
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
  };
  return {mid(&WrkResult::rps), mid(&WrkResult::p99Ms), mid(&WrkResult::p50Ms)};
}

// A wrk script: each wrk thread takes one of the tokens.
inline std::string Script(const std::string& method, const std::string& body, const std::vector<std::string>& tokens) {
  std::string lua = "wrk.method = \"" + method + "\"\nwrk.headers[\"Content-Type\"] = \"application/json\"\n";
  // The long bracket lets a JSON body keep its quotes unescaped; the body must not contain the
  // closing mark.
  lua += "wrk.body = [==[" + body + "]==]\nlocal tokens = {";
  for (const auto& t : tokens) lua += "\"" + t + "\",";
  // setup numbers the threads from 1 and wraps round the list: with 12 tokens, thread 12 gets
  // index 11 % 12 + 1 = 12 and a thread 13 would get 1 again.
  lua += "}\nlocal n = 0\nfunction setup(thread) n = n + 1; thread:set(\"token\", tokens[(n - 1) % #tokens + 1]) end\n";
  lua += "function init(args) if token then wrk.headers[\"Authorization\"] = \"Bearer \" .. token end end\n";
  return lua;
}

// The baseline: libmicrohttpd of the same build, same flags and threads, answering a fixed 1 KiB body.
class MinimalServer {
 public:
  explicit MinimalServer(unsigned threads) : body_(1024, 'x') {
    daemon_ = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG, 0, nullptr, nullptr, &Answer, this,
                               MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_END);
    if (!daemon_) throw std::runtime_error("baseline server did not start");
  }
  ~MinimalServer() { MHD_stop_daemon(daemon_); }
  std::uint16_t Port() const { return MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port; }

 private:
  static MHD_Result Answer(void* cls, MHD_Connection* c, const char*, const char*, const char*, const char*,
                           std::size_t* size, void** ctx) {
    // libmicrohttpd calls first with the headers alone and a null *ctx; a non-null value marks the
    // request as seen, and the reply waits for a later call.
    if (!*ctx) {
      *ctx = cls;
      return MHD_YES;
    }
    if (*size) {
      *size = 0;
      return MHD_YES;
    }
    auto* self = static_cast<MinimalServer*>(cls);
    // The buffer is not copied, so body_ must outlive the daemon: it is declared first, and the
    // destructor stops the daemon before the members go.
    MHD_Response* r = MHD_create_response_from_buffer(self->body_.size(), self->body_.data(), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(r, "Content-Type", "application/json");
    MHD_Result ok = MHD_queue_response(c, 200, r);
    MHD_destroy_response(r);
    return ok;
  }
  std::string body_;
  MHD_Daemon* daemon_ = nullptr;
};

inline std::string Record(int level) {
  nlohmann::ordered_json j;
  for (const char* n : {"BlessingCnt", "Level", "BlessingContents", "WishIconInd", "RandomTitles", "UnlcokCats",
                        "UsingCatId", "TrusureBagExp", "TrusureBagLevel", "HadTitle", "ClickReward", "RedBag",
                        "RedBagWish", "RedBagWishNew", "ShareCDStartTime", "FirstWishDay", "AudioOpen", "BGMOpen",
                        "UserArea"})
    j[n] = "1";
  j["Level"] = std::to_string(level);
  j["BlessingContents"] = "愿望：身体健康|愿望：万事如意|愿望：学业进步";
  j["RandomTitles"] = "福星高照,1|吉祥如意,0|五福临门,1|心想事成,0";
  j["HadTitle"] = "福星高照,3|吉祥如意,2|五福临门,1";
  j["UnlcokCats"] = "1|2";
  return j.dump();
}

// Body and token are put in single quotes for the shell, so neither may contain one; Record's text
// does not.
inline std::string Curl(std::uint16_t port, const std::string& method, const std::string& path,
                        const std::string& body = "", const std::string& token = "") {
  std::string cmd = "curl -s -X " + method + " http://127.0.0.1:" + std::to_string(port) + path;
  if (!token.empty()) cmd += " -H 'Authorization: Bearer " + token + "'";
  if (!body.empty()) cmd += " --data-binary '" + body + "'";
  return Run(cmd);
}

// Throws when the reply is not JSON or has no string under token, which is how an unreachable
// service shows up here.
inline std::string NewToken(std::uint16_t port) {
  auto j = nlohmann::json::parse(Curl(port, "POST", "/v1/accounts"));
  return j["token"];
}

// A blessing-cloud program as a child process on a loopback port of its own, over database (empty: SQLite in
// dir), with the load's limits off; stopped (SIGTERM) when this goes.
class ChildService {
 public:
  ChildService(const std::string& program, const fs::path& dir, unsigned threads, const std::string& database = "") {
    fs::create_directories(dir);
    port_ = FreePort();
    std::string listen = "127.0.0.1:" + std::to_string(port_), data = dir.string(), n = std::to_string(threads);
    pid_ = fork();
    if (pid_ == 0) {
      // With an empty database the null pointer in place of --database ends the argument list, and
      // what follows it is ignored.
      execl(program.c_str(), program.c_str(), "--listen", listen.c_str(), "--data-dir", data.c_str(), "--assets",
            BLESSING_ASSETS_DIR, "--max-per-address", "0", "--threads", n.c_str(), "--rate-limit", "1000000000",
            "--accounts-per-address", "0", "--log-level", "warning", database.empty() ? nullptr : "--database",
            database.c_str(), static_cast<char*>(nullptr));
      // Reached only if exec failed; _exit leaves without flushing stdio buffers copied from the
      // parent.
      _exit(127);
    }
    for (int i = 0; i < 100 && Run("curl -s -o /dev/null -w '%{http_code}' http://" + listen + "/healthz") != "200"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~ChildService() {
    kill(pid_, SIGTERM);
    // Waits until the process is gone, so its directory can be removed afterwards.
    waitpid(pid_, nullptr, 0);
  }
  ChildService(const ChildService&) = delete;
  ChildService& operator=(const ChildService&) = delete;
  std::uint16_t Port() const { return port_; }

 private:
  // A port the kernel has just handed out and taken back: free unless someone takes it meanwhile.
  static std::uint16_t FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bool bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                 getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    close(fd);
    if (!bound) throw std::runtime_error("no free loopback port");
    return ntohs(a.sin_port);
  }
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

inline void Print(const char* what, double value, const char* unit) { std::printf("%-58s %12.2f %s\n", what, value, unit); }
// atLeast picks the side of the bound: 0.72 against at least 0.6 is met, 2.3 against at most 2 is
// not. The verdict is only printed and does not change the exit status.
inline void Ratio(const char* what, double value, double bound, bool atLeast) {
  bool ok = atLeast ? value >= bound : value <= bound;
  std::printf("%-58s %12.2f   (%s %.1f: %s)\n", what, value, atLeast ? "at least" : "at most", bound, ok ? "met" : "NOT met");
}

}  // namespace cloudbench
