/*
 * Keeps the process-wide data path, platform name and screen size, and passes quit requests to the
 * engine. The path is worked out on first use unless one was set before, and setting an empty path
 * brings the default back on the next read.
 */
#include "engine/Application.h"

#include "engine/Engine.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace engine {
namespace {
std::string g_dataPath;
std::string g_platform = "device";
Vector2 g_screen{540, 960};
} // namespace

std::string Application::DefaultDataPath() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules say.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return std::string(x) + "/blessing";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/blessing";
  return {};
}

void Application::MakePrivateDirectory(const std::string& dir, std::error_code& ec) {
  ec.clear();
  namespace fs = std::filesystem;
  fs::path made;
  for (const auto& part : fs::path(dir)) {
    made /= part;
    // Existing directories keep their permissions; only those created here get 0700. EEXIST is
    // accepted because another process may create the directory between the test and mkdir.
    if (made.empty() || fs::is_directory(made, ec)) continue;
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      ec.assign(errno, std::generic_category());
      return;
    }
  }
  // EEXIST also lets a plain file through, so the final path is tested again and reported as not a
  // directory.
  if (!fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
}

const std::string& Application::persistentDataPath() {
  if (g_dataPath.empty()) g_dataPath = DefaultDataPath();
  return g_dataPath;
}
void Application::SetPersistentDataPath(std::string dir) { g_dataPath = std::move(dir); }

void Application::Quit() {
  Engine& e = Engine::Get();
  // Repeated calls stop here once a quit is requested.
  if (e.quitRequested()) return;
  e.ApplicationQuit();
}
bool Application::quitRequested() { return Engine::Get().quitRequested(); }

const std::string& Application::platform() { return g_platform; }
void Application::SetPlatform(std::string p) { g_platform = std::move(p); }

Vector2 Application::screenSize() { return g_screen; }
void Application::SetScreenSize(Vector2 s) { g_screen = s; }

} // namespace engine
