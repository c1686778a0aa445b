#pragma once
// Runs a program as a child process, as a user's shell would, and collects what it wrote and how it ended.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

struct RunResult {
  int status = -1;      // exit status; -1 when the child did not exit normally
  int signal = 0;       // the signal that ended it, if one did
  std::string out, err; // all it wrote to stdout and stderr
  long peakRssKb = 0;   // peak resident memory of the child
};

struct RunOptions {
  std::string cwd;                                       // empty: this process's
  std::map<std::string, std::optional<std::string>> env; // set (value) or unset (nullopt) for the child
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// The child environment of a machine without any display: no X11, no Wayland, no chosen SDL driver.
RunOptions NoDisplay();

} // namespace apptest
