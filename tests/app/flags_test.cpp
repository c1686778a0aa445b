// The blessing program as a user starts it: its flags, what it prints and its exit statuses (0 played,
// 1 a failed expect or a game that cannot start, 2 a wrong use).
#include "AppFixture.h"
#include "Subprocess.h"

#include "app/boot/GameBoot.h"
#include "core/GameManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace apptest {
namespace {

namespace fs = std::filesystem;

// Every run of a test works below the fixture's fresh dir, so runs inside one test can share
// dir/data on purpose, while no two tests see each other's store.
class ProgramTest : public FolderTest {
protected:
  std::string WriteScript(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a child process opens it.
    std::ofstream(path) << text;
    return path;
  }
  // A headless run on the test's own data directory with the given extra flags.
  RunResult Headless(std::vector<std::string> extra, const RunOptions& options = NoDisplay()) {
    std::vector<std::string> args{"--headless",        "--data-dir",  dir + "/data", "--assets",
                                  BLESSING_ASSETS_DIR, "--log-level", "warning"};
    // The extra flags go last, so a test can repeat a flag given above: {"--log-level", "off"}
    // yields "--log-level warning --log-level off". Tests here count on the later value winning,
    // for --assets as well as for --log-level.
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(BLESSING_PROGRAM, args, options);
  }
};

TEST_F(ProgramTest, VersionAndHelp) {
  RunResult v = RunProgram(BLESSING_PROGRAM, {"--version"});
  EXPECT_EQ(v.status, 0) << v.err;
  // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
  // version after it open.
  EXPECT_EQ(v.out.rfind("blessing ", 0), 0u) << v.out;

  RunResult h = RunProgram(BLESSING_PROGRAM, {"--help"});
  EXPECT_EQ(h.status, 0) << h.err;
  for (const char* flag : {"--headless", "--data-dir", "--assets", "--seed", "--log-level", "--platform", "--script",
                           "--screenshot-dir", "--frames", "--version"})
    EXPECT_NE(h.out.find(flag), std::string::npos) << flag << " is not in the help:\n" << h.out;
}

TEST_F(ProgramTest, WithoutADisplayTheWindowRunExitsTwoAndNamesHeadless) {
  // --frames ends the run at once should this machine have a console display after all.
  RunResult r = RunProgram(BLESSING_PROGRAM, {"--data-dir", dir + "/data", "--frames", "1"}, NoDisplay());
  // Status 0 means a window did open, so the refusal tested here cannot be provoked on this
  // machine.
  if (r.status == 0) GTEST_SKIP() << "a display opened without X11 or Wayland (a console display)";
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  // Even with the log silenced the user is told what to do.
  r = RunProgram(BLESSING_PROGRAM, {"--data-dir", dir + "/data", "--log-level", "off", "--frames", "1"}, NoDisplay());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

// One command line the program must refuse, with the text its error output has to contain.
struct BadUse {
  std::vector<std::string> args;
  const char* mentioned; // the error names what was wrong
};

TEST_F(ProgramTest, WrongUseExitsTwoAndSaysWhatWasWrong) {
  const BadUse cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--headless", "--log-level", "loud"}, "loud"},
      {{"--headless", "--platform", "console"}, "console"},
      {{"--headless", "--script", "/no/such/script.txt"}, "/no/such/script.txt"},
      {{"--headless", "--assets", "/no/such/assets"}, "/no/such/assets"},
      {{"--headless", "--frames", "-3"}, "--frames"},
      {{"--headless", "--seed", "many"}, "--seed"},
      {{"--headless", "stray-word"}, "stray-word"},
  };
  for (const auto& c : cases) {
    // The last argument labels a failure; it is the offending word or value in each case, though
    // for "--bogus" it is the flag itself.
    SCOPED_TRACE(c.args[c.args.size() - 1]);
    std::vector<std::string> args = c.args;
    // Should a case be accepted by mistake, the run still writes under the test's folder and not
    // into the user's data directory. Each flag in the table that takes a value already has one,
    // so this pair is not swallowed as a value.
    args.insert(args.end(), {"--data-dir", dir + "/data"});
    RunResult r = RunProgram(BLESSING_PROGRAM, args, NoDisplay());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.mentioned), std::string::npos) << r.err;
  }
}

