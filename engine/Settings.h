#pragma once
// Settings of the build and of the machine: ids of outside accounts, the keys of the encrypted save, the
// cloud address, the font. Read from "<assets>/settings.json", then "<data dir>/settings.json", then the
// environment (BLESSING_<NAME> in upper case, e.g. BLESSING_KEY1), later sources winning. Never logged: a
// broken file is reported by its name and the parser's position only. The environment is read at each Get;
// the files at Load, or at the first Get. Safe to call from any thread.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Settings {
public:
  // Reads the two files again (call after the assets folder and data directory are known).
  static void Load();
  static std::optional<std::string> Get(std::string_view name);
  static std::string Get(std::string_view name, std::string_view fallback);
  static int GetInt(std::string_view name, int fallback);
  // Overrides for this process (tests, command line); they win over every source.
  static void Set(std::string_view name, std::string value);
  // Forgets the overrides and the files read; the next Get reads the files again.
  static void Clear();
};

} // namespace engine
