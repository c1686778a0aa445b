// The script driver over the whole game: statuses, faults that stop the script at their line, the player
// store commands, screenshots and restart.
#include "GameFixture.h"

#include "engine/Application.h"
#include "engine/PlayerPrefs.h"
#include "engine/headless/ScriptDriver.h"

#include <fstream>

namespace headlesstest {
namespace {

using engine::ScriptDriver;

// One script line that must fault. The message is matched as a substring, so the driver may add to
// it without breaking the case.
struct FaultCase {
  const char* line;
  const char* message; // part of the error text
};

// The cases share one game and one store, so a fault must also leave the driver fit to run the
// next script.
TEST_F(GameTest, ScriptFaultsStopAtTheirLineWithStatusTwo) {
  // Two pairs here sit on a limit: a day is 86400 seconds, or 5184000 frames at 60 a second, so
  // 86401 and 5184001 are each one past it.
  const FaultCase cases[] = {
      {"dance 3", "unknown command \"dance\""},
      {"tap NoSuchPanel.goBtn", "no panel or scene object is named \"NoSuchPanel\""},
      {"tap GamePanel.noSuchField", "GamePanel has no field or child \"noSuchField\""},
      {"print GamePanel.goBtn/No/Such/Child", "has no child \"No/Such/Child\""},
      {"type GamePanel.goBtn 你好", "is not an input field"},
      {"frames many", "usage: frames"},
      {"wait -1", "usage: wait"},
      // Game time beyond a day, or no number at all, would never end or silently run one frame.
      {"wait inf", "usage: wait"},
      {"wait 1e300", "usage: wait"},
      {"wait nan", "usage: wait"},
      {"wait 86401", "usage: wait"},
      {"frames 2147483647", "usage: frames"},
      {"frames 5184001", "usage: frames"},
      {"tap-at nan 10", "usage: tap-at"},
      {"tap-at 10", "usage: tap-at"},
      {"store-set Level int lots", "usage: store-set"},
      {"store-set Level float 1.5", "usage: store-set"},
      {"store-set \"Level int 1", "a quote is not closed"},
      {"screenshot /proc/no/such/dir/shot.png", "cannot write the screenshot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string script = std::string("# a comment line\n") + c.line + "\nstore-set AfterFault int 1\n";
    EXPECT_EQ(Run(script), ScriptDriver::kScriptError);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("script:2:"), std::string::npos) << "the fault names its line: " << err.str();
    // Nothing removes this key between cases, so one leak would make the later cases fail here
    // too; the first failing trace is the one to look at.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("AfterFault")) << "a line after the fault ran";
  }
}

// A failed expectation has its own status, apart from kScriptError, and like a fault it ends the
// script before the next line.
TEST_F(GameTest, ExpectStopsWithStatusOneAndSaysWhatDiffered) {
  EXPECT_EQ(Run("expect GamePanel shown\nexpect-store Level 1\n"), ScriptDriver::kOk) << err.str();

  EXPECT_EQ(Run("expect GamePanel hidden\nstore-set AfterExpect int 1\n"), ScriptDriver::kExpectFailed);
  EXPECT_NE(err.str().find("GamePanel is \"shown\", expected \"hidden\""), std::string::npos) << err.str();
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("AfterExpect"));

  EXPECT_EQ(Run("expect-store Level 2\n"), ScriptDriver::kExpectFailed);
  EXPECT_NE(err.str().find("store Level is \"1\", expected \"2\""), std::string::npos) << err.str();
  // A key that was never stored reads as (none), so absence can be expected like a value.
  EXPECT_EQ(Run("expect-store NeverStored (none)\n"), ScriptDriver::kOk) << err.str();
}

TEST_F(GameTest, PrintShowsPanelsWidgetsAndStoredValues) {
  ASSERT_EQ(Run("frames 2\nprint GamePanel\nprint GamePanel.goBtn\nstore Level\nstore NeverStored\n"),
            ScriptDriver::kOk)
      << err.str();
  // The whole output is compared, so frames must print nothing and each print or store exactly one
  // line.
  EXPECT_EQ(out.str(), "GamePanel = shown\nGamePanel.goBtn = active\nLevel = 1\nNeverStored = (none)\n");
}

TEST_F(GameTest, QuotedKeysKeepTheirBlanksAndTextsKeepTheRestOfTheLine) {
  // The key with a trailing blank and the one without are different keys. A text value runs to the
  // end of its line, so the double blank and the #1 stay in it; quotes round a text are dropped
  // but the blanks inside them are kept.
  ASSERT_EQ(Run("store-set \"TrusureBagLevel \" int 3\n"
                "store \"TrusureBagLevel \"\n"
                "store TrusureBagLevel\n"
                "store-set Greeting text 福猫 祈福  #1\n"
                "store Greeting\n"
                "store-set Quoted text \"  padded  \"\n"
                "expect-store \"TrusureBagLevel \" 3\n"),
            ScriptDriver::kOk)
      << err.str();
  EXPECT_EQ(out.str(), "\"TrusureBagLevel \" = 3\nTrusureBagLevel = (none)\nGreeting = 福猫 祈福  #1\n");
  // Read from the store itself, since the driver's own quoting could hide a key saved under the
  // wrong name.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("TrusureBagLevel ", 0), 3);
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("TrusureBagLevel"));
  EXPECT_EQ(engine::PlayerPrefs::GetString("Quoted", ""), "  padded  ");
}