TEST_F(ProgramTest, AssetsWithoutTheGameAreAClearError) {
  fs::create_directories(dir + "/empty-assets");
  RunResult r = Headless({"--assets", dir + "/empty-assets", "--frames", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--assets"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, TheDemoWillNotPlayOverAPlayersData) {
  // This run creates the player's data in dir/data. The next one uses the same directory with
  // neither --script nor --frames, which is what selects the demo.
  ASSERT_EQ(Headless({"--frames", "1"}).status, 0);
  RunResult r = Headless({});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("already holds a player"), std::string::npos) << r.err;
  // The demo prints as it plays, so empty output shows the refusal came before its first printing
  // step.
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// Assets of the game with a demo of the test's own (or none): every other entry links to the real assets.
std::string AssetsWithDemo(const std::string& dir, const char* demo) {
  std::string assets = dir + "/assets";
  fs::create_directories(assets);
  // Demo is left out because a link to it would send the write below into the real assets. The
  // target folder must be new: creating a link whose name already exists throws.
  for (const auto& entry : fs::directory_iterator(BLESSING_ASSETS_DIR))
    if (entry.path().filename() != "Demo") fs::create_directory_symlink(entry.path(), assets / entry.path().filename());
  if (demo) {
    fs::create_directories(assets + "/Demo");
    std::ofstream(assets + "/Demo/FirstSession.txt") << demo;
  }
  return assets;
}

TEST_F(ProgramTest, AMissingDemoIsAClearError) {
  // With nullptr the tree has no Demo entry at all, while the rest of the game's assets are there,
  // so only the missing demo can cause the error.
  const std::string none = AssetsWithDemo(dir + "/none", nullptr);
  RunResult r = Headless({"--assets", none});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Demo/FirstSession.txt is missing"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, HeadlessFramesRunKeepsItsStoreInTheDataDirectory) {
  RunResult r = Headless({"--frames", "30"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty()) << "a run without a script prints nothing: " << r.out;
  EXPECT_TRUE(fs::exists(dir + "/data/prefs.sqlite"));

  // Without --data-dir the player's data goes to the XDG data directory.
  RunOptions xdg = NoDisplay();
  // The program adds its own "blessing" folder below this path, hence xdg/blessing/prefs.sqlite in
  // the check.
  xdg.env["XDG_DATA_HOME"] = dir + "/xdg";
  r = RunProgram(BLESSING_PROGRAM, {"--headless", "--frames", "2", "--log-level", "off"}, xdg);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir + "/xdg/blessing/prefs.sqlite"));
}

TEST_F(ProgramTest, ScriptStatusesReachTheExitStatus) {
  RunResult ok = Headless({"--script", WriteScript("ok.txt", "frames 2\nprint GamePanel\nstore Level\n")});
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The whole output is compared, so any extra line on stdout fails the test. Level is 1 because
  // this is the first run on a fresh data directory.
  EXPECT_EQ(ok.out, "GamePanel = shown\nLevel = 1\n");

  RunResult failed = Headless({"--script", WriteScript("expect.txt", "frames 2\nexpect-store Level 9\n")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("expect.txt:2: expect failed"), std::string::npos) << failed.err;

  RunResult fault = Headless({"--script", WriteScript("fault.txt", "frames 1\ntap GamePanel.noSuchButton\n")});
  EXPECT_EQ(fault.status, 2);
  EXPECT_NE(fault.err.find("fault.txt:2:"), std::string::npos) << fault.err;
  EXPECT_NE(fault.err.find("noSuchButton"), std::string::npos) << fault.err;

  // --script alone plays headless, display or not; --frames then runs on after the script.
  RunResult implied = RunProgram(BLESSING_PROGRAM,
                                 {"--data-dir", dir + "/data", "--log-level", "off", "--frames", "5", "--script",
                                  WriteScript("store.txt", "store-set Marker int 3\n")},
                                 NoDisplay());
  EXPECT_EQ(implied.status, 0) << implied.err;
  // A separate process on the same dir/data reads the marker back, which proves that the implied
  // headless run executed its script and that the value outlived it.
  RunResult after = Headless({"--script", WriteScript("check.txt", "expect-store Marker 3\n")});
  EXPECT_EQ(after.status, 0) << after.err;
}

TEST_F(ProgramTest, ScreenshotsGoToTheScreenshotDirectory) {
  std::string script = WriteScript("shot.txt", "frames 2\nscreenshot first.png\n");
  RunOptions inDir = NoDisplay();
  // The default screenshot folder is relative to the working directory, so the child is moved into
  // the test's folder to keep the picture out of the source or build tree.
  inDir.cwd = dir;
  RunResult byDefault = Headless({"--script", script}, inDir);
  EXPECT_EQ(byDefault.status, 0) << byDefault.err;
  EXPECT_TRUE(fs::exists(dir + "/screenshots/first.png")) << "the default is ./screenshots";

  RunResult chosen = Headless({"--script", script, "--screenshot-dir", dir + "/shots"});
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_TRUE(fs::exists(dir + "/shots/first.png"));
}

TEST_F(ProgramTest, TheSeedMakesRunsRepeatable) {
  std::string script = WriteScript("row.txt", "frames 5\nstore RandomTitles\n");
  // Each call gets a data directory of its own, so no run starts from a store that another run
  // left and the seed is the only input that varies. EXPECT is used since a fatal ASSERT cannot
  // return from a lambda that yields a string.
  auto row = [&](const std::string& seed, const std::string& data) {
    RunResult r = RunProgram(
        BLESSING_PROGRAM,
        {"--headless", "--data-dir", dir + "/" + data, "--seed", seed, "--log-level", "off", "--script", script},
        NoDisplay());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  std::string first = row("11", "a");
  EXPECT_NE(first.find("RandomTitles = "), std::string::npos) << first;
  EXPECT_EQ(row("11", "b"), first) << "the same seed draws the same row of titles";
  // One other seed might draw the same row by chance, so it is enough that one of the three
  // differs from the row of seed 11.
  bool anyDiffers = false;
  for (const char* seed : {"12", "13", "14"})
    anyDiffers |= row(seed, std::string("c") + seed) != first;
  EXPECT_TRUE(anyDiffers) << "other seeds should draw other rows";
}

TEST_F(ProgramTest, LogLevelChoosesWhatReachesTheConsole) {
  RunResult info = Headless({"--frames", "2", "--log-level", "info"});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.err.find("开始游戏"), std::string::npos) << info.err;
  RunResult off = Headless({"--frames", "2", "--log-level", "off"});
  EXPECT_EQ(off.status, 0);
  // Nothing at all may reach stderr here, so this also catches output that bypasses the log level.
  EXPECT_TRUE(off.err.empty()) << off.err;
}

TEST_F(ProgramTest, EitherFlavourPlaysHeadless) {
  for (const char* platform : {"device", "host"}) {
    SCOPED_TRACE(platform);
    RunResult r = Headless({"--platform", platform, "--frames", "30"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // The flag reaches the game: the host flavour is the one where IsWebGL answers true.
  for (bool host : {false, true}) {
    // The game is started inside this process because IsWebGL can be asked directly only there.
    // Each pass has its own data directory, and its game is destroyed at the end of the loop body,
    // before the next flavour starts.
    boot::Options o;
    o.dataDir = dir + (host ? "/host" : "/device");
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.logLevel = "off";
    o.platform = host ? "host" : "device";
    boot::HeadlessGame game(o);
    ASSERT_TRUE(game.Start()) << game.error();
    // The assertion stops the test before the next line asks a game that has no manager.
    ASSERT_NE(game.run()->game.manager, nullptr);
    EXPECT_EQ(game.run()->game.IsWebGL(), host);
  }
}

} // namespace
} // namespace apptest
