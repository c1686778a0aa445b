#pragma once
// The per-device key-value store: typed integer and text values on an SQLite file in the data directory,
// written through on every set. A scope groups the writes of one game operation into one transaction.
//
// A key holds one value, either an integer or a text: SetInt replaces a text held by the key and SetString
// replaces an integer. A get of the other type answers as if the key were absent (GetInt answers the default,
// GetString none or the default); HasKey answers true for either type. Keys are compared byte for byte, so
// "Level " (trailing blank) and "Level" are two keys.
//
// Gets are answered from memory: the rows are read once at open and follow every successful write (this
// process is the only one that writes the store). A set of the value the key already holds (same type, same
// value) writes nothing.
// Durability: every set outside a scope is committed before it returns, so killing the process loses no
// write that returned. Flush (focus loss, quit) makes everything durable against a power cut as well.
// A write that fails (a full disk) changes nothing in memory either: a failed write inside a scope rolls
// the whole scope back, and the writes after it in that scope are skipped. The failure handler hears of it
// once per failed write outside a scope, or once per failed scope when the outermost scope ends.
//
// Open checks the file before it changes anything: a file that is not a store of this layout, or one that
// SQLite's quick check finds damaged, or whose rows hold a value of another type than its column's (a key
// stored as a blob would never be found again), is refused and left as it was. The data directory it makes is 0700
// and the store's files are 0600: the player's data is the player's own.
// All functions belong to the game thread. Any call on a store that is not open logs one error line and
// answers the default (or does nothing).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
public:
  // Opens (creating when absent) "<dataDir>/prefs.sqlite". On failure answers false, logs one error line and
  // fills `error` with which file, what is wrong and what to do; the file is left as it was. Fails when the
  // file is not an SQLite database or when another running process holds the store ("prefs.sqlite.lock").
  static bool Open(const std::string& dataDir, std::string* error = nullptr);
  // What Open tells when the disk that holds (or would hold) the store in `dataDir` is full: the disk is
  // full, what to free, and that the store was left as it was.
  static std::string DiskFullMessage(const std::string& dataDir);
  static bool isOpen();
  // Checkpoints, syncs and closes.
  static void Close();

  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static std::optional<std::string> GetString(std::string_view key);
  static std::string GetString(std::string_view key, std::string_view defaultValue);
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Makes every write so far durable (checkpoint and sync): on focus loss and on quit.
  static void Flush();
  // The game thread has a quiet moment: hand deferred housekeeping (the WAL checkpoint) to the background
  // connection now. Never blocks.
  static void Idle();

  // Told of every write that did not reach the store; diskFull when the disk (or the quota) is full.
  using FailureHandler = std::function<void(const std::string& message, bool diskFull)>;
  static void SetFailureHandler(FailureHandler handler);
  // Commits that reached the store since the process started: one per set outside a scope, one per scope.
  static uint64_t commits();
  // Writes (outside a scope) and scopes that failed since the process started: an operation that compares
  // it before and after knows whether it was saved.
  static uint64_t failures();
  // Tests: runs before each write statement and each commit reaches SQLite (a kill test stops there).
  static void SetWriteHook(std::function<void()> hook);
};

// Writes made while a scope lives commit together when the outermost scope ends (scopes nest). The
// transaction begins with the scope's first write: a scope that writes nothing touches no file.
class PlayerPrefsScope {
public:
  PlayerPrefsScope();
  ~PlayerPrefsScope();
  PlayerPrefsScope(const PlayerPrefsScope&) = delete;
  PlayerPrefsScope& operator=(const PlayerPrefsScope&) = delete;
};

} // namespace engine
