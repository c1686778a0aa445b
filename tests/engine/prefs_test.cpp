/*
 * Checks the key-value store against a real SQLite file in a fresh temporary directory per test.
 * PlayerPrefs is one store per process, so the fixture closes it before and after each test, and
 * the tests open it themselves. Closing and reopening is how a test sees what the file holds
 * rather than what memory holds. The crash and locking tests fork a child that opens the store on
 * its own and talks to the parent through pipes; the parent keeps its store closed at the fork,
 * because an SQLite connection must not be carried into a child.
 */
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PlayerPrefs::Close();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/prefs-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The store is closed before its directory goes, so no open database loses its files.
    PlayerPrefs::Close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Db() const { return dir_ + "/prefs.sqlite"; }
  void OpenOrFail() {
    std::string error;
    ASSERT_TRUE(PlayerPrefs::Open(dir_, &error)) << error;
  }
  std::string dir_;
};

TEST_F(PrefsTest, TypedValuesAreSeparateAndSurviveReopen) {
  OpenOrFail();
  EXPECT_FALSE(PlayerPrefs::HasKey("Level"));
  EXPECT_EQ(PlayerPrefs::GetInt("Level", 7), 7);
  EXPECT_EQ(PlayerPrefs::GetString("Level"), std::nullopt);

  PlayerPrefs::SetInt("Level", 3);
  PlayerPrefs::SetString("Titles", "1|2|3");
  PlayerPrefs::SetString("Empty", "");
  // The smallest int, written as a subtraction because 2147483648 does not fit an int literal.
  PlayerPrefs::SetInt("Neg", -2147483647 - 1);
  EXPECT_TRUE(PlayerPrefs::HasKey("Level"));
  EXPECT_EQ(PlayerPrefs::GetInt("Level"), 3);
  // A key of the other type answers as absent for that type.
  EXPECT_EQ(PlayerPrefs::GetString("Level"), std::nullopt);
  EXPECT_EQ(PlayerPrefs::GetString("Level", "dflt"), "dflt");
  EXPECT_EQ(PlayerPrefs::GetInt("Titles", -1), -1);
  // A stored empty text is a value and differs from an absent key, which answers nullopt.
  EXPECT_EQ(PlayerPrefs::GetString("Empty"), std::optional<std::string>(""));

  // A set of the other type replaces the value.
  PlayerPrefs::SetString("Level", "four");
  // The old number is gone, not kept beside the text: a key holds one value of one type.
  EXPECT_EQ(PlayerPrefs::GetInt("Level", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetString("Level", ""), "four");

  // Keys are byte-exact: a trailing blank makes another key; quotes and SQL text are plain data.
  PlayerPrefs::SetInt("TrusureBagLevel", 1);
  PlayerPrefs::SetInt("TrusureBagLevel ", 2);
  PlayerPrefs::SetString("a'); DROP TABLE prefs; --", "x'y\"z");
  PlayerPrefs::SetString("愿望", "心想事成|万事如意");

  PlayerPrefs::Close();
  OpenOrFail();
  EXPECT_EQ(PlayerPrefs::GetInt("TrusureBagLevel"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("TrusureBagLevel "), 2);
  EXPECT_EQ(PlayerPrefs::GetString("a'); DROP TABLE prefs; --", ""), "x'y\"z");
  EXPECT_EQ(PlayerPrefs::GetString("愿望", ""), "心想事成|万事如意");
  EXPECT_EQ(PlayerPrefs::GetString("Titles", ""), "1|2|3");
  EXPECT_EQ(PlayerPrefs::GetInt("Neg"), -2147483647 - 1);

  PlayerPrefs::DeleteKey("TrusureBagLevel ");
  EXPECT_FALSE(PlayerPrefs::HasKey("TrusureBagLevel "));
  EXPECT_TRUE(PlayerPrefs::HasKey("TrusureBagLevel"));
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("TrusureBagLevel"));
}

TEST_F(PrefsTest, ScopeCommitsOnceWhenOutermostEnds) {
  OpenOrFail();
  {
    PlayerPrefsScope outer;
    PlayerPrefs::SetInt("A", 1);
    {
      PlayerPrefsScope inner;
      PlayerPrefs::SetInt("B", 2);
    }
    // Inside the outer scope its writes can already be read, although the scope has not ended.
    EXPECT_EQ(PlayerPrefs::GetInt("B"), 2);
  }
  PlayerPrefs::Close();
  OpenOrFail();
  EXPECT_EQ(PlayerPrefs::GetInt("A"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("B"), 2);
}

// Whether anything reached the file since the last Flush (which empties the write-ahead log).
TEST_F(PrefsTest, SettingTheHeldValueOrAnEmptyScopeWritesNothing) {
  OpenOrFail();
  PlayerPrefs::SetInt("Level", 3);
  PlayerPrefs::SetString("Titles", "1,2");
  PlayerPrefs::Flush();
  const std::string wal = Db() + "-wal";
  // The log's size tells of writes only relative to the last Flush, which brings it to zero; the
  // assertion below makes sure of that starting point.
  auto written = [&] { return fs::file_size(wal) > 0; };
  ASSERT_FALSE(written());
  PlayerPrefs::SetInt("Level", 3);
  PlayerPrefs::SetString("Titles", "1,2");
  { PlayerPrefsScope nothing; }
  EXPECT_FALSE(written());
  // Another type or another value is a change, and so is an empty text where there was none.
  struct Change {
    const char* name;
    std::function<void()> set;
  };
  // The cases run in order on the same store and build on each other. Level goes from 3 to the
  // text \"3\" and, in the last case, back to a number, ending at 4; Titles ends as 0. The checks
  // after reopening rely on this.
  for (const Change& c : std::vector<Change>{{"text over int", [] { PlayerPrefs::SetString("Level", "3"); }},
                                             {"int over text", [] { PlayerPrefs::SetInt("Titles", 0); }},
                                             {"new empty text", [] { PlayerPrefs::SetString("Empty", ""); }},
                                             {"scope with a change", [] {
                                                PlayerPrefsScope scope;
                                                PlayerPrefs::SetInt("Level", 3);
                                                PlayerPrefs::SetInt("Level", 4);
                                              }}}) {
    // Empties the log again, so that bytes from the previous case do not count for this one.
    PlayerPrefs::Flush();
    c.set();
    EXPECT_TRUE(written()) << c.name;
  }
  PlayerPrefs::Close();
  OpenOrFail();
  EXPECT_EQ(PlayerPrefs::GetString("Level"), std::nullopt);
  EXPECT_EQ(PlayerPrefs::GetInt("Level"), 4);
  EXPECT_EQ(PlayerPrefs::GetInt("Titles"), 0);
  EXPECT_EQ(PlayerPrefs::GetString("Empty"), std::optional<std::string>(""));
}

// A child process holds the scope open and is killed: nothing of the scope may be found afterwards.
TEST_F(PrefsTest, KilledInsideScopeCommitsNothingOfIt) {
  OpenOrFail();
  PlayerPrefs::SetInt("Before", 1);
  // Releases the store so the child can open it; \"Before\" is in the file by now.
  PlayerPrefs::Close();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    // The child leaves through _exit, so it runs neither the fixture's teardown nor the exit
    // handlers inherited from the parent.
    if (!PlayerPrefs::Open(dir_)) _exit(3);
    PlayerPrefsScope scope;
    PlayerPrefs::SetInt("Inside1", 1);
    PlayerPrefs::SetInt("Inside2", 2);
    // This byte tells the parent that both sets have returned; pause then keeps the scope open
    // until the kill.
    char c = 1;
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  // With the parent's copy of the write end closed, the read below returns 0 if the child ends
  // early, instead of waiting forever.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // SIGKILL cannot be caught, so no destructor runs in the child and the scope never reaches its
  // end.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(ready[0]);
  OpenOrFail();
  EXPECT_EQ(PlayerPrefs::GetInt("Before"), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("Inside1"));
  EXPECT_FALSE(PlayerPrefs::HasKey("Inside2"));
}

TEST_F(PrefsTest, NotADatabaseIsRefusedAndLeftUntouched) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The length is given because the header ends in a zero byte, at which a plain C string would
  // stop. 16 + 4080 bytes make 4096, with a valid header and nothing valid after it.
  std::string damaged = std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a');
  for (const Case& c : {Case{"text", "RedBag=3\nLevel=4\n"}, Case{"damaged after the header", damaged}}) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(Db(), std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    LogCapture capture;
    std::string error;
    EXPECT_FALSE(PlayerPrefs::Open(dir_, &error));
    EXPECT_FALSE(PlayerPrefs::isOpen());
    EXPECT_NE(error.find(Db()), std::string::npos) << error;
    EXPECT_NE(error.find("untouched"), std::string::npos) << error;
    // The refusal is logged once besides being returned in error.
    EXPECT_EQ(capture.Errors().size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(Db()), c.bytes);
  }
}

TEST_F(PrefsTest, UnopenedStoreLogsOneErrorAndAnswersDefault) {
  LogCapture capture;
  EXPECT_EQ(PlayerPrefs::GetInt("Level", 5), 5);
  EXPECT_EQ(capture.Errors().size(), 1u);
  EXPECT_TRUE(capture.Contains("Level"));
  capture.Clear();
  EXPECT_EQ(PlayerPrefs::GetString("Wish", "none"), "none");
  PlayerPrefs::SetInt("Level", 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("Level"));
  // One error each for GetString, SetInt and HasKey since the Clear. Flush, Idle and an empty
  // scope touch no key and must add none.
  EXPECT_EQ(capture.Errors().size(), 3u);
  PlayerPrefs::Flush();
  PlayerPrefs::Idle();
  { PlayerPrefsScope scope; }
  EXPECT_EQ(capture.Errors().size(), 3u);
}

TEST_F(PrefsTest, SecondProcessCannotOpenTheSameStore) {
  // ready carries the child's result to the parent; done lets the parent tell the child when to
  // close the store.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    close(done[1]);
    // The result of Open travels in the byte itself, so the parent can tell a failed child from a
    // refused second open. The child then waits on done, holding the store open.
    char c = PlayerPrefs::Open(dir_) ? 1 : 0;
    PlayerPrefs::SetInt("Owner", 1);
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    PlayerPrefs::Close();
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1) << "the child could not open the store";

  std::string before = testsupport::ReadFile(Db());
  std::string error;
  EXPECT_FALSE(PlayerPrefs::Open(dir_, &error));
  EXPECT_NE(error.find(Db()), std::string::npos) << error;
  EXPECT_NE(error.find("another running copy"), std::string::npos) << error;
  EXPECT_EQ(testsupport::ReadFile(Db()), before);

  (void)!write(done[1], &c, 1);
  int status = 0;
  // Waiting for the child's end makes sure it has let go of the store before the parent opens it.
  waitpid(pid, &status, 0);
  close(ready[0]);
  close(done[1]);
  // Once the other copy ends, the store opens with its writes.
  OpenOrFail();
  EXPECT_EQ(PlayerPrefs::GetInt("Owner"), 1);
}

