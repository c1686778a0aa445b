// Start-up of the real program, run as a child process the way a player starts it:
//
//   first frame        process start to the end of the first headless frame, for a new player
//                      (the privacy notice over the main screen); also to its pixels written as a PNG, since
//                      the headless front composes pixels only when a screenshot reads them
//   main screen        process start to the first frame of the main screen of a returning player (and to its
//                      PNG), and to the frame where the login check has passed and the main screen is entered
//                      again (playable)
//   cold and warm      the main screen composed on a start with an empty picture cache, and on the start
//                      after it, which finds the pictures the first one drew
//   peak memory        peak resident memory of a headless run of 600 frames (ten seconds of game time)
//   libraries          the shared libraries the program maps at start (ldd)
//
// Usage: bench_startup [--runs N] [--program PATH]. Prints one line per figure with its target.
#include "Timing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Child {
  int status = -1;
  long peakRssKb = 0;
  double exitMs = 0;
  std::map<std::string, double> markMs; // first line holding each marker, ms after the fork
  std::string out, err;
};

// Runs the program with its output on pipes, noting when each marker first shows up in a line of either.
Child Run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& markers) {
  Child c;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return c;
  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  const Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(errPipe[0]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };

  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* texts[2] = {&c.out, &c.err};
  size_t scanned[2] = {0, 0};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[8192];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      const double now = since();
      texts[i]->append(buf, static_cast<size_t>(n));
      for (const auto& m : markers)
        if (!c.markMs.count(m) &&
            texts[i]->find(m, scanned[i] > m.size() ? scanned[i] - m.size() : 0) != std::string::npos)
          c.markMs[m] = now;
      scanned[i] = texts[i]->size();
    }
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) c.status = WEXITSTATUS(status);
  c.exitMs = since();
  c.peakRssKb = usage.ru_maxrss;
  return c;
}

using benchtime::Stats;

// A target of 0: a figure shown for comparison, without one.
void Print(const char* what, const Stats& s, const char* unit, double target = 0) {
  std::printf("%-60s median %7.1f %s  (min %.1f, max %.1f)", what, s.median, unit, s.min, s.max);
  if (target > 0) std::printf("  target < %.0f %s: %s", target, unit, s.median < target ? "ok" : "OVER");
  std::printf("\n");
}

std::string WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  return path.string();
}