TEST_F(GameTest, RestartEndsTheRunAndKeepsTheStore) {
  ASSERT_EQ(Run("store-set \"TrusureBagLevel \" int 4\nstore-set Greeting text 你好\nframes 30\n"), ScriptDriver::kOk)
      << err.str();
  // The values were written by an earlier script, so they must outlive both the script and the
  // run. The second restart shows that a restarted game can be restarted again.
  ASSERT_EQ(Run("restart\n"
                "expect-store \"TrusureBagLevel \" 4\n"
                "expect-store Greeting 你好\n"
                "expect GamePanel shown\n"
                "restart\n"
                "expect-store Level 1\n"),
            ScriptDriver::kOk)
      << err.str();
  EXPECT_TRUE(game->running());
  // The store of the new run is the same file, open again.
  EXPECT_TRUE(engine::PlayerPrefs::isOpen());
  EXPECT_TRUE(std::filesystem::exists(dataDir + "/prefs.sqlite"));
}

TEST_F(GameTest, LinesAfterTheGameQuitDoNotRunUntilARestart) {
  // The command returns an empty string, which the driver takes as success: the scripts below
  // still end with kOk.
  engine::DriverCommands::Register("test-quit", [](const std::vector<std::string>&) -> std::string {
    engine::Application::Quit();
    return {};
  });
  // After the quit the driver passes over the second line but still obeys restart, and the fourth
  // line runs in the new game.
  ASSERT_EQ(Run("test-quit\nstore-set WhileQuit int 1\nrestart\nstore-set AfterRestart int 1\n"), ScriptDriver::kOk)
      << err.str();
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("WhileQuit"));
  EXPECT_TRUE(engine::PlayerPrefs::HasKey("AfterRestart"));

  // With no restart to follow, the skipped line is reported on the error stream while the status
  // stays kOk.
  ASSERT_EQ(Run("test-quit\nstore-set WhileQuit int 1\n"), ScriptDriver::kOk);
  EXPECT_NE(err.str().find("the game quit"), std::string::npos) << err.str();
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("WhileQuit"));
}

// The relative path is resolved against the shots folder that Run hands to the driver, and its
// main subfolder is made on the way.
TEST_F(GameTest, ScreenshotWritesAPngUnderTheScreenshotFolder) {
  ASSERT_EQ(Run("frames 2\nscreenshot main/first.png\n"), ScriptDriver::kOk) << err.str();
  std::ifstream png(dataDir + "/shots/main/first.png", std::ios::binary);
  ASSERT_TRUE(png);
  char magic[8] = {};
  png.read(magic, 8);
  // A PNG file starts with a non-text byte followed by the letters PNG, hence the offset of one.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST_F(GameTest, EchoPrintsItsLine) {
  ASSERT_EQ(Run("echo 第一步：同意隐私政策\n"), ScriptDriver::kOk) << err.str();
  EXPECT_EQ(out.str(), "第一步：同意隐私政策\n");
}

// A plain TEST, because the GameTest fixture asserts that the game starts.
TEST(HeadlessGameStart, AStoreThatCannotBeOpenedIsAClearError) {
  std::string dir = MakeTempDir("broken");
  ASSERT_FALSE(dir.empty());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // game opens it. It must not be empty: SQLite accepts an empty file as a new database.
  std::ofstream(dir + "/prefs.sqlite") << "this is not a database, it is a note";
  boot::Options o;
  o.dataDir = dir;
  o.assetsDir = BLESSING_ASSETS_DIR;
  o.logLevel = "off";
  boot::HeadlessGame game(o);
  EXPECT_FALSE(game.Start());
  EXPECT_NE(game.error().find("prefs.sqlite"), std::string::npos) << game.error();
  EXPECT_FALSE(game.running());
  std::ostringstream out, err;
  // A game that failed to start still answers a script, with an error status.
  EXPECT_EQ(game.RunScript("frames 1\n", out, err), ScriptDriver::kScriptError);
  std::filesystem::remove_all(dir);
}

TEST(HeadlessGameStart, MissingAssetsAndUnknownFlavourAreClearErrors) {
  std::string dir = MakeTempDir("noassets");
  boot::Options o;
  o.dataDir = dir;
  // A path inside a directory just created, so it cannot exist.
  o.assetsDir = dir + "/nowhere";
  boot::HeadlessGame noAssets(o);
  EXPECT_FALSE(noAssets.Start());
  EXPECT_NE(noAssets.error().find("--assets"), std::string::npos) << noAssets.error();

  // The assets are put right first, so the platform name is the only thing left to refuse.
  o.assetsDir = BLESSING_ASSETS_DIR;
  o.platform = "console";
  boot::HeadlessGame badFlavour(o);
  EXPECT_FALSE(badFlavour.Start());
  EXPECT_NE(badFlavour.error().find("console"), std::string::npos) << badFlavour.error();
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace headlesstest
