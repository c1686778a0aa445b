#pragma once
// The per-device key-value store: typed integer and text values on an SQLite file in the data directory,
// written through on every set. A scope groups the writes of one game operation into one transaction.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
public:
  // Opens (creating when absent) "<dataDir>/prefs.sqlite". On failure answers false and fills `error` with
  // which file, what is wrong and what to do; the file is left as it was.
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
  // The game thread has a quiet moment: do deferred housekeeping (checkpoints) now.
  static void Idle();
};

// Writes made while a scope lives commit together when the outermost scope ends.
class PlayerPrefsScope {
public:
  PlayerPrefsScope();
  ~PlayerPrefsScope();
  PlayerPrefsScope(const PlayerPrefsScope&) = delete;
  PlayerPrefsScope& operator=(const PlayerPrefsScope&) = delete;
};

} // namespace engine
