#pragma once
// A loopback relay between a game and its service, one request per connection, that can misbehave on cue:
// refuse every connection (a service not started yet), answer the next call of a function with a 200 HTML
// page (a captive portal), or pass the next call of a function to the service and never hand its answer back
// (the service stored it; the game is killed before it hears so).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scenario {

class Proxy {
public:
  Proxy() = default;
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;
  ~Proxy() { Stop(); }

  bool Start(std::uint16_t upstream) {
    upstream_ = upstream;
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listen_, 64) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return false;
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
  }
  void Stop() {
    if (listen_ < 0) return;
    stopping_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      changed_.notify_all();
    }
    ::shutdown(listen_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listen_);
    listen_ = -1;
    for (auto& t : connections_) t.join();
    connections_.clear();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // 0: every connection is closed unanswered.
  void SetUpstream(std::uint16_t port) { upstream_ = port; }
  // The next call of `function` ("setUserData", "getUserData") whose body holds `holding` is answered with
  // an HTML page and status 200.
  void HtmlOnce(const std::string& function, const std::string& holding) { Arm(html_, function, holding); }
  // The next such call reaches the service; its answer is held back until Release.
  void HoldOnce(const std::string& function, const std::string& holding) { Arm(hold_, function, holding); }
  // Waits until a held call has been answered by the service.
  bool WaitHeld(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    hold_ = {};
    released_ = true;
    changed_.notify_all();
  }
  int HtmlAnswered() const { return htmlAnswered_; }

private:
  struct Cue {
    std::string path, holding;
  };
  void Arm(Cue& cue, const std::string& function, const std::string& holding) {
    std::lock_guard<std::mutex> lock(mutex_);
    cue = {"/v1/functions/" + function, holding};
    released_ = false;
  }
  // Takes the cue once, for the request it was armed for.
  bool Take(Cue& cue, const std::string& path, const std::string& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cue.path.empty() || path != cue.path || request.find(cue.holding) == std::string::npos) return false;
    cue = {};
    return true;
  }

  void AcceptLoop() {
    while (!stopping_) {
      const int c = ::accept(listen_, nullptr, nullptr);
      if (c < 0) {
        if (stopping_) return;
        continue;
      }
      connections_.emplace_back([this, c] {
        Serve(c);
        ::close(c);
      });
    }
  }

  // Reads one request whole (head and Content-Length body); false on a cut or slow one.
  bool ReadRequest(int fd, std::string& request, std::string& path) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t headEnd = std::string::npos, total = 0;
    char buf[16384];
    while (std::chrono::steady_clock::now() < until && !stopping_) {
      if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
        headEnd += 4;
        total = headEnd + ContentLength(request.substr(0, headEnd));
        const size_t sp = request.find(' ');
        path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
      }
      if (headEnd != std::string::npos && request.size() >= total) return true;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      request.append(buf, static_cast<size_t>(n));
    }
    return false;
  }
  static size_t ContentLength(const std::string& head) {
    std::string lower = head;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
  }
  static void SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // The request to the service with "Connection: close", and the service's whole answer.
  std::string Forward(std::string request) const {
    const size_t headEnd = request.find("\r\n\r\n");
    std::string head = request.substr(0, headEnd), rebuilt;
    size_t at = 0;
    while (at <= head.size()) {
      size_t end = head.find("\r\n", at);
      if (end == std::string::npos) end = head.size();
      const std::string line = head.substr(at, end - at);
      if (line.size() < 11 || !std::equal(line.begin(), line.begin() + 11, "Connection:", [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
          }))
        rebuilt += line + "\r\n";
      at = end + 2;
    }
    request = rebuilt + "Connection: close\r\n\r\n" + request.substr(headEnd + 4);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(upstream_);
    std::string answer;
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      SendAll(s, request);
      char buf[16384];
      pollfd p{s, POLLIN, 0};
      while (::poll(&p, 1, 30000) > 0) {
        const ssize_t n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
      }
    }
    if (s >= 0) ::close(s);
    return answer;
  }

  void Serve(int fd) {
    std::string request, path;
    if (!ReadRequest(fd, request, path) || upstream_ == 0) return;
    if (Take(html_, path, request)) {
      const std::string page = "<!DOCTYPE html><html><head><title>Wi-Fi</title></head><body>Sign in to the network"
                               "</body></html>";
      SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                      "\r\nConnection: close\r\n\r\n" + page);
      ++htmlAnswered_;
      return;
    }
    const bool hold = Take(hold_, path, request);
    const std::string answer = Forward(request);
    if (hold) {
      std::unique_lock<std::mutex> lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_ || stopping_; });
      return; // the answer never reaches the game
    }
    SendAll(fd, answer);
  }

  int listen_ = -1;
  std::atomic<std::uint16_t> upstream_{0};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> htmlAnswered_{0};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Cue html_, hold_;
  bool held_ = false, released_ = false;
};

} // namespace scenario
