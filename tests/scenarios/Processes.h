#pragma once
// The real programs as child processes: blessing in the host flavour (one data directory is one device) and
// blessing-cloud on a free loopback port. Output goes to files, so a chatty child never blocks on a pipe and a
// test can watch for a line while the child runs.
#include "tests/support/Files.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace scenario {

// Variables set (a value) or removed (none) in a child's environment.
using Env = std::map<std::string, std::optional<std::string>>;

struct Ending {
  int status = -1; // the exit status; -1 when a signal ended it
  int signal = 0;
  bool timedOut = false; // it ran past its limit and was killed
};

// How a child ended, for a failure's message.
inline std::string Said(const Ending& e) {
  if (e.timedOut) return "ran past its time and was killed\n";
  if (e.signal) return "ended by signal " + std::to_string(e.signal) + "\n";
  return "exit status " + std::to_string(e.status) + "\n";
}

class Process {
public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { Kill(); }

  // Starts `program`; its stdout goes to `logBase`.out, its stderr to `logBase`.err.
  bool Spawn(const std::string& program, const std::vector<std::string>& args, const Env& env,
             const std::string& logBase) {
    outFile_ = logBase + ".out";
    errFile_ = logBase + ".err";
    std::vector<std::string> store{program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    ending_ = {};
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = ::open("/dev/null", O_RDONLY);
      if (out < 0 || err < 0 || in < 0) ::_exit(127);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::dup2(in, STDIN_FILENO);
      for (const auto& [name, value] : env) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
      }
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    return pid_ > 0;
  }
  bool Running() const { return pid_ > 0; }
  // Waits up to `limit` for the child to end; past it the child is killed and the ending says so.
  Ending Wait(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!Reaped(false)) {
      if (std::chrono::steady_clock::now() > until) {
        Kill();
        ending_.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ending_;
  }
  Ending Kill(int sig = SIGKILL) {
    if (pid_ > 0) ::kill(pid_, sig);
    Reaped(true);
    return ending_;
  }
  // Waits until the child's stdout (or stderr) holds `text`; false when it ends or `limit` passes first.
  bool WaitFor(const std::string& text, std::chrono::seconds limit, bool inErr = false) {
    const auto until = std::chrono::steady_clock::now() + limit;
    auto said = [&] { return testsupport::ReadFile(inErr ? errFile_ : outFile_).find(text) != std::string::npos; };
    while (std::chrono::steady_clock::now() < until) {
      if (said()) return true;
      if (Reaped(false)) return said();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::string Out() const { return testsupport::ReadFile(outFile_); }
  std::string Err() const { return testsupport::ReadFile(errFile_); }

private:
  // True once the child has ended (its ending kept); `block` waits for it.
  bool Reaped(bool block) {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_) return false;
    pid_ = -1;
    ending_ = {};
    if (WIFEXITED(status)) ending_.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ending_.signal = WTERMSIG(status);
    return true;
  }

  pid_t pid_ = -1;
  Ending ending_;
  std::string outFile_, errFile_;
};

// blessing-cloud on a free loopback port over the given database.
class Service {
public:
  bool Start(const std::string& database, const std::string& dataDir, const Env& env = {}) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    // One log per start of every service of the test, so that two instances on one folder never share one.
    static std::atomic<int> starts{0};
    const std::string log = dataDir + "/service-" + std::to_string(++starts);
    if (!process_.Spawn(BLESSING_CLOUD_PROGRAM,
                        {"--listen", "127.0.0.1:0", "--database", database, "--data-dir", dataDir, "--assets",
                         BLESSING_ASSETS_DIR, "--threads", "2", "--rate-limit", "0"},
                        env, log))
      return false;
    if (!process_.WaitFor("listening on port ", std::chrono::seconds(60), true)) return false;
    std::smatch m;
    const std::string said = process_.Err();
    static const std::regex port(R"(listening on port (\d+))");
    if (!std::regex_search(said, m, port)) return false;
    port_ = static_cast<std::uint16_t>(std::stoi(m[1].str()));
    return true;
  }
  void Stop() { process_.Kill(SIGTERM); }
  Ending Kill() { return process_.Kill(SIGKILL); }
  // Waits for the service to end by itself (a kill at one of its writes).
  Ending Wait(std::chrono::seconds limit) { return process_.Wait(limit); }
  bool Running() const { return process_.Running(); }
  std::uint16_t Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Log() const { return process_.Err(); }

private:
  Process process_;
  std::uint16_t port_ = 0;
};

} // namespace scenario
