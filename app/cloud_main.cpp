// blessing-cloud: the cloud functions service, and the operator's history tools.
#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <csignal>
#include <iostream>

#include "cloud/CloudServer.h"
#include "cloud/Tools.h"

namespace {

// Every connection is a file descriptor: take all the process may have.
void RaiseFileLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

int Serve(const cloud::ServerOptions& options) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the server's threads start, so they inherit it
  std::signal(SIGPIPE, SIG_IGN);
  RaiseFileLimit();
  cloud::Server server(options);
  std::string error;
  if (!server.Start(error)) {
    spdlog::error("blessing-cloud cannot start: {}", error);
    return 1;
  }
  int sig = 0;
  sigwait(&stop, &sig);
  spdlog::info("blessing-cloud stopping");
  server.Stop();
  return 0;
}

}  // namespace

static int Run(int argc, char** argv) {
  CLI::App app{"blessing-cloud: the cloud functions, player values and friends of the blessing game"};
  cloud::ServerOptions options;
  std::string logLevel = "info";
  app.add_option("--listen", options.listen, "host:port to listen on")->capture_default_str();
  // Also from the environment, so that a database password stays out of the process list.
  app.add_option("--database", options.database,
                 "sqlite:PATH or postgresql://... (default: SQLite file cloud.db under --data-dir)")
      ->envname("BLESSING_CLOUD_DATABASE");
  app.add_option("--threads", options.threads, "serving threads (0: one per core)")->capture_default_str();
  app.add_option("--data-dir", options.dataDir, "the service's data directory")->capture_default_str();
  app.add_option("--assets", options.assetsDir, "the game's assets folder (province and share tables)");
  app.add_option("--max-per-address", options.perAddressConnections,
                 "connections from one client address (0: no limit)")->capture_default_str();
  app.add_option("--rate-limit", options.requestsPerMinute, "requests a minute per account (0: no limit)")
      ->capture_default_str();
  app.add_option("--accounts-per-address", options.accountsPerAddressHour,
                 "accounts made from one client address in an hour (0: no limit)")->capture_default_str();
  app.add_option("--max-friends", options.friendsPerPlayer, "friends a player may have (0: no limit)")
      ->capture_default_str();
  app.add_option("--friend-requests", options.friendRequestsPerHour,
                 "friend requests a player may make in an hour (0: no limit)")->capture_default_str();
  app.add_option("--log-level", logLevel, "debug, info, warning, error or off")->capture_default_str();

  std::string invite;
  long long version = 0;
  auto* history = app.add_subcommand("history", "list the saved versions of a player's record");
  history->add_option("--player", invite, "the player's invite code")->required();
  auto* restore = app.add_subcommand("restore-version", "make an earlier version the player's record again");
  restore->add_option("--player", invite, "the player's invite code")->required();
  restore->add_option("--version", version, "the version number (see history)")->required();
  // The service's flags (--data-dir, --database, ...) may also follow the subcommand.
  for (auto* sub : {history, restore}) sub->fallthrough();
  app.require_subcommand(0, 1);
  CLI11_PARSE(app, argc, argv);

  auto level = spdlog::level::from_str(logLevel);
  if (level == spdlog::level::off && logLevel != "off") {
    std::cerr << "blessing-cloud: unknown --log-level " << logLevel << "\n";
    return 2;
  }
  spdlog::set_default_logger(spdlog::stderr_color_mt("blessing-cloud"));
  spdlog::set_level(level);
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
  return 1;
}
