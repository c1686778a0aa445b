// The bundled demo: `blessing --headless` plays a first session end to end, and a game that lost a widget the
// demo names stops it at that line.
#include "AppFixture.h"
#include "../offers/assets_mirror.h"
#include "Subprocess.h"

#include "app/boot/GameBoot.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/headless/ScriptDriver.h"
#include "panels/GamePanel.h"
#include "ui/UIManager.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace apptest {
namespace {

const std::string kDemo = std::string(BLESSING_ASSETS_DIR) + "/Demo/FirstSession.txt";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The number (from 1) of the first line of the demo that names `widget`.
int FirstLineNaming(const std::string& widget) {
  auto lines = Lines(testsupport::ReadFile(kDemo));
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind('#', 0) != 0 && lines[i].find(widget) != std::string::npos) return static_cast<int>(i) + 1;
  return 0;
}

// The demo in each flavour: the host flavour's lines are those marked @host, the device flavour's @device.
class DemoTest : public FolderTest, public ::testing::WithParamInterface<std::string> {
protected:
  RunOptions Options() {
    RunOptions options = NoDisplay();
    options.cwd = dir; // screenshots go to ./screenshots by default
    // Without --data-dir the demo plays on a data directory of its own and leaves the player's alone.
    options.env["XDG_DATA_HOME"] = dir + "/xdg";
    options.env["XDG_CONFIG_HOME"] = dir + "/config";
    options.env["TMPDIR"] = dir + "/tmp";
    std::filesystem::create_directories(dir + "/tmp");
    return options;
  }
  void ExpectNothingLeft() {
    EXPECT_FALSE(std::filesystem::exists(dir + "/xdg")) << "the demo touched the player's data";
    EXPECT_FALSE(std::filesystem::exists(dir + "/config")) << "the demo touched the player's host account";
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/tmp")) << "the demo left its data directory behind";
  }
};

TEST_P(DemoTest, HeadlessWithoutAScriptPlaysTheFirstSessionToTheEnd) {
  const std::string flavour = GetParam();
  RunResult r = RunProgram(BLESSING_PROGRAM,
                           {"--headless", "--platform", flavour, "--assets", BLESSING_ASSETS_DIR, "--log-level", "warning"},
                           Options());
  ASSERT_EQ(r.status, 0) << r.err << "\n--- output\n" << r.out;
  ExpectNothingLeft();

  // One line of output per echo, print and store line of the demo that this flavour plays, then the closing
  // line: every step ran.
  const std::string demo = testsupport::ReadFile(kDemo);
  std::vector<std::string> shots;
  size_t printing = 0;
  for (const auto& line : Lines(demo)) {
    std::istringstream words(line);
    std::string command, argument;
    words >> command;
    if (command == "@" + flavour) words >> command;
    else if (command.rfind('@', 0) == 0) continue;
    words >> argument;
    if (command == "echo" || command == "print" || command == "store") ++printing;
    if (command == "screenshot") shots.push_back(argument);
  }
  auto out = Lines(r.out);
  EXPECT_EQ(out.size(), printing + 1) << r.out;
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().rfind("demo finished; screenshots are in screenshots", 0), 0u) << out.back();
  EXPECT_NE(r.out.find("GetBlessNamePanel.nameTxt = "), std::string::npos) << "a red bag gave a title";

  // Every screenshot the demo takes is a PNG in ./screenshots, and no two moments look alike.
  ASSERT_GE(shots.size(), 10u);
  std::set<std::string> contents;
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot);
    std::string png = testsupport::ReadFile(dir + "/screenshots/" + shot);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    contents.insert(png);
  }
  EXPECT_EQ(contents.size(), shots.size());
}

TEST_P(DemoTest, ADemoThatStopsStillRemovesItsDataDirectory) {
  const std::string assets = offerstest::AssetsWith({{"Demo/FirstSession.txt", "frames 2\nexpect GamePanel.LvCnt 9\n"}});
  RunResult r =
      RunProgram(BLESSING_PROGRAM, {"--headless", "--platform", GetParam(), "--assets", assets, "--log-level", "off"},
                 Options());
  std::error_code ec;
  std::filesystem::remove_all(assets, ec);
  EXPECT_EQ(r.status, 1) << r.err;
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Flavours, DemoTest, ::testing::Values("device", "host"),
                         [](const auto& c) { return c.param; });

// A start of the whole game in this process, where a test can take a widget away before the demo runs.
class DemoInProcessTest : public FolderTest {
protected:
  void SetUp() override {
    FolderTest::SetUp();
    boot::Options o;
    o.dataDir = dir + "/data";
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.logLevel = "off";
    game = std::make_unique<boot::HeadlessGame>(o);
    ASSERT_TRUE(game->Start()) << game->error();
  }
  void TearDown() override {
    game.reset();
    FolderTest::TearDown();
  }
  int RunDemo() { return game->RunScriptFile(kDemo, out, err, dir + "/shots"); }

  std::unique_ptr<boot::HeadlessGame> game;
  std::ostringstream out, err;
};

TEST_F(DemoInProcessTest, AWidgetMissingFromATemplateStopsTheDemoAtItsLine) {
  // The privacy notice's agree button is named by its path in the notice.
  engine::GameObject* privacy = engine::Engine::Get().FindRoot("Privacy");
  ASSERT_NE(privacy, nullptr);
  engine::GameObject* agree = privacy->Find("Frame/Buttons/agreeBtn");
  ASSERT_NE(agree, nullptr);
  agree->name = "renamedBtn";

  EXPECT_EQ(RunDemo(), engine::ScriptDriver::kScriptError);
  const int line = FirstLineNaming("Privacy/Frame/Buttons/agreeBtn");
  ASSERT_GT(line, 0);
  EXPECT_NE(err.str().find("FirstSession.txt:" + std::to_string(line) + ":"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("has no child \"Frame/Buttons/agreeBtn\""), std::string::npos) << err.str();
}

TEST_F(DemoInProcessTest, AFieldATemplateNoLongerSetsStopsTheDemoAtItsLine) {
  // The main screen's pray button is named by the field that the template binds.
  engine::GameObject* main = nullptr;
  bool shown = false;
  ASSERT_TRUE(game->run()->game.ui.LookupPanel("GamePanel", main, shown));
  ASSERT_NE(main, nullptr);
  auto* panel = main->GetComponent<GamePanel>();
  ASSERT_NE(panel, nullptr);
  panel->goBtn = nullptr;

  EXPECT_EQ(RunDemo(), engine::ScriptDriver::kScriptError);
  const int line = FirstLineNaming("GamePanel.goBtn");
  ASSERT_GT(line, 0);
  EXPECT_NE(err.str().find("FirstSession.txt:" + std::to_string(line) + ":"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("GamePanel.goBtn is not set"), std::string::npos) << err.str();
  EXPECT_EQ(out.str().find("demo finished"), std::string::npos);
}

} // namespace
} // namespace apptest
