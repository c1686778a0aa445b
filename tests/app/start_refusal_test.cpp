// Starts the program refuses: a template it cannot do without that is missing or broken (status 1, like
// broken tables), and no place for the player's data (status 2, asking for --data-dir).
#include "AppFixture.h"
#include "Subprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace apptest {
namespace {

namespace fs = std::filesystem;

// The game's assets with a copy of the templates (UI) that a test may break; the rest links to the real ones.
std::string AssetsWithOwnTemplates(const std::string& dir) {
  const fs::path assets = dir + "/assets";
  fs::create_directories(assets);
  for (const auto& entry : fs::directory_iterator(BLESSING_ASSETS_DIR)) {
    if (entry.path().filename() == "UI")
      fs::copy(entry.path(), assets / "UI", fs::copy_options::recursive);
    else
      fs::create_directory_symlink(entry.path(), assets / entry.path().filename());
  }
  return assets.string();
}

using StartRefusal = FolderTest;

TEST_F(StartRefusal, ATemplateTheGameCannotDoWithoutStopsTheStartWithStatusOne) {
  struct Case {
    const char* name;
    const char* file;
    const char* text; // none: the file is removed
  } cases[] = {
      {"main screen missing", "UI/Panels/GamePanel.json", nullptr},
      {"tips panel with a name that is no text", "UI/Panels/TipsPanel.json", R"({"name": 7})"},
      {"privacy notice with a number beyond a double", "UI/Panels/Privacy.json",
       R"({"name": "Privacy", "rect": {"pos": [1e999, 0]}})"},
      {"main screen with a component type that is no text", "UI/Panels/GamePanel.json",
       R"({"name": "GamePanel", "components": [{"type": ["GamePanel"]}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = dir + "/" + std::to_string(&c - cases);
    const std::string assets = AssetsWithOwnTemplates(root);
    if (c.text)
      std::ofstream(assets + "/" + c.file, std::ios::trunc) << c.text;
    else
      fs::remove(assets + "/" + c.file);
    RunResult r = RunProgram(BLESSING_PROGRAM,
                             {"--headless", "--data-dir", root + "/data", "--assets", assets, "--frames", "5",
                              "--log-level", "off"},
                             NoDisplay());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_NE(r.err.find("cannot start"), std::string::npos) << r.err;
    const std::string path = std::string(c.file).substr(0, std::string(c.file).size() - 5);
    EXPECT_NE(r.err.find(path), std::string::npos) << "the message names the template: " << r.err;
  }
}

TEST_F(StartRefusal, WithoutHomeOrADataDirectoryTheGameAsksForOne) {
  RunOptions options = NoDisplay();
  options.env["HOME"] = std::nullopt;
  options.env["XDG_DATA_HOME"] = std::nullopt;
  options.cwd = dir;
  RunResult r = RunProgram(BLESSING_PROGRAM, {"--headless", "--assets", BLESSING_ASSETS_DIR, "--frames", "1"}, options);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("--data-dir"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(dir)) << "nothing is written where the game was started";
  // A relative XDG_DATA_HOME names no place either.
  options.env["XDG_DATA_HOME"] = "data";
  r = RunProgram(BLESSING_PROGRAM, {"--headless", "--assets", BLESSING_ASSETS_DIR, "--frames", "1"}, options);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(fs::is_empty(dir));
}

} // namespace
} // namespace apptest
