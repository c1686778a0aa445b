#pragma once
// The program blessing-cloud run as a child process on a free loopback port: for tests that kill it or
// need the descriptors of a process of its own.
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace cloudtest {

class ChildServer {
 public:
  // Starts the program and waits for the line that names its port; false when it does not come.
  bool Start(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return false;
    args.insert(args.begin(), {BLESSING_CLOUD_PROGRAM, "--listen", "127.0.0.1:0", "--assets", BLESSING_ASSETS_DIR});
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    log_ = fdopen(out[0], "r");
    char line[1024];
    while (std::fgets(line, sizeof line, log_)) {
      std::string l = line;
      auto at = l.find("listening on port ");
      if (at != std::string::npos) {
        port_ = static_cast<std::uint16_t>(std::stoi(l.substr(at + 18)));
        // Keep draining its log so that it never blocks on a full pipe.
        drain_ = std::thread([f = log_] {
          char buf[1024];
          while (std::fgets(buf, sizeof buf, f)) {
          }
        });
        return true;
      }
      startLog_ += l;
    }
    Wait();
    return false;
  }
  void Kill(int sig = SIGKILL) {
    if (pid_ > 0) kill(pid_, sig);
    Wait();
  }
  ~ChildServer() { Kill(SIGKILL); }
  std::uint16_t Port() const { return port_; }
  const std::string& StartLog() const { return startLog_; }

 private:
  void Wait() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (drain_.joinable()) drain_.join();
    if (log_) std::fclose(log_);
    log_ = nullptr;
  }
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  FILE* log_ = nullptr;
  std::thread drain_;
  std::string startLog_;
};

}  // namespace cloudtest
