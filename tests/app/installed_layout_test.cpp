// Both programs copied into an installed layout (<prefix>/games, <prefix>/bin, <prefix>/share) find their
// files there before any build or source tree, whatever the working folder.
#include "AppFixture.h"
#include "Subprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace apptest {
namespace {

namespace fs = std::filesystem;

class InstalledLayoutTest : public FolderTest {
protected:
  // Copies a program into the prefix (a copy, not a link: the programs look beside their resolved path).
  std::string Install(const char* program, const std::string& subdir) {
    fs::path to = fs::path(dir) / "prefix" / subdir / fs::path(program).filename();
    fs::create_directories(to.parent_path());
    fs::copy_file(program, to);
    return to.string();
  }
  fs::path Share(const std::string& what) {
    fs::path p = fs::path(dir) / "prefix" / "share" / what;
    fs::create_directories(p.parent_path());
    return p;
  }
  RunOptions Elsewhere() {
    RunOptions o = NoDisplay();
    fs::create_directories(fs::path(dir) / "elsewhere");
    o.cwd = dir + "/elsewhere";
    return o;
  }
};

TEST_F(InstalledLayoutTest, TheGamePlaysWithTheAssetsOfItsPrefix) {
  const std::string game = Install(BLESSING_PROGRAM, "games");
  const fs::path assets = Share("blessing/assets");
  // An empty installed folder is taken before the source tree, and named.
  fs::create_directories(assets);
  RunResult r = RunProgram(game, {"--headless", "--frames", "1", "--data-dir", dir + "/data"}, Elsewhere());
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(assets.string()), std::string::npos) << r.err;

  fs::remove(assets);
  fs::create_directory_symlink(BLESSING_ASSETS_DIR, assets);
  r = RunProgram(game, {"--headless", "--frames", "1", "--data-dir", dir + "/data"}, Elsewhere());
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(InstalledLayoutTest, TheServiceReadsTheTablesOfItsPrefix) {
  const std::string cloud = Install(BLESSING_CLOUD_PROGRAM, "bin");
  const fs::path tables = Share("blessing-cloud/Configs/Json");
  fs::create_directories(tables);
  std::ofstream(tables / "ProvinceConfig.json") << "[]";
  // Bounded: a service that found other tables would serve on.
  RunResult r = RunProgram("/usr/bin/timeout", {"20", cloud, "--listen", "127.0.0.1:0", "--data-dir", dir}, Elsewhere());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find((tables / "ProvinceConfig.json").string() + ": not a table"), std::string::npos) << r.err;
}

} // namespace
} // namespace apptest
