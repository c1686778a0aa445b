// Render timings, headless (software renderer, 1080x1920 canvas drawn to a 540x960 frame):
//  - the game's real main screen and its real ready notice over it, booted as a returning player: a whole
//    frame composed, the same frame replayed as plain SDL copies, and a composed frame where the cat moves;
//  - a full redraw of a busy screen (40 pictures, 25 texts with Chinese, rounded buttons), median ms;
//  - in the same run, the same frame replayed as plain SDL_RenderCopy calls of the already rasterised textures
//    (the floor any renderer of this scene pays), and the ratio of the two;
//  - a frame in which nothing changed (the whole engine frame, which must draw nothing);
//  - with a display (run under xvfb-run): the CPU that the window front spends on the same screen while
//    nothing changes for 10 s, measured on a child process.
// Frames alternate between our redraw and the raw replay so that both see the same machine state.
#include "BootedGame.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"
#include "engine/headless/HeadlessFront.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/TextureCache.h"
#include "engine/sdl/WindowFront.h"
#include "ui/UIManager.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace engine;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double P90(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() * 9 / 10];
}

GameObject* Place(GameObject* parent, const std::string& name, Vector2 center, Vector2 size) {
  GameObject* o = GameObject::Create(name, parent);
  o->rect.SetAnchors({0, 0}, {0, 0});
  o->rect.SetSizeDelta(size);
  o->rect.SetAnchoredPosition(center);
  return o;
}

// A screen as busy as the game's fullest: a background, a grid of icons, cards, rounded buttons with
// labels, a level bar and lines of Chinese text.
void BuildBusyScreen() {
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  const char* sprites[] = {"Sprites/UI/icon_wish",     "Sprites/UI/icon_rank",     "Sprites/UI/icon_cat",
                           "Sprites/UI/icon_treasure", "Sprites/UI/icon_settings", "Sprites/UI/lantern",
                           "Sprites/UI/coin",          "Sprites/UI/medal_1",       "Sprites/UI/plum_flower",
                           "Sprites/UI/cloud"};
  int images = 0;
  auto bg = Place(canvas, "Bg", {540, 960}, {1080, 1920})->AddComponent<Image>();
  bg->SetSprite(Resources::LoadSprite("Sprites/UI/panel_dialog"));
  ++images;
  for (int i = 0; images < 30; ++i, ++images) {
    const int row = i / 6, column = i % 6;
    const Vector2 at{120.0f + static_cast<float>(column * 168), 260.0f + static_cast<float>(row * 200)};
    auto* img = Place(canvas, "Icon" + std::to_string(i), at, {140, 140})->AddComponent<Image>();
    img->SetSprite(Resources::LoadSprite(sprites[i % 10]));
    img->SetGrey(i % 7 == 3);
  }
  // Rounded buttons: a colour fill with corners, a label on each.
  const char* labels[] = {"祈福", "许愿", "排行榜", "宝袋", "设置", "分享", "领取", "关闭", "确定", "返回"};
  for (int i = 0; i < 10; ++i, ++images) {
    const int row = i / 2, column = i % 2;
    const Vector2 at{290.0f + static_cast<float>(column * 500), 1320.0f + static_cast<float>(row * 110)};
    GameObject* b = Place(canvas, "Btn" + std::to_string(i), at, {440, 96});
    auto* img = b->AddComponent<Image>();
    img->SetColor(i % 2 ? Color{0.85f, 0.12f, 0.12f, 1} : Color{1, 0.78f, 0.25f, 1});
    img->SetCornerRadius(48);
    b->AddComponent<Button>();
    GameObject* l = GameObject::Create("Text", b);
    l->rect.Fill();
    auto* t = l->AddComponent<Text>();
    t->SetText(labels[i]);
    t->SetFontSize(44);
    t->SetBold(true);
    t->SetColor({0.5f, 0.04f, 0.06f, 1});
  }
  // Fifteen more texts: a title with an outline and lines of blessings.
  const char* lines[] = {"新年快乐，万事如意", "福气满满 Lv.12", "今日祈福 1234 次", "愿你心想事成，岁岁平安",
                         "红包 x3"};
  for (int i = 0; i < 15; ++i) {
    auto* t = Place(canvas, "Line" + std::to_string(i), {540, 80.0f + static_cast<float>(i * 72)}, {1000, 70})
                  ->AddComponent<Text>();
    t->SetText(lines[i % 5] + std::string(i >= 5 ? " " + std::to_string(i) : ""));
    t->SetFontSize(i == 0 ? 60 : 40);
    t->SetColor({1, 0.9f, 0.55f, 1});
    if (i % 4 == 0) t->SetOutline({0.35f, 0.02f, 0.02f, 1}, 3);
  }
  (void)images; // 40: the background, 29 icons, 10 rounded buttons
}

