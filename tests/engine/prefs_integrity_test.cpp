// The store tells the truth about its file: damage and foreign layouts are refused before anything is
// changed, a full disk is called a full disk, a write that fails leaves memory as the file is, and the
// player's files are the player's own.
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

void Sql(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

class StoreIntegrity : public ::testing::Test {
protected:
  void SetUp() override {
    PlayerPrefs::Close();
    char tmpl[] = "/tmp/prefs-integrity-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    PlayerPrefs::Close();
    PlayerPrefs::SetFailureHandler(nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Db() const { return dir_ + "/prefs.sqlite"; }
  std::string dir_;
};

// Files that SQLite opens but that are no store of this game, or a store with a damaged table page (which
// would read back as a new player): refused with a message naming the file, every byte as it was.
TEST_F(StoreIntegrity, DamagedOrForeignFilesAreRefusedUntouched) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"damaged table page",
       [&] {
         ASSERT_TRUE(PlayerPrefs::Open(dir_));
         for (int i = 0; i < 40; ++i)
           PlayerPrefs::SetString("Key" + std::to_string(i), std::string(60, static_cast<char>('a' + i % 26)));
         PlayerPrefs::Close();
         // Page 2 is the root of the table: an unknown page type makes it unreadable.
         std::fstream f(Db(), std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(1024);
         f.put('\x42');
       },
       "damaged"},
      {"a table prefs of another layout, in rollback-journal mode",
       [&] { Sql(Db(), "PRAGMA journal_mode=DELETE; CREATE TABLE prefs(a, b); INSERT INTO prefs VALUES(1, 2);"); },
       "another layout"},
      {"another program's tables", [&] { Sql(Db(), "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('x');"); },
       "another program"},
      // Passes SQLite's quick and full checks; a set of "Level" would add a second row read at the next open.
      {"a key stored as a blob",
       [&] {
         ASSERT_TRUE(PlayerPrefs::Open(dir_));
         PlayerPrefs::SetInt("Level", 7);
         PlayerPrefs::SetInt("Wish", 2);
         PlayerPrefs::Close();
         Sql(Db(), "UPDATE prefs SET key = CAST(key AS BLOB) WHERE key = 'Level'");
       },
       "the key 'Level' is stored as blob"},
      {"an integer stored as a real",
       [&] {
         ASSERT_TRUE(PlayerPrefs::Open(dir_));
         PlayerPrefs::SetInt("Level", 7);
         PlayerPrefs::Close();
         Sql(Db(), "UPDATE prefs SET int_value = 7.5 WHERE key = 'Level'");
       },
       "the value of the key 'Level' is stored as real"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make();
    const std::string before = testsupport::ReadFile(Db());
    std::string error;
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::Open(dir_, &error));
    EXPECT_FALSE(PlayerPrefs::isOpen());
    EXPECT_NE(error.find(Db()), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("untouched"), std::string::npos) << error;
    EXPECT_EQ(testsupport::ReadFile(Db()), before) << "the file, its journal mode included, is as it was";
    EXPECT_FALSE(fs::exists(Db() + "-wal"));
  }
}

TEST_F(StoreIntegrity, TheDataDirectoryAndTheStoresFilesAreThePlayersOwn) {
  const mode_t old = umask(0);
  const std::string data = dir_ + "/share/blessing";
  const bool opened = PlayerPrefs::Open(data);
  PlayerPrefs::SetInt("Level", 2);
  umask(old);
  ASSERT_TRUE(opened);
  EXPECT_EQ(Mode(dir_ + "/share"), 0700u);
  EXPECT_EQ(Mode(data), 0700u);
  for (const char* suffix : {"", "-wal", "-shm", ".lock"}) EXPECT_EQ(Mode(data + "/prefs.sqlite" + suffix), 0600u) << suffix;
}

TEST_F(StoreIntegrity, AFullDiskAtOpenIsCalledAFullDisk) {
  const std::string report = SmallDisk::Run(64 * 1024, [](SmallDisk& disk) -> std::string {
    disk.Fill();
    std::string error;
    engine::Debug::SetLevel(engine::LogLevel::Off);
    if (PlayerPrefs::Open(disk.dir() + "/data", &error)) return "opened on a full disk";
    if (error.find("is full") == std::string::npos || error.find("Free some space") == std::string::npos)
      return "not called a full disk: " + error;
    if (error.find("move it away") != std::string::npos) return "a good store would be discarded: " + error;
    return "";
  });
  if (report == SmallDisk::kUnavailable) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// Writes that do not reach the file leave memory as the file is; a scope fails as a whole, and the handler
// hears once per failed write outside a scope and once per failed scope.
TEST_F(StoreIntegrity, AFailedWriteLeavesNothingAheadOfTheFile) {
  const std::string report = SmallDisk::Run(256 * 1024, [](SmallDisk& disk) -> std::string {
    engine::Debug::SetLevel(engine::LogLevel::Off);
    const std::string data = disk.dir() + "/data";
    std::string error;
    if (!PlayerPrefs::Open(data, &error)) return "cannot open: " + error;
    std::vector<bool> told;
    PlayerPrefs::SetFailureHandler([&](const std::string&, bool diskFull) { told.push_back(diskFull); });
    PlayerPrefs::SetInt("Level", 3);
    PlayerPrefs::Flush();
    const auto commits = PlayerPrefs::commits();
    disk.Fill();
    // Texts larger than the WAL's free frames: a write that needs new space.
    const std::string big(8192, 'x');
    PlayerPrefs::SetString("BlessingContents", big);
    if (PlayerPrefs::HasKey("BlessingContents")) return "a failed set is in memory";
    {
      PlayerPrefsScope scope;
      PlayerPrefs::SetInt("RedBag", 2);
      PlayerPrefs::SetString("HadTitle", big);
      PlayerPrefs::SetInt("Level", 5);
    }
    if (PlayerPrefs::HasKey("RedBag") || PlayerPrefs::HasKey("HadTitle") || PlayerPrefs::GetInt("Level") != 3)
      return "a failed scope left some of its writes in memory";
    if (told != std::vector<bool>{true, true}) return "the handler heard " + std::to_string(told.size()) + " times";
    if (PlayerPrefs::commits() != commits) return "a failed write was counted as a commit";
    disk.Unfill();
    {
      PlayerPrefsScope scope;
      PlayerPrefs::SetInt("RedBag", 1);
      PlayerPrefs::SetInt("Level", 6);
    }
    if (PlayerPrefs::commits() != commits + 1 || told.size() != 2) return "the disk with space again did not write";
    PlayerPrefs::Close();
    if (!PlayerPrefs::Open(data, &error)) return "cannot reopen: " + error;
    if (PlayerPrefs::GetInt("Level") != 6 || PlayerPrefs::GetInt("RedBag") != 1 || PlayerPrefs::HasKey("HadTitle"))
      return "the file does not hold what memory held";
    PlayerPrefs::Close();
    return "";
  });
  if (report == SmallDisk::kUnavailable) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

} // namespace
