// The window on a real X display (an Xvfb server of its own, 1366x768, with a window manager that frames its
// windows when one is installed): where the first window opens, that its place is kept between runs, that the
// window manager is told the smallest size, that Esc closes the topmost panel and asks before leaving the main
// screen, and that F11 switches full screen.
// Skipped, with the reason, where no X server can be started.
#include "app/boot/GameBoot.h"
#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/Time.h"
#include "engine/sdl/WindowFront.h"
#include "engine/sdl/WindowPlace.h"
#include "tests/headless/GameFixture.h"
#include "ui/BasePanel.h"
#include "ui/UIManager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::sdl::WindowBox;

std::string FindProgram(const char* name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (fs::exists(fs::path(dir) / name)) return (fs::path(dir) / name).string();
  return {};
}

// The size hints the window manager reads from the window.
XSizeHints SizeHints(SDL_Window* w) {
  XSizeHints hints{};
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return hints;
  long supplied = 0;
  XGetWMNormalHints(info.info.x11.display, info.info.x11.window, &hints, &supplied);
  return hints;
}

class WindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
      why_ = "Xvfb is not installed (scripts/install-deps.sh installs it with WITH_XVFB=1)";
      return;
    }
    // The server picks a free display itself and tells its number: other tests may run theirs meanwhile.
    // It does not reset when its last client goes, which would refuse the next window for a moment.
    int fds[2];
    if (pipe(fds) != 0) {
      why_ = "no pipe for Xvfb";
      return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
            "-noreset", (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (pid > 0 && !number.empty()) {
      server_ = pid;
      display_ = ":" + number;
    } else if (pid > 0) {
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    if (!server_) {
      why_ = "no Xvfb server could be started";
      return;
    }
    // A window manager frames the windows as on a desktop, which is where a place can drift by its frame.
    const std::string wm = FindProgram("openbox");
    if (wm.empty()) return;
    manager_ = fork();
    if (manager_ == 0) {
      setenv("DISPLAY", display_.c_str(), 1);
      execl(wm.c_str(), "openbox", "--sm-disable", (char*)nullptr);
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // it takes the screen over
  }
  static void TearDownTestSuite() {
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      int status = 0;
      waitpid(manager_, &status, 0);
      manager_ = 0;
    }
    if (!server_) return;
    kill(server_, SIGTERM);
    int status = 0;
    waitpid(server_, &status, 0);
    server_ = 0;
  }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "no X display for the window tests: " << why_;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    dir = headlesstest::MakeTempDir("window");
    ASSERT_FALSE(dir.empty());
    setenv("XDG_CACHE_HOME", (fs::path(dir) / "cache").c_str(), 1); // the program's picture cache: never the user's
  }
  void TearDown() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  // The window's place once the X server has answered (it answers a moment after the window was asked
  // for, later on a busy machine): the same reading several times in a row, or, when `want` is given,
  // that reading.
  static WindowBox Box(SDL_Window* w, const WindowBox* want = nullptr) {
    WindowBox last{-1, -1, -1, -1};
    int same = 0;
    for (int i = 0; i < 300; ++i) {
      SDL_PumpEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      WindowBox b;
      SDL_GetWindowPosition(w, &b.x, &b.y);
      SDL_GetWindowSize(w, &b.w, &b.h);
      if (want && b == *want) return b;
      same = b == last ? same + 1 : 0;
      last = b;
      if (!want && same >= 10) return b;
    }
    return last;
  }
  std::string dir;
  static inline pid_t server_ = 0, manager_ = 0;
  static inline std::string display_, why_;
};

TEST_F(WindowTest, TheFirstWindowFitsA1366x768ScreenAndItsPlaceIsKept) {
  const std::string place = dir + "/window.txt";
  WindowBox moved{200, 40, 320, 568};
  {
    engine::sdl::WindowFront front;
    front.SetPlacementFile(place);
    ASSERT_TRUE(front.Init("福猫祈福", 540, 960));
    const WindowBox b = Box(front.window());
    EXPECT_GE(b.y, 0) << "the title bar is on the screen";
    EXPECT_LE(b.y + b.h, 768);
    EXPECT_LE(b.h, 768 * 9 / 10 + 1);
    EXPECT_NEAR(b.x + b.w / 2.0, 1366 / 2.0, 2) << "centred";
    EXPECT_NEAR(static_cast<double>(b.w) / b.h, 540.0 / 960.0, 0.01) << "the game's portrait shape";
    int mw = 0, mh = 0;
    SDL_GetWindowMinimumSize(front.window(), &mw, &mh);
    EXPECT_EQ(mw, engine::sdl::kMinWindowWidth);
    EXPECT_EQ(mh, engine::sdl::kMinWindowHeight);
    SDL_SetWindowPosition(front.window(), moved.x, moved.y);
    SDL_SetWindowSize(front.window(), moved.w, moved.h);
    moved = Box(front.window(), &moved);
  }
  ASSERT_TRUE(engine::sdl::ReadWindowBox(place)) << "the place is written when the window goes";
  engine::sdl::WindowFront again;
  again.SetPlacementFile(place);
  ASSERT_TRUE(again.Init("福猫祈福", 540, 960));
  EXPECT_EQ(Box(again.window(), &moved), moved);
}

