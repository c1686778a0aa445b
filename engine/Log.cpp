/*
 * Routes engine messages to spdlog and, while a LogCapture lives, into its list of lines. The
 * Debug calls go through Write, which records the line first and then hands it to the shared
 * logger. That logger starts with the console alone; Init replaces it with one that also writes to
 * a file when a data directory is given. The threshold is kept apart from the logger, so a logger
 * built later starts with it.
 */
#include "engine/Log.h"

#include "engine/Application.h"
#include "engine/JournalSink.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

constexpr const char* kPattern = "[%H:%M:%S.%e] [%^%l%$] %v";
LogCapture* g_capture = nullptr;
LogLevel g_level = LogLevel::Info;

spdlog::level::level_enum ToSpd(LogLevel l) {
  switch (l) {
  case LogLevel::Debug: return spdlog::level::debug;
  case LogLevel::Info: return spdlog::level::info;
  case LogLevel::Warning: return spdlog::level::warn;
  case LogLevel::Error: return spdlog::level::err;
  case LogLevel::Off: return spdlog::level::off;
  }
  return spdlog::level::info;
}

// Built on first use, so lines logged before Init still reach the console. The reference lets Init
// swap the logger in place.
std::shared_ptr<spdlog::logger>& Logger() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto l = std::make_shared<spdlog::logger>("blessing", ConsoleSink(kPattern));
    l->set_level(ToSpd(g_level));
    return l;
  }();
  return logger;
}

// Capture comes before the level filter: at LogLevel::Off a LogCapture still records the line. The
// "{}" keeps braces in the message from being read as a format.
void Write(LogLevel level, std::string_view message) {
  AppendCapturedLine(level, message);
  Logger()->log(ToSpd(level), "{}", message);
}

} // namespace

void Debug::Init(const std::string& dataDir, LogLevel level) {
  g_level = level;
  std::vector<spdlog::sink_ptr> sinks{ConsoleSink(kPattern)};
  if (!dataDir.empty()) {
    std::error_code ec;
    Application::MakePrivateDirectory(dataDir, ec);
    const std::string file = dataDir + "/blessing.log";
    // The player's log is the player's own: made 0600 before the sink opens it.
    if (int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600); fd >= 0) {
      // The mode given to open counts only when the file is created; this also narrows an existing
      // log.
      fchmod(fd, 0600);
      close(fd);
    }
    try {
      // false appends, so earlier runs' lines stay. If opening throws, the console sink still
      // serves.
      sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, false));
      sinks.back()->set_pattern(kPattern);
    } catch (const spdlog::spdlog_ex& e) {
      fmt::print(stderr, "cannot open the log file in {}: {}\n", dataDir, e.what());
    }
  }
  auto l = std::make_shared<spdlog::logger>("blessing", sinks.begin(), sinks.end());
  l->set_level(ToSpd(level));
  l->flush_on(spdlog::level::warn);
  Logger() = l;
  // What a library of the process logs through spdlog (the embedded cloud service) joins the game's log, at
  // its level, rather than the standard output that the headless driver prints to.
  spdlog::set_default_logger(l);
}

void Debug::SetLevel(LogLevel level) {
  g_level = level;
  Logger()->set_level(ToSpd(level));
}

// Matching is exact and case-sensitive: "warn" gives Warning, "WARN" the fallback.
LogLevel Debug::ParseLevel(std::string_view n, LogLevel fallback) {
  if (n == "debug") return LogLevel::Debug;
  if (n == "info") return LogLevel::Info;
  if (n == "warning" || n == "warn") return LogLevel::Warning;
  if (n == "error") return LogLevel::Error;
  if (n == "off") return LogLevel::Off;
  return fallback;
}

void Debug::Log(std::string_view m) { Write(LogLevel::Info, m); }
void Debug::LogWarning(std::string_view m) { Write(LogLevel::Warning, m); }
void Debug::LogError(std::string_view m) { Write(LogLevel::Error, m); }

void AppendCapturedLine(LogLevel level, std::string_view text) {
  if (g_capture) g_capture->lines_.push_back({level, std::string(text)});
}

// Captures nest like a stack: only the innermost records, and they must be destroyed in reverse
// order.
LogCapture::LogCapture() : previous_(g_capture) { g_capture = this; }
LogCapture::~LogCapture() { g_capture = previous_; }

std::vector<std::string> LogCapture::Errors() const {
  std::vector<std::string> out;
  for (auto& l : lines_)
    if (l.level == LogLevel::Error) out.push_back(l.text);
  return out;
}

bool LogCapture::Contains(std::string_view part) const {
  for (auto& l : lines_)
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}

} // namespace engine