// Turns the first icon for a few seconds of real time, then ends the run and prints the frame rate drawn.
class Spinner final : public Component {
public:
  sdl::WindowFront* window = nullptr;
  Clock::time_point begin = Clock::now();
  int drawnAtBegin = -1;
  void Update() override {
    Engine::RequestFrame();
    if (GameObject* icon = Engine::Get().FindRoot("Canvas")->Find("Icon0"))
      icon->rect.SetLocalRotation(icon->rect.localRotation() + 3);
    if (drawnAtBegin < 0) {
      drawnAtBegin = window->renderer()->frameCount();
      begin = Clock::now();
    }
    double s = Ms(begin, Clock::now()) / 1000;
    if (s >= 3) {
      std::printf("window front while something moves: %.1f frames drawn a second (target 60)\n",
                  (window->renderer()->frameCount() - drawnAtBegin) / s);
      Application::Quit();
    }
  }
};

// User and system CPU seconds of a process so far.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string f;
  for (size_t i = close + 2; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      fields.push_back(f);
      f.clear();
    } else {
      f += line[i];
    }
  }
  // Fields after the name start at the state (field 3): utime is field 14, stime 15.
  if (fields.size() < 13) return -1;
  return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The window front on the busy screen, idle: a child process, so that its CPU is its own.
void MeasureIdleWindow() {
  if (!std::getenv("DISPLAY")) {
    std::printf("window front idle CPU: skipped (no display; run under xvfb-run)\n");
    return;
  }
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    Engine::Reset();
    sdl::WindowFront window;
    if (!window.Init("render bench", 540, 960)) _exit(3);
    BuildBusyScreen();
    int rc = window.Run();
    std::fflush(stdout);
    _exit(rc);
  }
  constexpr int kSettle = 3, kMeasure = 10;
  std::this_thread::sleep_for(std::chrono::seconds(kSettle));
  int status = 0;
  if (waitpid(child, &status, WNOHANG) == child) {
    std::printf("window front idle CPU: the window did not open (status %d)\n", WEXITSTATUS(status));
    return;
  }
  double c0 = CpuSeconds(child);
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kMeasure));
  double c1 = CpuSeconds(child);
  double wall = Ms(t0, Clock::now()) / 1000;
  kill(child, SIGTERM);
  waitpid(child, &status, 0);
  std::printf("window front idle CPU over %.1f s: %.3f s = %.2f %% of one core (target < 1 %%)\n", wall, c1 - c0,
              100 * (c1 - c0) / wall);
  // The same screen with one picture turning: the front draws every frame.
  std::fflush(stdout);
  pid_t spin = fork();
  if (spin == 0) {
    Engine::Reset();
    sdl::WindowFront window;
    if (!window.Init("render bench", 540, 960)) _exit(3);
    BuildBusyScreen();
    GameObject::Create("Spinner")->AddComponent<Spinner>()->window = &window;
    int rc = window.Run();
    std::fflush(stdout);
    _exit(rc);
  }
  waitpid(spin, &status, 0);
}