TEST_F(WindowTest, RestartsLeaveTheWindowWhereItWasAndTheSmallestSizeReachesTheWindowManager) {
  const std::string place = dir + "/window.txt";
  WindowBox moved{300, 120, 360, 640};
  std::vector<WindowBox> seen;
  for (int run = 0; run < 5; ++run) {
    engine::sdl::WindowFront front;
    front.SetPlacementFile(place);
    ASSERT_TRUE(front.Init("福猫祈福", 540, 960));
    if (run == 0) {
      SDL_SetWindowPosition(front.window(), moved.x, moved.y);
      SDL_SetWindowSize(front.window(), moved.w, moved.h);
      moved = Box(front.window()); // where the window manager put it: the place to come back to
      const XSizeHints hints = SizeHints(front.window());
      EXPECT_TRUE(hints.flags & PMinSize) << "the window manager is told the smallest size";
      EXPECT_EQ(hints.min_width, engine::sdl::kMinWindowWidth);
      EXPECT_EQ(hints.min_height, engine::sdl::kMinWindowHeight);
    } else {
      seen.push_back(Box(front.window(), &moved));
    }
    // Asked for less than the smallest size, the window stays at it.
    if (run == 1) {
      SDL_SetWindowSize(front.window(), 150, 200);
      const WindowBox shrunk = Box(front.window());
      EXPECT_GE(shrunk.w, engine::sdl::kMinWindowWidth);
      EXPECT_GE(shrunk.h, engine::sdl::kMinWindowHeight);
      SDL_SetWindowSize(front.window(), moved.w, moved.h);
      Box(front.window(), &moved);
    }
  }
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], moved) << "restart " << i + 1 << " found the window elsewhere";
}

// Drives a game in the window: at given moments of game time it checks the screen and presses keys as a
// player would, then ends the run.
class Pilot final : public engine::Component {
public:
  struct Step {
    double at;
    std::function<void()> act;
  };
  std::vector<Step> steps;
  void Update() override {
    while (next_ < steps.size() && engine::Time::time >= steps[next_].at)
      steps[next_++].act();
    if (next_ == steps.size()) engine::Application::Quit();
  }

private:
  std::size_t next_ = 0;
};

void PressKey(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.state = SDL_PRESSED;
  SDL_PushEvent(&e);
}

TEST_F(WindowTest, EscClosesTheTopPanelAsksBeforeQuittingAndF11SwitchesFullScreen) {
  engine::sdl::WindowFront front;
  front.SetPlacementFile(dir + "/window.txt");
  ASSERT_TRUE(front.Init("福猫祈福", 540, 960));
  boot::Options o;
  o.dataDir = dir;
  o.assetsDir = BLESSING_ASSETS_DIR;
  o.seed = 7;
  o.logLevel = "warning";
  boot::OutsideServices outside;
  ASSERT_EQ(boot::PrepareRun(o, outside), "");
  // A returning player: the game goes straight to the ready notice over the main screen.
  engine::PlayerPrefs::SetString("Privacy", "ok");
  engine::PlayerPrefs::SetString("playerId", "player1");
  boot::GameRun run(nullptr, outside);
  ASSERT_EQ(boot::LoadGame(run), "");

  auto panel = [&run](UIPanelType t) { return run.game.ui.FindPanel(t); };
  bool readyBefore = false, readyAfter = true, asked = false, keptPlaying = false, full = false, windowedAgain = false;
  auto fullscreen = [&] { return (SDL_GetWindowFlags(front.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };
  auto* pilot = engine::GameObject::Create("(pilot)")->AddComponent<Pilot>();
  pilot->steps = {
      {2.0,
       [&] {
         readyBefore = panel(UIPanelType::ReadyPanel) && panel(UIPanelType::ReadyPanel)->entered();
         PressKey(SDLK_ESCAPE);
       }},
      {2.5,
       [&] {
         readyAfter = panel(UIPanelType::ReadyPanel)->entered();
         PressKey(SDLK_ESCAPE); // now on the main screen
       }},
      {3.0,
       [&] {
         asked = engine::Engine::Get().FindRoot("ChoiceNotice") != nullptr;
         PressKey(SDLK_ESCAPE); // back again: stay
       }},
      {3.5,
       [&] {
         keptPlaying =
             engine::Engine::Get().FindRoot("ChoiceNotice") == nullptr && !engine::Engine::Get().quitRequested();
         PressKey(SDLK_F11);
       }},
      {4.0,
       [&] {
         full = fullscreen();
         PressKey(SDLK_F11);
       }},
      {4.5, [&] { windowedAgain = !fullscreen(); }},
  };
  EXPECT_EQ(front.Run(), 0);
  boot::EndRun();
  EXPECT_TRUE(readyBefore) << "the ready notice is on top at the start";
  EXPECT_FALSE(readyAfter) << "Esc closes the topmost panel";
  EXPECT_TRUE(asked) << "Esc on the main screen asks before quitting";
  EXPECT_TRUE(keptPlaying) << "Esc on the question goes back to the game";
  EXPECT_TRUE(full) << "F11 goes full screen";
  EXPECT_TRUE(windowedAgain) << "and back";
}

} // namespace
