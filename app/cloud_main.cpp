// blessing-cloud: the cloud functions service, and the operator's history tools.
#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <systemd/sd-daemon.h>

#include <cmath>
#include <csignal>
#include <ctime>
#include <iostream>

#include "cloud/CloudServer.h"
#include "cloud/Tools.h"
#include "engine/JournalSink.h"

namespace {

// Every connection is a file descriptor: take all the process may have.
void RaiseFileLimit() {
  // Lifts the soft limit to the hard one, which needs no privilege; if a call fails, the old limit
  // stays and the service runs on.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

// Runs the service until SIGINT or SIGTERM arrives. Both signals stay blocked and are collected by
// the wait below, so no handler runs and the shutdown happens on this thread.
int Serve(const cloud::ServerOptions& options) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the server's threads start, so they inherit it
  // Writing to a connection the client has closed then fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  RaiseFileLimit();
  cloud::Server server(options);
  std::string error;
  if (!server.Start(error)) {
    spdlog::error("blessing-cloud cannot start: {}", error);
    sd_notifyf(0, "STATUS=cannot start: %s", error.c_str());
    // Returns before READY=1 is sent, so systemd does not take a failed start for a running
    // service.
    return 1;
  }
  // Under systemd (Type=notify): ready once it listens, and alive while this loop turns at half the
  // watchdog's period. Without a supervisor these calls do nothing.
  sd_notifyf(0, "READY=1\nSTATUS=listening on port %u", static_cast<unsigned>(server.Port()));
  uint64_t watchdogUsec = 0;
  const bool watchdog = sd_watchdog_enabled(0, &watchdogUsec) > 0 && watchdogUsec > 0;
  // Half the period leaves room for a late turn: a watchdog of 30 s gives a tick of 15 s. Without
  // one the loop wakes once a minute.
  const uint64_t tickUsec = watchdog ? watchdogUsec / 2 : 60'000'000;
  // Splits microseconds into seconds and nanoseconds: 2,500,000 gives 2 s and 500,000 * 1000 =
  // 500,000,000 ns, so the second part stays below a full second as timespec requires.
  const timespec tick{static_cast<time_t>(tickUsec / 1'000'000), static_cast<long>(tickUsec % 1'000'000 * 1000)};
  // A timeout answers -1 and turns the loop; a stop signal answers its number, which is positive,
  // and ends it.
  while (sigtimedwait(&stop, nullptr, &tick) < 0)
    if (watchdog) sd_notify(0, "WATCHDOG=1");
  sd_notify(0, "STOPPING=1");
  spdlog::info("blessing-cloud stopping");
  server.Stop();
  return 0;
}

}  // namespace

// Parses the command line, sets up the log, then hands over to one of the two history tools or to
// Serve, whose status becomes the program's.
static int Run(int argc, char** argv) {
  CLI::App app{"blessing-cloud: the cloud functions, player values and friends of the blessing game", "blessing-cloud"};
  app.set_version_flag("--version", std::string("blessing-cloud ") + BLESSING_VERSION);
  cloud::ServerOptions options;
  std::string logLevel = "info";
  // The help shows the value the field holds at this point, so defaults come from ServerOptions
  // itself.
  app.add_option("--listen", options.listen, "host:port to listen on")->capture_default_str();
  // Also from the environment, so that a database password stays out of the process list.
  app.add_option("--database", options.database,
                 "sqlite:PATH or postgresql://... (default: SQLite file cloud.db under --data-dir)")
      ->envname("BLESSING_CLOUD_DATABASE");
  app.add_option("--threads", options.threads, "serving threads (0: one per core)")->capture_default_str();
  app.add_option("--data-dir", options.dataDir, "the service's data directory")->capture_default_str();
  app.add_option("--assets", options.assetsDir,
                 "the folder of the province and share tables (default: share/blessing-cloud beside the program)");
  app.add_option("--max-per-address", options.perAddressConnections,
                 "connections from one client address (0: no limit)")->capture_default_str();
  app.add_option("--rate-limit", options.requestsPerMinute, "requests a minute per account (0: no limit)")
      ->capture_default_str();
  double statementSeconds = 5, poolSeconds = 2;
  app.add_option("--statement-timeout", statementSeconds,
                 "seconds a database statement may take before the request is answered 503")
      ->capture_default_str()->check(CLI::Range(0.001, 3600.0));
  app.add_option("--pool-timeout", poolSeconds,
                 "seconds a request may wait for a database connection before it is answered 503")
      ->capture_default_str()->check(CLI::Range(0.001, 3600.0));
  app.add_option("--log-level", logLevel, "debug, info, warning, error or off")->capture_default_str();

  std::string invite;
  long long version = 0;
  auto* history = app.add_subcommand("history", "list the saved versions of a player's record");
  history->add_option("--player", invite, "the player's invite code")->required();
  auto* restore = app.add_subcommand("restore-version", "make an earlier version the player's record again");
  restore->add_option("--player", invite, "the player's invite code")->required();
  // After this subcommand --version takes a number, while the program's own flag prints its
  // version and ends.
  restore->add_option("--version", version, "the version number (see history)")->required();
  // The service's flags (--data-dir, --database, ...) may also follow the subcommand.
  for (auto* sub : {history, restore}) sub->fallthrough();
  // With no subcommand the program serves; two at once are refused, so both can share the invite
  // variable.
  app.require_subcommand(0, 1);
  // The macro returns from Run on a parse error and also for --help or --version, so nothing below
  // happens then.
  CLI11_PARSE(app, argc, argv);

  // The range check lets through 0.001 at the least, which becomes 1 ms, so rounding cannot give
  // 0; 2.5 becomes 2500.
  options.statementTimeout = std::chrono::milliseconds(std::llround(statementSeconds * 1000));
  options.poolTimeout = std::chrono::milliseconds(std::llround(poolSeconds * 1000));
  auto level = spdlog::level::from_str(logLevel);
  // from_str also answers off for a name it does not know, so off counts only when it was typed.
  if (level == spdlog::level::off && logLevel != "off") {
    std::cerr << "blessing-cloud: unknown --log-level " << logLevel << "\n";
    return 2;
  }
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("blessing-cloud", engine::ConsoleSink("[%Y-%m-%d %H:%M:%S.%e] [%n] [%^%l%$] %v")));
  spdlog::set_level(level);
  // A subcommand tests true when it was given on the command line.
  if (*history) return cloud::PrintHistory(options, invite, std::cout, std::cerr);
  if (*restore) return cloud::RestoreVersion(options, invite, version, std::cout, std::cerr);
  return Serve(options);
}

int main(int argc, char** argv) {
  // A failure nothing else caught ends the program with its message and a failure status, not an abort.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "blessing-cloud: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "blessing-cloud: unexpected failure\n";
  }
  // Reached only after one of the handlers above, since the try block returns.
  return 1;
}
