#pragma once
// Starts the whole game in this process: the component registry, the flavour, the assets, the data directory,
// the settings, the random source, the player store, the main scene and the driver's hooks.
//
// The program uses it for both fronts; scenario tests use HeadlessGame:
//
//   boot::HeadlessGame game({.dataDir = tmp, .seed = 7});
//   ASSERT_TRUE(game.Start()) << game.error();
//   EXPECT_EQ(game.RunScript("tap GamePanel.goBtn\n", out, err), 0) << err.str();
#include "app/boot/GameRun.h"
#include "engine/headless/HeadlessFront.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace boot {

struct Options {
  std::string dataDir;   // empty: the XDG data directory
  std::string assetsDir; // empty: the assets folder next to the executable (or of the source tree)
  std::optional<uint64_t> seed;
  std::string platform = "device"; // "device" or "host"
  std::string logLevel;            // debug, info, warning, error, off; empty: info
  int width = 540, height = 960;   // headless frame in pixels
  // The host flavour: the host account's file (empty: $XDG_CONFIG_HOME/blessing-host/account.json), an
  // invite code to take, and the cloud functions' test panel.
  std::string hostAccount;
  std::string invite;
  bool cloudTest = false;
  // The wall clock of every run (tests); none: the system clock.
  WallClock* clock = nullptr;
};

// The cloud service the host flavour talks to: the setting cloud_url, else the host's embedded service, whose
// database belongs to the host account (HostCloud.h). Its address is there once it is known (empty when there
// is none). `key` names the service, so that runs on the same one keep their host.
std::shared_future<std::string> HostCloudUrl(const std::string& accountFile, std::string& key);

// Registers every component type, designer-bindable method, game hook and driver command of the game.
// Runs once per process; later calls do nothing.
void RegisterAll();

// The assets folder a run would use: the option, else next to the running executable, else the source tree's.
std::string AssetsDirFor(const Options& options);

// Sets up the process for a run: flavour, assets, data directory, log, settings, random source, player store,
// and the host among the outside services (kept when it serves the same service and account). Answers empty,
// or what went wrong (the store cannot be opened, an unknown flavour).
std::string PrepareRun(const Options& options, OutsideServices& outside);
// Loads the main scene for the run, with the run's game as the scene's context, and the run's housekeeping;
// answers empty or what went wrong. A start the designer's tables or templates refuse is no wrong use: it
// answers empty and the reason is the run's game's startError.
std::string LoadGame(GameRun& run);
// Ends the run as quitting the application does: OnApplicationQuit reaches every component, the store is made
// durable and closed, the scene goes away. The run itself is dropped after this.
void EndRun();

class HeadlessGame {
public:
  explicit HeadlessGame(Options options = {});
  ~HeadlessGame();
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  // Answers false with error() set when the game cannot start (then nothing is left running).
  bool Start();
  const std::string& error() const { return error_; }
  bool running() const { return running_; }

  // Runs driver commands; answers the driver's status (0, 1 for a failed expect, 2 for a script fault).
  // Screenshots with relative names go to screenshotDir (empty: the current directory).
  int RunScript(std::string_view text, std::ostream& out, std::ostream& err, std::string screenshotDir = {},
                const std::string& name = "script");
  int RunScriptFile(const std::filesystem::path& file, std::ostream& out, std::ostream& err,
                    std::string screenshotDir = {});
  void RunFrames(int n);

  engine::HeadlessFront& front() { return front_; }
  // The run going on; none before Start and after Stop.
  GameRun* run() const { return run_.get(); }
  // Why the last start was refused by the designer's tables or templates; empty after a good start.
  const std::string& startError() const;
  const Options& options() const { return options_; }

  // Ends the run as quitting does, then starts a new one on the same data directory. Answers empty or the
  // fault.
  std::string Restart();
  // Ends the run (as quitting does). Safe to call twice.
  void Stop();

private:
  Options options_;
  engine::HeadlessFront front_;
  std::unique_ptr<GameRun> run_;
  OutsideServices outside_;
  std::string error_;
  bool running_ = false;
};

} // namespace boot
