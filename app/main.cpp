// The blessing program: the game in a window, or headless with a script, a number of frames or the demo.
#include "app/WindowIcon.h"
#include "app/boot/GameBoot.h"
#include "app/boot/HostCloud.h"
#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Timers.h"
#include "engine/sdl/RasterCache.h"
#include "engine/sdl/WindowFront.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kOk = 0, kFailed = 1, kBadUse = 2;

struct Flags {
  boot::Options options;
  bool headless = false;
  std::string script;
  std::string screenshotDir = "screenshots";
  int frames = -1; // -1: until the game ends (window) or the script ends (headless)
};

// Ends the window run after a number of frames (smoke runs under a virtual display).
class FrameLimit final : public engine::Component {
public:
  int left = 0;
  void Update() override {
    engine::Engine::RequestFrame(); // the window sleeps when nothing moves; these frames must still come
    if (--left <= 0) engine::Application::Quit();
  }
};

void Fail(const std::string& message) { fmt::print(stderr, "blessing: {}\n", message); }

// A start that the designer's tables or templates refused (the report is in the log).
int StartStatus(const std::string& e) {
  if (e.empty()) return kOk;
  Fail(fmt::format("the game cannot start: {} (see the log)", e.substr(0, e.find('\n'))));
  return kFailed;
}

// The demo plays a new player. Without --data-dir it gets a data directory of its own, removed at the end
// however the demo ends, so the player's own progress is never touched and the demo can be played again and
// again. In the host flavour the new player is a new host account too, kept in the demo's data directory.
class DemoData {
public:
  ~DemoData() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // Answers empty, or why the demo cannot play on the chosen data.
  std::string Choose(boot::Options& options) {
    std::error_code ec;
    if (!options.dataDir.empty()) {
      if (fs::exists(fs::path(options.dataDir) / "prefs.sqlite", ec))
        return fmt::format("the demo plays a new player's first session, and {} already holds a player; give an "
                           "empty --data-dir, or none",
                           options.dataDir);
    } else {
      std::string tmpl = (fs::temp_directory_path(ec) / "blessing-demo-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) return "cannot make a data directory for the demo; give one with --data-dir DIR";
      dir_ = options.dataDir = tmpl;
    }
    if (options.platform == "host" && options.hostAccount.empty())
      options.hostAccount = (fs::path(options.dataDir) / "demo-host" / "account.json").string();
    return {};
  }

private:
  std::string dir_;
};

// Rasterised art is kept in the user's cache folder between runs; once the first frame is shown, the art the
// earlier runs drew is read back in the background, ready for the screens the player opens.
void UsePictureCache() {
  auto& cache = engine::sdl::RasterCache::Get();
  cache.SetDirectory(engine::sdl::RasterCache::DefaultDirectory());
  // The cache lives as long as the process: it owns the two frames' wait.
  engine::Timers::Add(&cache, 0, [&cache] { engine::Timers::Add(&cache, 0, [&cache] { cache.Prefetch(16u << 20); }); });
}

int RunHeadless(Flags f) {
  const bool demo = f.script.empty() && f.frames < 0;
  DemoData demoData;
  if (demo) {
    if (std::string e = demoData.Choose(f.options); !e.empty()) {
      Fail(e);
      return kBadUse;
    }
  }
  boot::HeadlessGame game(f.options);
  if (!game.Start()) {
    Fail(game.error());
    return kBadUse;
  }
  if (int s = StartStatus(game.startError()); s != kOk) return s;
  UsePictureCache();
  int status = kOk;
  if (!f.script.empty()) status = game.RunScriptFile(f.script, std::cout, std::cerr, f.screenshotDir);
  if (status == kOk && f.frames >= 0) game.RunFrames(f.frames);
  if (demo) {
    std::string script = engine::Resources::Locate("Demo/FirstSession", {".txt"});
    if (script.empty()) {
      Fail("the demo script Demo/FirstSession.txt is missing from the assets; give --script FILE or --frames N");
      return kBadUse;
    }
    status = game.RunScriptFile(script, std::cout, std::cerr, f.screenshotDir);
    if (status == kOk) std::cout << "demo finished; screenshots are in " << f.screenshotDir << std::endl;
  }
  if (status == kOk) status = StartStatus(game.startError());
  game.Stop();
  engine::sdl::RasterCache::Get().Flush();
  return status;
}

// SDL falls back to its invisible "offscreen" driver when no display answers; the game would then run with
// nobody to see it. Unless the user chose a driver, only real displays are tried.
void PreferRealDisplays() {
  if (std::getenv("SDL_VIDEODRIVER")) return;
  std::string drivers;
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) drivers += "wayland,";
  if (const char* x = std::getenv("DISPLAY"); x && *x) drivers += "x11,";
  drivers += "kmsdrm";
  setenv("SDL_VIDEODRIVER", drivers.c_str(), 1);
}

