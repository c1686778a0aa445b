// The game in a real window, measured from its own process: CPU of one core and frames presented a second,
// side by side with an anchor in the same run — a bare SDL window that copies one full-window texture every
// frame at 60 fps. Run under a display (xvfb-run); SDL_RENDER_DRIVER chooses the renderer for both
// (software, opengl, ...).
//
//   anchor             the bare SDL window, with SDL's default window framebuffer and with the one the game
//                      chooses (ratios are to the latter)
//   main screen        a returning player's main screen at rest (the cat animates), after the ready notice
//   ready notice       the ready notice open over the main screen (a translucent full-screen panel)
//   red-bag rain       the rain falling, the catch button waiting (its countdown set to outlast the run)
//   <panel>            the main screen with that panel open (--panel NAME, as many as wanted)
//
// The game's cases also say how much of the window a frame composes on average.
//
// Usage: bench_window [--seconds N] [--settle N] [--panel NAME]... [--full-rate 1] [--only main|ready|rain] (resting animations at the
// full rate throughout, as the game has them while the player plays). Every figure is one run of N seconds
// (default 20) after N seconds of settling (default 8, longer than the idle time after which resting
// animations slow down).
#include "app/boot/GameBoot.h"
#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Countdown.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Timers.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/WindowFront.h"
#include "panels/RedBagRainPanel.h"
#include "ui/BasePanel.h"
#include "ui/UIManager.h"
#include "ui/UIPanelType.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of another process so far (user and system), from /proc.
double ProcessCpuSeconds(pid_t pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) {
      stime = std::stod(field);
      break;
    }
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The X server of our display (the one xvfb-run started): its work for our window is part of the cost.
pid_t XServerPid() {
  const char* display = std::getenv("DISPLAY");
  if (!display) return 0;
  std::string want = display;
  if (auto dot = want.find('.', want.find(':')); dot != std::string::npos) want.resize(dot);
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t a = 0; a < cmd.size();) {
      size_t z = cmd.find('\0', a);
      if (z == std::string::npos) z = cmd.size();
      args.push_back(cmd.substr(a, z - a));
      a = z + 1;
    }
    if (args.empty()) continue;
    std::string exe = std::filesystem::path(args[0]).filename().string();
    if (exe != "Xvfb" && exe != "Xorg" && exe != "X") continue;
    for (auto& a : args)
      if (a == want) return static_cast<pid_t>(std::stol(name));
  }
  return 0;
}

pid_t g_server = 0;
bool g_fullRate = false; // resting animations never slow down

struct Figure {
  double cpu = -1;   // share of one core, this process
  double server = 0; // share of one core, the X server meanwhile
  double fps = 0;
  double composed = -1; // share of the window's pixels composed a frame (the game's cases)
};

