#pragma once
// The console sink of both programs. Under journald (JOURNAL_STREAM names our stderr) each message becomes one
// line "<priority>text": journald takes the priority from the prefix and stamps the time itself, and a message
// with line breaks stays one entry. Elsewhere: spdlog's coloured stderr sink with the given pattern.
// Header-only so that the service uses it without linking the engine.
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace engine {

inline bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  unsigned long long dev = 0, ino = 0;
  if (!stream || std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return false;
  struct stat st {};
  return fstat(STDERR_FILENO, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// The syslog priority of a level (sd-daemon(3)'s prefixes).
inline int SyslogPriority(spdlog::level::level_enum level) {
  switch (level) {
  case spdlog::level::critical: return 2;
  case spdlog::level::err: return 3;
  case spdlog::level::warn: return 4;
  case spdlog::level::info: return 6;
  default: return 7;
  }
}

class JournalSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string line = "<" + std::to_string(SyslogPriority(msg.level)) + ">";
    std::string_view text(msg.payload.data(), msg.payload.size());
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    line.reserve(line.size() + text.size() + 1);
    for (char c : text) line += c == '\n' ? ' ' : c;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  void flush_() override { std::fflush(stderr); }
};

inline spdlog::sink_ptr ConsoleSink(const std::string& pattern) {
  if (StderrIsJournal()) return std::make_shared<JournalSink>();
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  sink->set_pattern(pattern);
  return sink;
}

} // namespace engine
