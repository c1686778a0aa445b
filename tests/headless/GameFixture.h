#pragma once
// A whole game started in-process on a fresh data directory, with the driver's output and errors collected.
#include "app/boot/GameBoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace headlesstest {

inline std::string MakeTempDir(const char* what) {
  std::string tmpl = std::string("/tmp/headless-") + what + "-XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

class GameTest : public ::testing::Test {
protected:
  void SetUp() override {
    dataDir = MakeTempDir("data");
    ASSERT_FALSE(dataDir.empty());
    boot::Options o;
    o.dataDir = dataDir;
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.seed = 7;
    o.logLevel = "warning";
    Configure(o);
    game = std::make_unique<boot::HeadlessGame>(o);
    ASSERT_TRUE(game->Start()) << game->error();
  }
  void TearDown() override {
    game.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }
  // A fixture's own options before the game starts (a smaller frame for long runs without screenshots).
  virtual void Configure(boot::Options&) {}
  // Runs a script with fresh output and error streams.
  int Run(const std::string& text) {
    out.str({});
    err.str({});
    return game->RunScript(text, out, err, dataDir + "/shots");
  }

  std::string dataDir;
  std::unique_ptr<boot::HeadlessGame> game;
  std::ostringstream out, err;
};

} // namespace headlesstest
