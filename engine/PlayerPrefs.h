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
// All functions belong to the game thread. Any call on a store that is not open logs one error line and
// answers the default (or does nothing).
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
