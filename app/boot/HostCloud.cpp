#include "app/boot/HostCloud.h"

#include "cloud/CloudServer.h"
#include "cloud/DatabaseLock.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "host/HostAccount.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace boot {
namespace {

namespace fs = std::filesystem;
using engine::Debug;

constexpr const char* kAddressFile = "cloud.url";
constexpr const char* kUrlPrefix = "http://127.0.0.1:";
// How long a game waits for the game that holds the database to publish its address (it may be starting).
constexpr auto kWaitForOwner = std::chrono::seconds(5);

// The port of http://127.0.0.1:PORT; 0 for anything else, so that no address from a file leaves loopback.
uint16_t LoopbackPort(const std::string& url) {
  const std::string prefix = kUrlPrefix;
  if (url.rfind(prefix, 0) != 0) return 0;
  const char* first = url.data() + prefix.size();
  const char* last = url.data() + url.size();
  unsigned port = 0;
  auto [end, ec] = std::from_chars(first, last, port);
  if (ec != std::errc() || end != last || first == last || port == 0 || port > 65535) return 0;
  return static_cast<uint16_t>(port);
}

// The owner's address file: the address, then the owner's pid. Written whole (a new file renamed over the old).
void Publish(const std::string& folder, const std::string& url) {
  const std::string path = folder + "/" + kAddressFile;
  const std::string tmp = path + ".tmp";
  const std::string text = url + "\n" + std::to_string(::getpid()) + "\n";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    Debug::LogWarning("host: cannot write the cloud's address {0} ({1}); other games of this account cannot use it",
                      path, std::strerror(errno));
    ::unlink(tmp.c_str());
  }
}

// The address the game with pid `owner` published, or empty (not yet written, or an earlier owner's).
std::string Published(const std::string& folder, long owner) {
  std::ifstream in(folder + "/" + kAddressFile);
  std::string url, pid;
  if (!std::getline(in, url) || !std::getline(in, pid)) return {};
  if (pid != std::to_string(owner) || LoopbackPort(url) == 0) return {};
  return url;
}

// The serving game: its service, and its address file removed when it stops.
struct Owner {
  std::shared_ptr<cloud::Server> server;
  std::string folder;
  ~Owner() {
    if (!server) return;
    server->Stop();
    if (Published(folder, ::getpid()).empty()) return;
    ::unlink((folder + "/" + kAddressFile).c_str());
  }
};

struct Embedded {
  std::string folder, key;
  std::shared_ptr<Owner> owner; // set while this process serves the database
  std::shared_future<std::string> url;
  int generation = 0;
};
Embedded& State() {
  static Embedded e;
  return e;
}

} // namespace

void StopEmbeddedCloud() { State().owner.reset(); }

namespace {

std::string DiskFullHint(const std::string& folder, const std::string& why) {
  struct statvfs st {};
  const bool full = why.find("full") != std::string::npos ||
                    (::statvfs(folder.c_str(), &st) == 0 && st.f_bavail * st.f_frsize < 64 * 1024);
  return full ? fmt::format("the disk that holds {} is full: free some space on it (delete files you no longer need, "
                            "empty the trash) and start the game again; until then the progress stays on this device",
                            folder)
              : why;
}

// Serves the database, or finds the game that does; answers the address, empty when neither works out.
std::string Resolve(const std::shared_ptr<Owner>& owner, const std::string& folder) {
  if (!owner) return {};
  const std::string db = folder + "/cloud.db";
  const auto deadline = std::chrono::steady_clock::now() + kWaitForOwner;
  for (;;) {
    long holder = cloud::DatabaseLock::Holder(db);
    if (holder > 0 && holder != ::getpid()) {
      std::string url = Published(folder, holder);
      if (!url.empty() && LoopbackServiceAnswers(url)) {
        Debug::Log("host: 本账号的云服务由另一个游戏进程 (pid {0}) 提供, 地址 {1}", holder, url);
        return url;
      }
    } else {
      std::string why;
      if (owner->server->Start(why)) {
        std::string url = fmt::format("{}{}", kUrlPrefix, owner->server->Port());
        Publish(folder, url);
        return url;
      }
      if (cloud::DatabaseLock::Holder(db) == 0) {
        Debug::LogError("the embedded cloud service cannot start: {0}", DiskFullHint(folder, why));
        return {};
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Debug::LogError("the host's cloud database {0} is held by process {1}, which gives no address that answers; "
                      "the cloud is not used in this run (end that process, or set cloud_url)",
                      db, holder);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

} // namespace

std::string HostDataFolder(const std::string& accountFile) {
  if (!accountFile.empty()) {
    const fs::path parent = fs::path(accountFile).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
  }
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return std::string(x) + "/blessing-host";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/blessing-host";
  return fs::path(host::HostAccount::DefaultPath()).parent_path().string();
}

bool LoopbackServiceAnswers(const std::string& url) {
  const uint16_t port = LoopbackPort(url);
  if (port == 0) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval timeout{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ok = ok && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  char answer[16] = {};
  size_t got = 0;
  while (ok && got < 12) {
    const ssize_t n = ::recv(fd, answer + got, 12 - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok && got == 12 && std::string(answer, 12) == "HTTP/1.1 200";
}

std::shared_future<std::string> EmbeddedCloudUrl(const std::string& folder, std::string& key) {
  Embedded& e = State();
  if (e.folder == folder && e.url.valid()) {
    key = e.key;
    if (e.url.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return e.url;
    const std::string& url = e.url.get();
    // This process's own service, or another game's that still answers: the same service as the last run.
    if (!url.empty() && ((e.owner && e.owner->server->Port() != 0) || LoopbackServiceAnswers(url))) return e.url;
  }
  if (e.url.valid()) e.url.wait(); // the last one has started before it stops
  e.owner.reset();
  e.folder = folder;
  e.key = key = fmt::format("embedded:{}#{}", folder, ++e.generation);
  if (int err = cloud::MakePrivateFolders(folder))
    Debug::LogWarning("host: cannot create the folder {0}: {1}", folder, std::strerror(err));
  cloud::ServerOptions o;
  o.listen = "127.0.0.1:0";
  o.dataDir = folder;
  o.threads = 2;
  o.assetsDir = engine::Resources::root();
  auto owner = std::make_shared<Owner>();
  owner->server = std::make_shared<cloud::Server>(o);
  owner->folder = folder;
  e.owner = owner;
  // The service opens its database (or the running one is found) while the game loads its scene.
  // Held weakly: a later run's reset stops the service and frees its lock, whoever keeps the old future.
  std::weak_ptr<Owner> weak = owner;
  e.url = std::async(std::launch::async, [weak, folder] { return Resolve(weak.lock(), folder); }).share();
  return e.url;
}

} // namespace boot