// A child sets keys one by one and reports each set after it returned; killed at a random moment, every
// reported write must be found on reopening. Several rounds on the same store, so recovery of a killed
// store is itself recovered from.
TEST_F(PrefsTest, KillLosesNoReportedWrite) {
  constexpr int kKeys = 10000;
  std::mt19937 rng(std::random_device{}());
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(report[0]);
      if (!PlayerPrefs::Open(dir_)) _exit(3);
      // Values carry the round, so a leftover from an earlier round cannot pass for a new write:
      // in round 2, key 6 holds \"r2\" and key 7 holds 200007.
      for (int i = 0; i < kKeys; ++i) {
        if (i % 3 == 0)
          PlayerPrefs::SetString("k" + std::to_string(i), "r" + std::to_string(round));
        else
          PlayerPrefs::SetInt("k" + std::to_string(i), round * 100000 + i);
        if (i % 500 == 0) PlayerPrefs::Idle();
        // The report follows the set, so a number in the pipe means that write had returned. So
        // small a pipe write is not split, and the parent reads whole ints.
        if (write(report[1], &i, sizeof i) != sizeof i) _exit(4);
      }
      // A child that finishes all keys waits here, so it still ends by the signal, as the parent
      // asserts.
      pause();
      _exit(0);
    }
    // Needed for the draining loop below: it ends when no write end is left open, which is once
    // the child is dead.
    close(report[1]);
    // Kill after a random number of reports, or after a random time for the later rounds.
    const int killAfter = std::uniform_int_distribution<int>(1, kKeys - 1)(rng);
    // Odd rounds kill after 1 to 60 ms without reading any report first; even rounds kill after
    // killAfter reports.
    const bool byTime = round % 2 == 1;
    const auto micros = std::uniform_int_distribution<useconds_t>(1000, 60000)(rng);
    // If the child dies before its first report, last stays -1 and the check below covers no key.
    int last = -1, got = 0;
    if (byTime) usleep(micros);
    while (!byTime && got < killAfter && read(report[0], &last, sizeof last) == sizeof last) ++got;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << WEXITSTATUS(status);
    // The child may have run on past the reports read so far. Those still in the pipe count as
    // well, so they are drained before checking.
    int i;
    while (read(report[0], &i, sizeof i) == sizeof i) last = i;
    close(report[0]);

    LogCapture capture;
    OpenOrFail();
    // Keys up to last must be there. The one after it may have been written without being
    // reported, so nothing is asked of it.
    for (int k = 0; k <= last; ++k) {
      const std::string key = "k" + std::to_string(k);
      if (k % 3 == 0)
        ASSERT_EQ(PlayerPrefs::GetString(key, ""), "r" + std::to_string(round)) << key << " of " << last;
      else
        ASSERT_EQ(PlayerPrefs::GetInt(key, -1), round * 100000 + k) << key << " of " << last;
    }
    EXPECT_TRUE(capture.Errors().empty());
    // Closed so that the next round's child can open the same store, with no connection open
    // across the fork.
    PlayerPrefs::Close();
  }
}

} // namespace