[[noreturn]] void Die(const std::string& why, const Child& c) {
  std::fprintf(stderr, "bench_startup: %s (exit status %d)\n--- stdout\n%s--- stderr\n%s", why.c_str(), c.status,
               c.out.c_str(), c.err.c_str());
  std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
  std::string program = BLESSING_PROGRAM;
  int runs = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--program") == 0)
      program = argv[i + 1];
  }
  char tmpl[] = "/tmp/bench-startup-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  const std::string firstFrame = "bench: first frame", mainScreen = "bench: main screen";
  // The local anti-addiction service's pass answer, after which the game shows the main screen again.
  const std::string checkPassed = "TapTap防沉迷 code:500";
  std::vector<std::string> common{"--headless", "--assets", BLESSING_ASSETS_DIR, "--seed", "7"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = common;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };

  // Every start keeps its pictures in a cache folder of this run, never the user's.
  setenv("XDG_CACHE_HOME", (dir / "cache-setup").c_str(), 1);
  // A returning player: privacy accepted and logged in once, so later starts go straight to the main screen.
  const std::string returning = (dir / "returning").string();
  const std::string setup = WriteFile(dir / "setup.txt", "frames 2\n"
                                                         "tap Privacy/Frame/Buttons/agreeBtn\n"
                                                         "wait 1\n"
                                                         "login confirm\n"
                                                         "wait 2\n"
                                                         "expect-store Privacy ok\n");
  if (Child c = Run(program, with({"--data-dir", returning, "--log-level", "warning", "--script", setup}), {});
      c.status != 0)
    Die("the returning player cannot be prepared", c);

  // The headless front composes pixels only when they are read: a screenshot of the first frame makes it a
  // frame someone could see (its PNG file is written too).
  const std::string shown = "bench: first frame as a picture";
  const std::string once = WriteFile(dir / "first.txt", "frames 1\necho " + firstFrame + "\nscreenshot " +
                                                            (dir / "first.png").string() + "\necho " + shown + "\n");
  const std::string mainShown = "bench: main screen as a picture";
  const std::string main =
      WriteFile(dir / "main.txt", "frames 1\nexpect GamePanel shown\necho " + mainScreen + "\nscreenshot " +
                                      (dir / "main.png").string() + "\necho " + mainShown + "\nwait 2\n");
  std::vector<double> first, firstShown, mainFirst, mainFirstShown, playable, exits, coldShown, warmShown, coldOwn,
      warmOwn;
  // The picture cache on disk: every start below begins with an empty one (cold), except the second start of
  // the returning player, which finds what the first left (warm).
  auto freshCache = [&](const std::string& name) {
    const std::string c = (dir / ("cache-" + name)).string();
    setenv("XDG_CACHE_HOME", c.c_str(), 1);
  };
  for (int i = 0; i < runs; ++i) {
    // The front's debug line marks the first frame composed, before the screenshot encodes it.
    const std::string composed = "first frame composed";
    freshCache("cold" + std::to_string(i));
    Child cold = Run(program, with({"--data-dir", returning, "--log-level", "debug", "--script", main}), {composed});
    Child warm = Run(program, with({"--data-dir", returning, "--log-level", "debug", "--script", main}), {composed});
    if (cold.status != 0 || warm.status != 0 || !cold.markMs.count(composed) || !warm.markMs.count(composed))
      Die("the cold and warm starts failed", cold.status != 0 ? cold : warm);
    coldShown.push_back(cold.markMs[composed]);
    warmShown.push_back(warm.markMs[composed]);
    auto own = [&](const Child& c) { // "first frame composed in N ms": the composing alone
      size_t at = c.err.find(composed + " in ");
      if (at == std::string::npos) at = c.out.find(composed + " in ");
      const std::string& t = c.err.find(composed + " in ") != std::string::npos ? c.err : c.out;
      return at == std::string::npos ? 0.0 : std::atof(t.c_str() + at + composed.size() + 4);
    };
    coldOwn.push_back(own(cold));
    warmOwn.push_back(own(warm));
    freshCache("run" + std::to_string(i));
    const std::string fresh = (dir / ("new" + std::to_string(i))).string();
    Child a =
        Run(program, with({"--data-dir", fresh, "--log-level", "warning", "--script", once}), {firstFrame, shown});
    if (a.status != 0 || !a.markMs.count(firstFrame) || !a.markMs.count(shown)) Die("the first-frame run failed", a);
    first.push_back(a.markMs[firstFrame]);
    firstShown.push_back(a.markMs[shown]);
    exits.push_back(a.exitMs);

    Child b = Run(program, with({"--data-dir", returning, "--log-level", "info", "--script", main}),
                  {mainScreen, mainShown, checkPassed});
    if (b.status != 0 || !b.markMs.count(mainScreen) || !b.markMs.count(mainShown) || !b.markMs.count(checkPassed))
      Die("the main-screen run failed", b);
    mainFirst.push_back(b.markMs[mainScreen]);
    mainFirstShown.push_back(b.markMs[mainShown]);
    playable.push_back(b.markMs[checkPassed]);
  }

  std::vector<double> rssNew, rssReturning, frameRate;
  for (int i = 0; i < std::max(1, runs / 3); ++i) {
    freshCache("rss" + std::to_string(i));
    const std::string fresh = (dir / ("rss" + std::to_string(i))).string();
    Child n = Run(program, with({"--data-dir", fresh, "--log-level", "warning", "--frames", "600"}), {});
    Child r = Run(program, with({"--data-dir", returning, "--log-level", "warning", "--frames", "600"}), {});
    if (n.status != 0) Die("the 600-frame run failed", n);
    if (r.status != 0) Die("the 600-frame run failed", r);
    rssNew.push_back(static_cast<double>(n.peakRssKb) / 1024.0);
    rssReturning.push_back(static_cast<double>(r.peakRssKb) / 1024.0);
    frameRate.push_back(600.0 / (r.exitMs / 1000.0));
  }

  std::printf("blessing start-up, %d runs each (%s)\n", runs, program.c_str());
  // Every shared library mapped at start is paid for on every start, warm or cold.
  if (FILE* ldd = popen(("ldd '" + program + "' 2>/dev/null").c_str(), "r")) {
    int libraries = 0;
    char line[512];
    while (std::fgets(line, sizeof line, ldd)) libraries += std::strstr(line, ".so") ? 1 : 0;
    pclose(ldd);
    std::printf("%-60s %d\n", "shared libraries loaded at start", libraries);
  }
  Print("process start -> first frame (new player)", benchtime::Summarise(first), "ms", 100);
  Print("process start -> first frame composed and written as PNG", benchtime::Summarise(firstShown), "ms");
  Print("process start -> main screen first frame (returning player)", benchtime::Summarise(mainFirst), "ms", 300);
  Print("process start -> main screen composed and written as PNG", benchtime::Summarise(mainFirstShown), "ms");
  Stats cold = benchtime::Summarise(coldShown), warm = benchtime::Summarise(warmShown);
  Print("start to the main screen composed, empty picture cache", cold, "ms");
  Print("start to the main screen composed, next start (warm cache)", warm, "ms");
  std::printf("%-60s %.2f (target <= 0.5)\n", "warm / cold, medians", warm.median / cold.median);
  Stats coldF = benchtime::Summarise(coldOwn), warmF = benchtime::Summarise(warmOwn);
  Print("  composing that first frame alone, cold", coldF, "ms");
  Print("  composing that first frame alone, warm", warmF, "ms");
  std::printf("%-60s %.2f (target <= 0.5)\n", "  warm / cold, medians", warmF.median / coldF.median);
  // Includes the local login service's answer time (0.3 s of game time), run here as fast as frames go.
  Print("process start -> login check passed, main screen entered", benchtime::Summarise(playable), "ms");
  Print("process start -> exit after one frame (new player)", benchtime::Summarise(exits), "ms");
  Print("peak resident memory, 600 frames headless (new player)", benchtime::Summarise(rssNew), "MB", 80);
  Print("peak resident memory, 600 frames headless (returning)", benchtime::Summarise(rssReturning), "MB", 80);
  Stats fps = benchtime::Summarise(frameRate);
  std::printf("%-60s median %7.0f frames/s, start and exit included\n", "600-frame headless run (returning)",
              fps.median);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
