#pragma once
// A headless game whose data folder is on a small disk of its own (tests/support/SmallDisk.h), in a small
// frame, with a script runner that keeps the last script's output.
#include "app/boot/GameBoot.h"
#include "tests/support/SmallDisk.h"

#include <sstream>
#include <string>

namespace headlesstest {

struct SmallDiskGame {
  explicit SmallDiskGame(SmallDisk& disk) : game(Options(disk)) {}
  static boot::Options Options(SmallDisk& disk) {
    boot::Options o;
    o.dataDir = disk.dir() + "/data";
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.seed = 7;
    o.logLevel = "off";
    o.width = 90;
    o.height = 160;
    return o;
  }
  int Run(const std::string& script) {
    out.str({});
    err.str({});
    return game.RunScript(script, out, err);
  }
  boot::HeadlessGame game;
  std::ostringstream out, err;
};

} // namespace headlesstest
