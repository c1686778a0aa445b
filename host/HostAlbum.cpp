#include "host/HostAlbum.h"

#include "engine/Application.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace host {

namespace fs = std::filesystem;

namespace {

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// XDG_PICTURES_DIR from user-dirs.dirs: a quoted value, either an absolute path or one that starts with
// "$HOME/". Anything else is ignored, as xdg-user-dirs does.
std::string UserDirsPictures(const std::string& home) {
  std::string config = EnvText("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    if (home.empty()) return {};
    config = home + "/.config";
  }
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=";
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() < 2 || value.front() != '"') continue;
    size_t end = value.find('"', 1);
    if (end == std::string::npos) continue;
    value = value.substr(1, end - 1);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    }
    if (value.empty() || value[0] != '/') continue;
    // "$HOME/" alone means the folder is switched off: the pictures go to ~/Pictures, not loose into home.
    if (fs::path(value).lexically_normal() == fs::path(home + "/").lexically_normal()) return {};
    return value;
  }
  return {};
}

std::string LocalStamp(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

} // namespace

std::string PicturesDirectory() {
  const std::string home = EnvText("HOME");
  std::string dir = EnvText("XDG_PICTURES_DIR");
  if (dir.empty() || dir[0] != '/') dir = UserDirsPictures(home);
  if (dir.empty() && !home.empty()) dir = home + "/Pictures";
  if (dir.empty()) dir = engine::Application::persistentDataPath() + "/Pictures";
  return dir;
}

std::string SaveToPictures(const std::string& filePath, std::chrono::system_clock::time_point now, std::string& error) {
  std::error_code ec;
  const fs::path dir = PicturesDirectory();
  fs::create_directories(dir, ec);
  const std::string base = "wish-card-" + LocalStamp(now);
  error.clear();
  if (!fs::is_directory(dir, ec)) {
    error = "相册目录不可用：" + dir.string();
    return {};
  }
  for (int n = 1; n <= 1000; ++n) {
    const fs::path target = dir / (n == 1 ? base + ".png" : fmt::format("{0}-{1}.png", base, n));
    // Without overwrite the copy refuses an existing file, so an earlier picture is never replaced.
    ec.clear();
    if (fs::copy_file(filePath, target, fs::copy_options::none, ec)) return target.string();
    if (ec != std::errc::file_exists) {
      error = ec.message();
      return {};
    }
  }
  error = "同名图片过多：" + (dir / base).string();
  return {};
}

} // namespace host
