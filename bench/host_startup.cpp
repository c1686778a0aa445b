// Start-up to the main screen, the host flavour against the device flavour in the same run:
//   device   a new player: the game booted, the privacy notice agreed, the login sheet confirmed and the
//            anti-addiction check passed, the ready notice closed, the main screen entered
//   host     a new player of the host flavour with no cloud_url: the embedded cloud service started on a
//            free port with a fresh SQLite file, the game booted, the notice agreed, the host ready, the
//            account made, the restore answered, the ready notice closed, the main screen entered
// Each run has a new data directory and a new host account (and so a new embedded service); the two flavours
// alternate.
// Usage: bench_host_startup [--runs N]. Target: host at most 1.3 times device (medians).
#include "Timing.h"

#include "app/boot/GameBoot.h"
#include "engine/Log.h"
#include "engine/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using benchtime::Clock;

constexpr const char* kDevice = "frames 3\ntap Privacy/Frame/Buttons/agreeBtn\nframes 30\nlogin confirm\nwait 2\n"
                                "tap ReadyPanel.closeBtn\nframes 2\nexpect GamePanel shown\n";
constexpr const char* kHost = "frames 3\ntap Privacy/Frame/Buttons/agreeBtn\nwait 0.5\ncloud wait\n"
                              "tap ReadyPanel.closeBtn\nframes 2\nexpect GamePanel shown\n";

double StartOnce(bool host, const std::string& root, int n) {
  boot::Options o;
  o.dataDir = root + "/" + (host ? "host-" : "device-") + std::to_string(n);
  o.assetsDir = BLESSING_ASSETS_DIR;
  o.seed = 7;
  o.logLevel = "off";
  o.platform = host ? "host" : "device";
  o.hostAccount = root + "/account-" + std::to_string(n) + "/account.json"; // its own folder: its own service
  const auto a = Clock::now();
  boot::HeadlessGame game(o);
  if (!game.Start()) {
    std::fprintf(stderr, "the game does not start: %s\n", game.error().c_str());
    std::exit(1);
  }
  std::ostringstream out, err;
  if (game.RunScript(host ? kHost : kDevice, out, err, root) != 0) {
    std::fprintf(stderr, "start-up script failed: %s\n", err.str().c_str());
    std::exit(1);
  }
  const double ms = benchtime::Micros(a, Clock::now()) / 1000;
  game.Stop();
  return ms;
}

} // namespace

int main(int argc, char** argv) {
  int runs = 15;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  char tmpl[] = "/tmp/bench-host-startup-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  engine::Settings::Set("cloud_url", ""); // the embedded service
  std::vector<double> device, host;
  StartOnce(false, root, -1); // warm the caches of both
  StartOnce(true, root, -1);
  for (int i = 0; i < runs; ++i) {
    device.push_back(StartOnce(false, root, i));
    host.push_back(StartOnce(true, root, i));
  }
  const auto d = benchtime::Summarise(device), h = benchtime::Summarise(host);
  std::printf("%-44s median %8.1f ms   p99 %8.1f ms\n", "device flavour: start to main screen", d.median, d.p99);
  std::printf("%-44s median %8.1f ms   p99 %8.1f ms\n", "host flavour (embedded service): same", h.median, h.p99);
  std::printf("%-44s %.2fx   target <= 1.30x\n", "host / device (medians)", h.median / d.median);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
