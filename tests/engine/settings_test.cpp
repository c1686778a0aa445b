/*
 * Checks which settings source wins when several define the same name: the assets file, the data
 * file over it, environment variables over both, and a value set at run time over all of them. The
 * fixture points the process-wide resource root and data path at a fresh temporary directory, so a
 * test writes its own JSON files there, calls Load and then reads values back. The last test does
 * without the fixture and looks at the real assets directory, restoring the root itself.
 */
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    oldRoot_ = Resources::root();
    oldData_ = Application::persistentDataPath();
    char tmpl[] = "/tmp/settings-test-XXXXXX";
    // mkdtemp fills in the X characters in place, so tmpl has to be a writable array, and dir_ can
    // be copied from it only after the call.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ + "/assets");
    fs::create_directories(dir_ + "/data");
    Resources::SetRoot(dir_ + "/assets");
    Application::SetPersistentDataPath(dir_ + "/data");
    Settings::Clear();
  }
  void TearDown() override {
    // Environment variables belong to the process, so one left set here would override the files
    // of a later test.
    unsetenv("BLESSING_FONT");
    unsetenv("BLESSING_CLOUD_URL");
    Resources::SetRoot(oldRoot_);
    Application::SetPersistentDataPath(oldData_);
    Settings::Clear();
    fs::remove_all(dir_);
  }
  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir_ + "/" + rel) << text; }
  std::string dir_, oldRoot_, oldData_;
};

TEST_F(SettingsTest, LaterSourcesWin) {
  Write("assets/settings.json",
        R"({"key1": "assetsvalue", "font": "a.ttf", "cloud_url": "http://a", "retries": 3, "only_assets": "x"})");
  Write("data/settings.json", R"({"font": "d.ttf", "cloud_url": "http://d"})");
  setenv("BLESSING_CLOUD_URL", "http://env", 1);
  Settings::Load();
  EXPECT_EQ(Settings::Get("key1"), std::optional<std::string>("assetsvalue"));
  EXPECT_EQ(Settings::Get("font", ""), "d.ttf");
  EXPECT_EQ(Settings::Get("cloud_url", ""), "http://env");
  EXPECT_EQ(Settings::GetInt("retries", 0), 3);
  EXPECT_EQ(Settings::Get("missing"), std::nullopt);
  EXPECT_EQ(Settings::Get("missing", "fallback"), "fallback");
  // Set after Load, yet the next Get sees it: the environment is consulted at lookup, not captured
  // while loading.
  setenv("BLESSING_FONT", "e.ttf", 1);
  EXPECT_EQ(Settings::Get("font", ""), "e.ttf");
  Settings::Set("font", "set.ttf");
  EXPECT_EQ(Settings::Get("font", ""), "set.ttf");
  // The override hides the file's 3, and text that is no number makes GetInt return the caller's
  // default, 7.
  Settings::Set("retries", "three");
  EXPECT_EQ(Settings::GetInt("retries", 7), 7);
}

TEST_F(SettingsTest, BrokenFileNamesItselfButNoValue) {
  Write("assets/settings.json", R"({"key1": "goodvalue"})");
  // The unquoted word makes the JSON invalid after key2 has already been read. Both values share
  // the prefix "topsecret", so one search of the log line covers a leak of either.
  Write("data/settings.json", "{\"key2\": \"topsecretvalue\", \"key1\": topsecrettoken}");
  LogCapture capture;
  Settings::Load();
  ASSERT_EQ(capture.Errors().size(), 1u);
  const std::string line = capture.Errors()[0];
  EXPECT_NE(line.find(dir_ + "/data/settings.json"), std::string::npos) << line;
  EXPECT_NE(line.find("line 1"), std::string::npos) << line;
  EXPECT_EQ(line.find("topsecret"), std::string::npos) << line;
  // The broken file is skipped as a whole; the other still counts.
  EXPECT_EQ(Settings::Get("key1", ""), "goodvalue");
  EXPECT_EQ(Settings::Get("key2"), std::nullopt);
}

TEST(BuildSettings, SaveKeysAreSixteenLowercaseLetters) {
  std::string old = Resources::root();
  Resources::SetRoot(BLESSING_ASSETS_DIR);
  // No Load call follows, so the lookups after Clear have to find the values without one.
  Settings::Clear();
  for (const char* name : {"key1", "key2"}) {
    auto v = Settings::Get(name);
    ASSERT_TRUE(v) << name;
    EXPECT_EQ(v->size(), 16u) << name;
    for (char c : *v) EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
  }
  EXPECT_NE(Settings::Get("key1"), Settings::Get("key2"));
  EXPECT_EQ(Settings::Get("cloud_url", "unset"), ""); // empty: the host flavour runs its own service
  Resources::SetRoot(old);
  Settings::Clear();
}

} // namespace
