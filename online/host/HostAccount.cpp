/*
 * Keeps the account as a small JSON file. Loading is lenient about single fields, which fall back
 * to empty or false, and lets the token alone decide whether there is an account. Saving writes a
 * temporary file and renames it over the old one, so a reader finds either the earlier account or
 * the new one, whole.
 */
#include "online/host/HostAccount.h"

#include "engine/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

std::string HostAccount::DefaultPath() {
  std::string config;
  // A relative XDG_CONFIG_HOME is ignored, as the XDG specification asks, and the HOME branch
  // takes over.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') config = x;
  if (config.empty()) {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives /tmp/.config.
    config = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  return config + "/blessing-host/account.json";
}

std::optional<HostAccount> HostAccount::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // Parsing does not throw here: broken text becomes a non-object, every field reads as empty, and
  // the valid() check rejects it.
  auto j = nlohmann::json::parse(text.str(), nullptr, false);
  auto str = [&](const char* key) {
    // A member of the wrong type counts as missing, so "token": 5 reads as an empty token.
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
  };
  HostAccount a;
  a.token = str("token");
  a.nickname = str("nickname");
  a.avatarUrl = str("avatarUrl");
  a.inviteCode = str("inviteCode");
  a.consent = j.is_object() && j.contains("consent") && j["consent"].is_boolean() && j["consent"].get<bool>();
  if (!a.valid()) {
    engine::Debug::LogWarning("host account file {0} is not an account; a new account will be made", path);
    return std::nullopt;
  }
  return a;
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
  // Kept beside the target, because rename replaces a file atomically only within one file system.
  const std::string tmp = path + ".tmp";
  // Made 0600 from the start: the token is never readable by others, not even for a moment.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    engine::Debug::LogError("host account file {0} cannot be written: {1}", path, std::strerror(errno));
    return false;
  }
  ::fchmod(fd, 0600);
  // A short write counts as a failure.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // ok stands last so that fsync and close run even after a failed step. Syncing before the rename
  // keeps the final name from pointing at data not yet on disk.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  // Whichever step failed, the earlier account file is still in place.
  if (!ok) {
    engine::Debug::LogError("host account file {0} cannot be written: {1}", path, std::strerror(errno));
    ::unlink(tmp.c_str());
  }
  return ok;
}

} // namespace host
