// A disk that is full before the game starts: in both flavours, wherever the start fails (the data
// directory, the store's lock, the store a player already has), the player is told the disk is full and what
// to free, never to move a good store away, and the store is left as it was.
#include "AppFixture.h"
#include "Subprocess.h"
#include "tests/support/Files.h"
#include "tests/support/SmallDisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace apptest {
namespace {

namespace fs = std::filesystem;

using FullDiskStart = FolderTest;

TEST_F(FullDiskStart, ThePlayerIsToldTheDiskIsFullAndWhatToFree) {
  struct Case {
    const char* name;
    size_t inodes;                        // 0: the disk's bytes run out, else its files
    bool storeFirst;                      // a first start with room made the store
    std::function<void(SmallDisk&)> fill; // then the disk fills
  } cases[] = {
      {"no room for the data directory", 64, false, [](SmallDisk& d) { d.FillInodes(); }},
      {"no room for the store's lock in the data directory", 0, false,
       [](SmallDisk& d) {
         fs::create_directories(d.dir() + "/data");
         d.Fill();
       }},
      {"no room to read a store the player has", 0, true, [](SmallDisk& d) { d.Fill(); }},
  };
  const std::string cache = dir + "/cache";
  for (const char* platform : {"device", "host"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(platform) + ": " + c.name);
      const std::string report = SmallDisk::Run(
          4 << 20,
          [&](SmallDisk& disk) -> std::string {
            const std::string data = disk.dir() + "/data";
            RunOptions o = NoDisplay();
            // The host's own files (account, cloud database) are on the full disk too.
            o.env["HOME"] = disk.dir() + "/home";
            o.env["XDG_CONFIG_HOME"] = disk.dir() + "/home/.config";
            o.env["XDG_DATA_HOME"] = disk.dir() + "/home/.local/share";
            o.env["XDG_CACHE_HOME"] = cache;
            o.env["BLESSING_CLOUD_URL"] = std::nullopt;
            const std::vector<std::string> args = {
                "--headless",        "--platform", platform, "--data-dir",  data, "--assets",
                BLESSING_ASSETS_DIR, "--frames",   "5",      "--log-level", "off"};
            if (c.storeFirst) {
              RunResult first = RunProgram(BLESSING_PROGRAM, args, o);
              if (first.status != 0) return "the first start failed: " + first.err;
            }
            const std::string before = testsupport::ReadFile(data + "/prefs.sqlite");
            c.fill(disk);
            RunResult r = RunProgram(BLESSING_PROGRAM, args, o);
            if (r.status == 0 || r.signal != 0) return "the start was not refused: " + r.err;
            if (r.err.find("is full") == std::string::npos || r.err.find("Free some space") == std::string::npos)
              return "not told the disk is full: " + r.err;
            if (r.err.find("move it away") != std::string::npos) return "told to move a good store away: " + r.err;
            if (testsupport::ReadFile(data + "/prefs.sqlite") != before) return "the store was changed";
            return "";
          },
          c.inodes);
      if (report == SmallDisk::kUnavailable) GTEST_SKIP() << report;
      EXPECT_EQ(report, "");
    }
}

} // namespace
} // namespace apptest
