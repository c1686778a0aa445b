#include "engine/Application.h"

#include "engine/Engine.h"

#include <cstdlib>

namespace engine {
namespace {
std::string g_dataPath;
std::string g_platform = "device";
Vector2 g_screen{540, 960};
} // namespace

std::string Application::DefaultDataPath() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/blessing";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/blessing";
  return "./blessing-data";
}

const std::string& Application::persistentDataPath() {
  if (g_dataPath.empty()) g_dataPath = DefaultDataPath();
  return g_dataPath;
}
void Application::SetPersistentDataPath(std::string dir) { g_dataPath = std::move(dir); }

void Application::Quit() {
  Engine& e = Engine::Get();
  if (e.quitRequested()) return;
  e.ApplicationQuit();
}
bool Application::quitRequested() { return Engine::Get().quitRequested(); }

const std::string& Application::platform() { return g_platform; }
void Application::SetPlatform(std::string p) { g_platform = std::move(p); }

Vector2 Application::screenSize() { return g_screen; }
void Application::SetScreenSize(Vector2 s) { g_screen = s; }

} // namespace engine
