/*
 * Keeps the player's account as a JSON file that only its owner may read. Load turns the file into
 * an account or none, Save replaces it by way of a temporary file, and Refused moves a file the
 * service no longer accepts out of the way. An account counts as usable only if it has a token, so
 * the empty one from Refused tells the caller to make a new one.
 */
#include "host/HostAccount.h"

#include "engine/Log.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

std::string HostAccount::DefaultPath() {
  std::string config;
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask; without HOME the account goes
  // under /tmp.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') config = x;
  if (config.empty()) {
    const char* home = std::getenv("HOME");
    config = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  return config + "/blessing-host/account.json";
}

std::optional<HostAccount> HostAccount::Load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // 077 selects the group and other bits: mode 0644 leaves 044 and is tightened, 0600 leaves 0.
  // Working on the open descriptor checks and changes the very file that is read.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
    const bool tightened = ::fchmod(fd, 0600) == 0;
    engine::Debug::LogWarning("host account file {0} had mode {1:o}, so others could read the player's token; {2}",
                              path, st.st_mode & 0777, tightened ? "it is now 0600" : "it cannot be made 0600");
  }
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  // With exceptions off, broken JSON gives a discarded value that is no object, so every field
  // below reads as empty.
  auto j = nlohmann::json::parse(text, nullptr, false);
  auto str = [&](const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
  };
  HostAccount a;
  a.token = str("token");
  a.nickname = str("nickname");
  a.avatarUrl = str("avatarUrl");
  a.inviteCode = str("inviteCode");
  a.consent = j.is_object() && j.contains("consent") && j["consent"].is_boolean() && j["consent"].get<bool>();
  // Only the token is required; a missing or wrongly typed nickname, avatar or invite code just
  // stays empty.
  if (!a.valid()) {
    engine::Debug::LogWarning("host account file {0} is not an account; a new account will be made", path);
    return std::nullopt;
  }
  return a;
}

HostAccount HostAccount::Refused(const std::string& path, const std::string& token, const std::string& service) {
  // A different token means the file was replaced since the caller read it, so the file stays and
  // its account is used.
  if (auto now = Load(path); now && now->token != token) return *now;
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::string kept = path + ".orphaned-" + stamp;
  std::error_code ec;
  // Two refusals within one second share a stamp; the second file gets "-2", the next "-3".
  for (int n = 2; fs::exists(kept, ec); ++n)
    kept = path + ".orphaned-" + stamp + "-" + std::to_string(n);
  // A hard link and then the removal, so that no file of that name is replaced; a rename where links fail.
  bool keptAside = ::link(path.c_str(), kept.c_str()) == 0;
  if (keptAside)
    ::unlink(path.c_str());
  else
    keptAside = ::rename(path.c_str(), kept.c_str()) == 0;
  // Taken before the formatting and logging below can change errno.
  const int err = errno;
  const std::string what = fmt::format("host: the cloud service {} does not know the account in {} (it answered 401: "
                                       "it is another service, or its data was removed)",
                                       service, path);
  if (keptAside)
    engine::Debug::LogWarning("{0}; the old account file is kept as {1} and a new account is made", what, kept);
  else
    engine::Debug::LogError("{0}; the file cannot be kept as {1} ({2}); a new account is made", what, kept,
                            std::strerror(err));
  return {};
}

bool HostAccount::Save(const std::string& path) const {
  const fs::path file(path);
  std::error_code ec;
  // Only a folder made here is made private: the account may live in a shared folder such as /tmp.
  if (file.has_parent_path() && !fs::exists(file.parent_path(), ec)) {
    fs::create_directories(file.parent_path(), ec);
    ::chmod(file.parent_path().c_str(), 0700);
  }
  nlohmann::json j{{"token", token},
                   {"nickname", nickname},
                   {"avatarUrl", avatarUrl},
                   {"inviteCode", inviteCode},
                   {"consent", consent}};
  const std::string text = j.dump(1) + "\n";
  // Written beside the target, because rename replaces a file in one step only within one file
  // system.
  const std::string tmp = path + ".tmp";
  // Made 0600 from the start: the token is never readable by others, not even for a moment.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    engine::Debug::LogError("host account file {0} cannot be written: {1}", path, std::strerror(errno));
    return false;
  }
  ::fchmod(fd, 0600);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The call stands before "&& ok" so that sync and close still run after a failed write. Syncing
  // before the rename keeps a crash from leaving the new name on unwritten data.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    engine::Debug::LogError("host account file {0} cannot be written: {1}", path, std::strerror(errno));
    ::unlink(tmp.c_str());
  }
  return ok;
}

} // namespace host