// Draws the recorded copies of a frame with plain SDL calls.
void Replay(SDL_Renderer* sr, const std::vector<sdl::Renderer::Copy>& copies) {
  SDL_SetRenderDrawBlendMode(sr, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(sr, 59, 8, 10, 255);
  SDL_RenderClear(sr);
  SDL_SetRenderDrawBlendMode(sr, SDL_BLENDMODE_BLEND);
  for (auto& c : copies) {
    SDL_Rect dst{c.dx, c.dy, c.dw, c.dh};
    if (!c.texture) {
      SDL_SetRenderDrawColor(sr, static_cast<Uint8>(c.sx), static_cast<Uint8>(c.sy), static_cast<Uint8>(c.sw),
                             static_cast<Uint8>(c.sh));
      SDL_RenderFillRect(sr, &dst);
      continue;
    }
    SDL_Rect src{c.sx, c.sy, c.sw, c.sh};
    SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(sr, c.texture, &src, &dst);
  }
  SDL_RenderFlush(sr);
}

// The real screens: whole frames against their plain replay, and frames where only the animation moves.
void MeasureGameScreens() {
  benchgame::BootedGame booted("render");
  boot::HeadlessGame& game = booted.game();
  HeadlessFront& front = game.front();
  sdl::Renderer& r = *front.renderer();
  SDL_Renderer* sr = front.sdlRenderer();
  auto compose = [&] {
    r.ComposeIfStale();
    SDL_RenderFlush(sr);
  };
  for (const char* screen : {"main screen", "ready notice"}) {
    if (std::string(screen) == "ready notice") game.run()->game.ui.PushPanel(UIPanelType::ReadyPanel);
    for (int i = 0; i < 60; ++i) {
      game.RunFrames(1);
      compose();
    }
    r.SetRecording(true);
    r.Invalidate();
    Engine::MarkDirty();
    game.RunFrames(1);
    compose();
    auto copies = r.recorded();
    r.SetRecording(false);
    std::vector<double> whole, raw, moving;
    for (int i = 0; i < 200; ++i) {
      auto a = Clock::now();
      r.Invalidate();
      Engine::MarkDirty();
      game.RunFrames(1);
      compose();
      auto b = Clock::now();
      Replay(sr, copies);
      auto c = Clock::now();
      r.Invalidate(); // the replay drew over the frame
      Engine::MarkDirty();
      game.RunFrames(1);
      compose();
      auto d = Clock::now();
      game.RunFrames(1);
      compose();
      auto e = Clock::now();
      whole.push_back(Ms(a, b));
      raw.push_back(Ms(b, c));
      moving.push_back(Ms(d, e));
    }
    std::printf("%s, whole frame composed: median %.3f ms; raw SDL copies of it: %.3f ms (ratio %.2f), %zu copies\n",
                screen, Median(whole), Median(raw), Median(whole) / Median(raw), copies.size());
    std::printf("%s, frame where the animation moves, composed: median %.3f ms (p90 %.3f)\n", screen, Median(moving),
                P90(moving));
  }
}

} // namespace

int main() {
  Debug::SetLevel(LogLevel::Warning);
  Resources::SetRoot(BLESSING_ASSETS_DIR);
  std::printf(
      "busy screen: 40 images (10 of them rounded buttons), 25 texts with Chinese, 1080x1920 drawn to 540x960\n");
  MeasureIdleWindow(); // first: the children are forked before this process starts SDL
  Engine::Reset();
  HeadlessFront front;
  if (!front.Init(540, 960)) return 1;
  BuildBusyScreen();
  sdl::Renderer& r = *front.renderer();
  SDL_Renderer* sr = front.sdlRenderer();

  // Warm: the first frame rasterises every picture and text into the cache.
  auto w0 = Clock::now();
  r.Draw();
  auto w1 = Clock::now();
  int rasters = r.cache().rasterCount();
  std::printf("first frame (rasterising %d pictures and texts): %.2f ms\n", rasters, Ms(w0, w1));
  r.SetRecording(true);
  r.Invalidate();
  r.Draw();
  auto copies = r.recorded();
  r.SetRecording(false);

  constexpr int kRounds = 300;
  std::vector<double> ours, raw;
  for (int i = 0; i < kRounds; ++i) {
    auto a = Clock::now();
    r.Invalidate(); // a whole frame: the replay below drew over the last one
    r.Draw();
    SDL_RenderFlush(sr);
    auto b = Clock::now();
    // The same frame as plain copies of the textures the redraw used.
    Replay(sr, copies);
    auto d = Clock::now();
    ours.push_back(Ms(a, b));
    raw.push_back(Ms(b, d));
  }
  int rastersAfter = r.cache().rasterCount();
  double mo = Median(ours), mr = Median(raw);
  std::printf("full redraw, ours: median %.3f ms (p90 %.3f), %zu copies a frame\n", mo, P90(ours), copies.size());
  std::printf("full redraw, raw SDL_RenderCopy of the same textures: median %.3f ms (p90 %.3f)\n", mr, P90(raw));
  std::printf("ratio ours / raw: %.2f (target <= 1.5)\n", mo / mr);
  std::printf("rasterisations during the %d redraws: %d (target 0)\n", kRounds, rastersAfter - rasters);

  // Nothing changed: whole engine frames through the front, which must not draw.
  front.RunFrames(2);
  int framesBefore = r.frameCount();
  std::vector<double> idle;
  for (int i = 0; i < 2000; ++i) {
    auto a = Clock::now();
    front.RunFrames(1);
    idle.push_back(Ms(a, Clock::now()));
  }
  std::printf("frame with nothing changed: median %.4f ms (p90 %.4f), frames drawn: %d (target < 0.1 ms, 0 drawn)\n",
              Median(idle), P90(idle), r.frameCount() - framesBefore);
  Engine::Reset();
  front.Shutdown();
  MeasureGameScreens();
  return 0;
}
