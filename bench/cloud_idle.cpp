// What idle keep-alive connections cost the service: the program as a process of its own holds 10,000 of
// them (each made one request), and the CPU time it spends while nothing arrives is read from /proc.
// Bounded: about 15 s.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <sstream>

#include "CloudBench.h"

using namespace cloudbench;

namespace {

constexpr int kIdle = 10000;
constexpr int kSeconds = 10;

// User and system time of the process so far, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name (which may hold spaces): state is field 3, utime 14, stime 15.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < kIdle + 100) {
    std::printf("idle connections: skipped, only %ld descriptors\n", static_cast<long>(lim.rlim_cur));
    return 0;
  }
  fs::path dir = fs::temp_directory_path() / ("cloud-idle-" + std::to_string(getpid()));
  fs::create_directories(dir);
  int port = 20000 + getpid() % 10000;
  pid_t pid = fork();
  if (pid == 0) {
    std::string listen = "127.0.0.1:" + std::to_string(port), data = dir.string();
    execl(BLESSING_CLOUD_PROGRAM, BLESSING_CLOUD_PROGRAM, "--listen", listen.c_str(), "--data-dir", data.c_str(),
          "--assets", BLESSING_ASSETS_DIR, "--max-per-address", "0", "--threads", "4", "--log-level", "warning",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  std::vector<int> fds;
  const std::string req = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (int i = 0; i < kIdle; ++i) {
    int fd = Connect(port);
    if (fd < 0) break;
    send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[512];
    if (recv(fd, buf, sizeof buf, 0) <= 0) {
      close(fd);
      break;
    }
    fds.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // settled
  double before = CpuSeconds(pid);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  double cpu = CpuSeconds(pid) - before;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("idle keep-alive connections held                           %12zu\n", fds.size());
  Print("CPU time of the service over the idle seconds", cpu, "s");
  Print("idle seconds", wall, "s");
  Ratio("CPU of 10,000 idle connections (% of one core)", 100 * cpu / wall, 1, false);
  for (int fd : fds) close(fd);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fs::remove_all(dir);
  return 0;
}
