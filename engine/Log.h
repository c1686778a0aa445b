#pragma once
// The engine's log: spdlog to the console and to a file in the data directory.
#include <fmt/core.h>

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error, Off };

class Debug {
public:
  // Sends the log to the console and, when dataDir is not empty, to "<dataDir>/blessing.log".
  static void Init(const std::string& dataDir, LogLevel level = LogLevel::Info);
  static void SetLevel(LogLevel level);
  static LogLevel ParseLevel(std::string_view name, LogLevel fallback = LogLevel::Info);

  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);

  template <class... A>
  static void Log(fmt::format_string<A...> f, A&&... a) { Log(std::string_view(fmt::format(f, std::forward<A>(a)...))); }
  template <class... A>
  static void LogWarning(fmt::format_string<A...> f, A&&... a) {
    LogWarning(std::string_view(fmt::format(f, std::forward<A>(a)...)));
  }
  template <class... A>
  static void LogError(fmt::format_string<A...> f, A&&... a) {
    LogError(std::string_view(fmt::format(f, std::forward<A>(a)...)));
  }
};

// Records every line logged while it lives (for tests: "exactly one error line").
class LogCapture;
void AppendCapturedLine(LogLevel level, std::string_view text);

class LogCapture {
public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Line>& Lines() const { return lines_; }
  std::vector<std::string> Errors() const;
  bool Contains(std::string_view part) const;
  void Clear() { lines_.clear(); }

private:
  friend void AppendCapturedLine(LogLevel, std::string_view);
  std::vector<Line> lines_;
  LogCapture* previous_ = nullptr;
};

// The game's debug channel: diagnostic lines that never reach the log or the player.
class DebugManager {
public:
  static void Log(std::string_view) {}
  static void Log(std::string_view, const void*) {}
};

} // namespace engine