// Runs `body` in a child process that writes its figure into a pipe.
template <class F>
Figure InChild(F body) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    Figure f = body();
    if (write(fd[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) _exit(4);
    _exit(0);
  }
  close(fd[1]);
  Figure f;
  if (read(fd[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = {};
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return f;
}

// The anchor's window surface: SDL's default (on X11 a GL texture uploaded whole) or, as the game's window
// has it, the window system's framebuffer.
Figure Anchor(double settle, double seconds, bool gameFramebuffer) {
  if (gameFramebuffer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return {};
  SDL_Window* w = SDL_CreateWindow("anchor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960, 0);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
  if (!r) return {};
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(r, &ow, &oh);
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ow, oh);
  std::vector<uint32_t> px(static_cast<size_t>(ow) * static_cast<size_t>(oh));
  size_t at = 0;
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x)
      px[at++] = 0xFF000000u | static_cast<uint32_t>((x * 255 / ow) << 16 | (y * 255 / oh) << 8) | 0x30;
  SDL_UpdateTexture(t, nullptr, px.data(), ow * 4);
  auto start = Clock::now();
  double cpu0 = 0, server0 = 0;
  int frames = 0;
  bool measuring = false;
  Clock::time_point m0;
  for (;;) {
    auto f0 = Clock::now();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderPresent(r);
    double since = Seconds(start, Clock::now());
    if (!measuring && since >= settle) {
      measuring = true;
      cpu0 = CpuSeconds();
      server0 = ProcessCpuSeconds(g_server);
      m0 = Clock::now();
      frames = 0;
    } else if (measuring) {
      ++frames;
      if (since >= settle + seconds) break;
    }
    double spent = Seconds(f0, Clock::now());
    if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
  }
  double wall = Seconds(m0, Clock::now());
  return {(CpuSeconds() - cpu0) / wall, (ProcessCpuSeconds(g_server) - server0) / wall, frames / wall};
}

// Stages the game in its window: closes the ready notice (unless it is to stay), opens a panel, and measures
// from the end of the settling time.
class Stage final : public engine::Component {
public:
  bool keepReady = false;
  bool rain = false;
  int panel = -1;
  double settle = 8, seconds = 20;
  Figure* out = nullptr;
  engine::sdl::WindowFront* window = nullptr;
  UIManager* ui = nullptr; // the run's panel manager

  void Update() override {
    double since = Seconds(start_, Clock::now());
    if (!staged_ && since >= 2) {
      staged_ = true;
      if (!keepReady)
        if (BasePanel* p = ui->FindPanel(UIPanelType::ReadyPanel); p && p->entered()) p->OnExit();
      if (panel >= 0) ui->PushPanel(static_cast<UIPanelType>(panel));
      if (rain) StartRain();
    }
    if (!measuring_ && since >= settle) {
      measuring_ = true;
      cpu0_ = CpuSeconds();
      server0_ = ProcessCpuSeconds(g_server);
      frames0_ = window->renderer()->frameCount();
      m0_ = Clock::now();
    }
    if (measuring_ && window->renderer()->frameCount() != lastFrame_) {
      lastFrame_ = window->renderer()->frameCount();
      for (const SDL_Rect& r : window->renderer()->lastRegions()) composedPixels_ += double(r.w) * r.h;
    }
    if (measuring_ && since >= settle + seconds) {
      double wall = Seconds(m0_, Clock::now());
      const int frames = window->renderer()->frameCount() - frames0_;
      const engine::Vector2 size = window->renderer()->outputSize();
      *out = {(CpuSeconds() - cpu0_) / wall, (ProcessCpuSeconds(g_server) - server0_) / wall, frames / wall,
              frames > 0 ? composedPixels_ / frames / (double(size.x) * size.y) : 0.0};
      engine::Application::Quit();
    }
    // Wake a few times a second to look at the clock, without asking for frames.
    if (!waking_) {
      waking_ = true;
      engine::Timers::Add(0.25f, [this] { waking_ = false; });
    }
  }

private:
  void StartRain() {
    ui->PushPanel(UIPanelType::RedBagRainPanel);
    auto* p = dynamic_cast<RedBagRainPanel*>(ui->FindPanel(UIPanelType::RedBagRainPanel));
    if (!p) return;
    p->OnStart();
    if (p->countdown) {
      p->countdown->CountdownFrom = static_cast<float>(settle + seconds + 10);
      p->countdown->Restart();
    }
  }

  Clock::time_point start_ = Clock::now(), m0_;
  bool staged_ = false, measuring_ = false, waking_ = false;
  double cpu0_ = 0, server0_ = 0;
  int frames0_ = 0, lastFrame_ = -1;
  double composedPixels_ = 0;
};

Figure RunGame(const std::string& dataDir, bool keepReady, int panel, double settle, double seconds,
               bool rain = false) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::sdl::WindowFront window;
  if (!window.Init("window bench", 540, 960)) return {};
  if (g_fullRate) engine::Engine::Get().SetAmbientPace(0, 0);
  boot::Options o;
  o.dataDir = dataDir;
  o.assetsDir = BLESSING_ASSETS_DIR;
  o.seed = 7;
  o.logLevel = "off";
  boot::OutsideServices outside;
  if (!boot::PrepareRun(o, outside).empty()) return {};
  boot::GameRun run(nullptr, outside);
  if (!boot::LoadGame(run).empty()) return {};
  Figure f;
  auto* stage = engine::GameObject::Create("(bench stage)")->AddComponent<Stage>();
  stage->keepReady = keepReady;
  stage->panel = panel;
  stage->rain = rain;
  stage->settle = settle;
  stage->seconds = seconds;
  stage->out = &f;
  stage->window = &window;
  stage->ui = &run.game.ui;
  window.Run();
  boot::EndRun();
  return f;
}

void Print(const char* what, Figure f, Figure anchor) {
  if (f.cpu < 0) {
    std::printf("%-36s failed\n", what);
    return;
  }
  double total = f.cpu + f.server, anchorTotal = anchor.cpu + anchor.server;
  std::printf("%-36s CPU %5.1f %% + X server %5.1f %% = %5.1f %% of a core  %5.1f frames/s  %5.2f x the anchor",
              what, f.cpu * 100, f.server * 100, total * 100, f.fps, anchorTotal > 0 ? total / anchorTotal : 0.0);
  if (f.composed >= 0) std::printf("  %3.0f %% of the window composed a frame", f.composed * 100);
  std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
  double seconds = 20, settle = 8;
  std::vector<std::string> panels;
  std::string only; // one of the game's cases (the anchors always run)
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--settle")) settle = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--panel")) panels.emplace_back(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--full-rate")) g_fullRate = std::atoi(argv[i + 1]) != 0;
    else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
  }
  if (!std::getenv("DISPLAY")) {
    std::printf("bench_window: no display (run under xvfb-run)\n");
    return 0;
  }
  char tmpl[] = "/tmp/bench-window-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  // A returning player: privacy agreed and logged in once.
  Figure ready = InChild([&] {
    boot::Options o;
    o.dataDir = dir;
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.seed = 7;
    o.logLevel = "off";
    boot::HeadlessGame g(o);
    std::ostringstream out, err;
    if (!g.Start() || g.RunScript("frames 2\ntap Privacy/Frame/Buttons/agreeBtn\nwait 1\nlogin confirm\nwait 2\n", out,
                                  err) != 0)
      return Figure{};
    g.Stop();
    return Figure{0, 0};
  });
  if (ready.cpu < 0) {
    std::printf("bench_window: the returning player cannot be prepared\n");
    return 1;
  }
  g_server = XServerPid();
  if (!g_server) std::printf("(the X server's process is not found: its CPU is left out)\n");
  const char* driver = std::getenv("SDL_RENDER_DRIVER");
  std::printf("window 540x960, renderer %s, %.0f s each after %.0f s of settling\n", driver ? driver : "(default)",
              seconds, settle);
  Figure sdlDefault = InChild([&] { return Anchor(settle, seconds, false); });
  Figure anchor = InChild([&] { return Anchor(settle, seconds, true); });
  Print("anchor, SDL's default framebuffer", sdlDefault, anchor);
  Print("anchor, the game's framebuffer", anchor, anchor);
  auto wanted = [&](const char* name) { return only.empty() || only == name; };
  if (wanted("main"))
    Print("main screen at rest", InChild([&] { return RunGame(dir, false, -1, settle, seconds); }), anchor);
  if (wanted("ready"))
    Print("ready notice open", InChild([&] { return RunGame(dir, true, -1, settle, seconds); }), anchor);
  if (wanted("rain"))
    Print("red-bag rain", InChild([&] { return RunGame(dir, false, -1, settle, seconds, true); }), anchor);
  for (const std::string& name : panels) {
    int type = -1;
    for (int t = 0; t < kUIPanelTypeCount; ++t)
      if (UIPanelTypeName(static_cast<UIPanelType>(t)) == name) type = t;
    if (type < 0) {
      std::printf("%s: no such panel\n", name.c_str());
      continue;
    }
    std::string what = name + " open";
    Print(what.c_str(), InChild([&] { return RunGame(dir, false, type, settle, seconds); }), anchor);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