// The window's class (X11) and application id (Wayland) are the desktop entry's id, so the desktop shows the
// entry's name and icon for the window.
void NameWindowClass() {
  setenv("SDL_VIDEO_X11_WMCLASS", BLESSING_APP_ID, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", BLESSING_APP_ID, 0);
}

int RunWindow(const Flags& f) {
  PreferRealDisplays();
  NameWindowClass();
  engine::sdl::WindowFront window;
  const std::string data = f.options.dataDir.empty() ? engine::Application::DefaultDataPath() : f.options.dataDir;
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  window.SetPlacementFile((std::filesystem::path(data) / "window.txt").string());
  if (!window.Init("福猫祈福", 540, 960)) return kBadUse; // its one line names --headless
  window.SetIcon(kWindowIconSvg);
  boot::OutsideServices outside;
  if (std::string e = boot::PrepareRun(f.options, outside); !e.empty()) {
    Fail(e);
    return kBadUse;
  }
  boot::GameRun run(nullptr, outside);
  if (std::string e = boot::LoadGame(run); !e.empty()) {
    Fail(e);
    boot::EndRun();
    return kBadUse;
  }
  if (f.frames >= 0) engine::GameObject::Create("(frame limit)")->AddComponent<FrameLimit>()->left = f.frames;
  UsePictureCache();
  int status = StartStatus(run.game.startError);
  if (status == kOk) status = window.Run();
  if (status == kOk) status = StartStatus(run.game.startError);
  boot::EndRun();
  engine::sdl::RasterCache::Get().Flush();
  return status;
}

} // namespace

static int Run(int argc, char** argv) {
  Flags f;
  CLI::App app{"福猫祈福 — a blessing tap game. Opens a portrait window; --headless plays without one.", "blessing"};
  // A flag given twice takes its last value, as a wrapper script that sets a default and a user who overrides
  // it would expect.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.set_version_flag("--version", std::string("blessing ") + BLESSING_VERSION);
  app.add_flag("--headless", f.headless,
               "run without a window: software renderer, scripted input, PNG screenshots; "
               "without --script or --frames it plays the bundled demo");
  app.add_option("--data-dir", f.options.dataDir, "the player's data directory (default: the XDG data directory)");
  app.add_option("--assets", f.options.assetsDir, "the game's assets folder (default: next to the program)")
      ->check(CLI::ExistingDirectory);
  uint64_t seed = 0;
  auto* seedOption = app.add_option("--seed", seed, "seed of the random source, for repeatable runs");
  app.add_option("--log-level", f.options.logLevel, "debug, info, warning, error or off (default: info)")
      ->check(CLI::IsMember({"debug", "info", "warning", "error", "off"}));
  app.add_option("--platform", f.options.platform, "the flavour: device (default) or host")
      ->check(CLI::IsMember({"device", "host"}));
  app.add_option("--host-account", f.options.hostAccount,
                 "host flavour: the host account's file (default: $XDG_CONFIG_HOME/blessing-host/account.json)");
  app.add_option("--invite", f.options.invite, "host flavour: take a friend's invite code");
  app.add_flag("--cloud-test", f.options.cloudTest, "host flavour: open the cloud functions' test panel");
  app.add_option("--script", f.script, "headless: run this driver script (implies --headless)")
      ->check(CLI::ExistingFile);
  app.add_option("--screenshot-dir", f.screenshotDir, "headless: where screenshots go (default: ./screenshots)");
  app.add_option("--frames", f.frames, "run this many frames (after the script, if any), then end")
      ->check(CLI::Range(0, 100000000));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kBadUse;
  }
  if (seedOption->count() > 0) f.options.seed = seed;
  if (!f.script.empty()) f.headless = true;
  return f.headless ? RunHeadless(f) : RunWindow(f);
}

int main(int argc, char** argv) {
  // A failure nothing else caught ends the program with its message and a failure status, not an abort.
  int status = 1;
  try {
    status = Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "blessing: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "blessing: unexpected failure\n";
  }
  boot::StopEmbeddedCloud();
  return status;
}
