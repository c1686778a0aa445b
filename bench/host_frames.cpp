// Frame time of the host flavour while its cloud calls are out on the network: the game booted to the main
// screen against a blessing-cloud process on loopback (no request limit, so the load is steady), then frames
// with a pray tap every fourth frame, drawn as the window would draw them,
//   none   no call in flight
//   100    100 "setUserData" calls kept in flight: each answer is handed out at a frame's start and a new
//          call takes its place
// Usage: bench_host_frames [--frames N]. Target: p99 with 100 in flight at most 1.2 times p99 with none.
#include "Timing.h"

#include "app/boot/GameBoot.h"
#include "core/GameManager.h"
#include "core/GameUserData.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/headless/HeadlessFront.h"
#include "host/HostPlatform.h"
#include "host/HttpWorker.h"
#include "online/HostBridge.h"
#include "panels/GamePanel.h"
#include "ui/UIManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using benchtime::Clock;

int g_inFlight = 0;

void KeepInFlight(host::HostPlatform& host, int wanted, const std::string& record) {
  while (g_inFlight < wanted) {
    ++g_inFlight;
    host::Callbacks cb;
    cb.complete = [](const std::string&) { --g_inFlight; };
    host.CallFunction("setUserData", record, std::move(cb));
  }
}

void Frames(boot::HeadlessGame& game, int frames, int inFlight, const std::string& record, std::vector<double>& us) {
  engine::HeadlessFront& front = game.front();
  GamePanel* main = dynamic_cast<GamePanel*>(game.run()->game.ui.FindPanel(UIPanelType::GamePanel));
  for (int i = 0; i < frames; ++i) {
    KeepInFlight(*game.run()->host(), inFlight, record);
    const auto a = Clock::now();
    if (i % 4 == 0 && main) main->OnClickGo();
    front.RunFrames(1);
    front.Pixels(); // drawn, as the window would
    us.push_back(benchtime::Micros(a, Clock::now()));
  }
}

// The service as its own process, the way a player's game meets it; answers its address.
std::string StartCloud(const std::string& dir, pid_t& pid) {
  const std::string log = dir + "/cloud.log";
  pid = fork();
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(BLESSING_CLOUD_PROGRAM, BLESSING_CLOUD_PROGRAM, "--listen", "127.0.0.1:0", "--data-dir", dir.c_str(),
          "--assets", BLESSING_ASSETS_DIR, "--threads", "2", "--rate-limit", "0", nullptr);
    _exit(127);
  }
  const std::regex port(R"(listening on port (\d+))");
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    std::smatch m;
    if (std::regex_search(t, m, port)) return "http://127.0.0.1:" + m[1].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

} // namespace

int main(int argc, char** argv) {
  int frames = 2000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(60, std::atoi(argv[i + 1]));
  char tmpl[] = "/tmp/bench-host-frames-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;

  pid_t cloudPid = -1;
  const std::string url = StartCloud(root, cloudPid);
  if (url.empty()) {
    std::fprintf(stderr, "blessing-cloud does not start (see %s/cloud.log)\n", root.c_str());
    return 1;
  }
  engine::Settings::Set("cloud_url", url);

  boot::Options o;
  o.dataDir = root + "/game";
  o.assetsDir = BLESSING_ASSETS_DIR;
  o.seed = 7;
  o.logLevel = "off";
  o.platform = "host";
  o.hostAccount = root + "/account.json";
  boot::HeadlessGame game(o);
  std::ostringstream out, err;
  if (!game.Start() || game.RunScript("frames 3\ntap Privacy/Frame/Buttons/agreeBtn\nwait 0.5\ncloud wait\n"
                                      "tap ReadyPanel.closeBtn\nframes 2\n",
                                      out, err, root) != 0) {
    std::fprintf(stderr, "the game does not reach its main screen: %s %s\n", game.error().c_str(), err.str().c_str());
    return 1;
  }
  engine::Debug::SetLevel(engine::LogLevel::Off);
  const std::string record = HostBridge::CollectUserData().ToJson();

  std::vector<double> warm, idle, busy;
  Frames(game, 120, 0, record, warm);
  // Blocks of the two kinds alternate, so a busy moment of the machine falls on both alike.
  constexpr int kBlocks = 20;
  for (int b = 0; b < kBlocks; ++b) {
    if (b % 2 == 0) {
      host::HttpWorker::Shared().WaitIdle(std::chrono::seconds(5));
      game.front().RunFrames(1);
      Frames(game, frames / (kBlocks / 2), 0, record, idle);
    } else {
      Frames(game, frames / (kBlocks / 2), 100, record, busy);
    }
  }
  const auto none = benchtime::Summarise(idle), loaded = benchtime::Summarise(busy);
  std::printf("%-40s median %8.1f us   p99 %8.1f us\n", "frame, no cloud call in flight", none.median, none.p99);
  std::printf("%-40s median %8.1f us   p99 %8.1f us\n", "frame, 100 cloud calls in flight", loaded.median, loaded.p99);
  std::printf("%-40s %.2fx   target <= 1.20x\n", "p99 ratio (100 / none)", loaded.p99 / none.p99);
  game.Stop();
  kill(cloudPid, SIGTERM);
  waitpid(cloudPid, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
