#pragma once
// Bytes on a loopback connection exactly as written, for requests no ordinary client would send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace cloudtest {

inline int ConnectLoopback(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct RawAnswer {
  std::string bytes;
  bool closed = false;  // the server closed (or reset) the connection, rather than the wait running out
};

// Sends bytes and reads what comes back until the server closes or waitMs pass without a byte.
inline RawAnswer RawExchange(int fd, const std::string& bytes, int waitMs = 700) {
  RawAnswer out;
  if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) return out;
  timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      out.bytes.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    out.closed = n == 0 || (n < 0 && errno == ECONNRESET);
    return out;
  }
}

inline RawAnswer RawExchange(std::uint16_t port, const std::string& bytes, int waitMs = 700) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  RawAnswer a = RawExchange(fd, bytes, waitMs);
  close(fd);
  return a;
}

// The status of the first answer in bytes, 0 when there is none.
inline int FirstStatus(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.compare(0, 9, "HTTP/1.1 ") != 0) return 0;
  return std::atoi(bytes.substr(9, 3).c_str());
}

// How many answers bytes holds.
inline int Answers(const std::string& bytes) {
  int n = 0;
  for (auto at = bytes.find("HTTP/1.1 "); at != std::string::npos; at = bytes.find("HTTP/1.1 ", at + 1)) ++n;
  return n;
}

}  // namespace cloudtest
