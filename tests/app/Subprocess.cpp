/*
 * Runs a program in a forked child and returns its output, the way it ended and its peak memory.
 * The arguments are prepared before the fork; the child then redirects its streams, applies the
 * environment and folder and executes the program, while the parent waits and reads the output
 * files only after the child has ended.
 */
#include "Subprocess.h"
#include "tests/support/Files.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace apptest {

namespace {


} // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  // Output goes to files, not pipes: a chatty child can never block on a full pipe while we wait for it.
  char outName[] = "/tmp/app-test-out-XXXXXX";
  char errName[] = "/tmp/app-test-err-XXXXXX";
  int outFd = mkstemp(outName), errFd = mkstemp(errName);
  RunResult r;
  if (outFd < 0 || errFd < 0) return r;

  std::vector<std::string> argvStore{program};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argvStore, which must not change from here on.
  for (auto& a : argvStore)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    for (const auto& [name, value] : options.env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    execv(program.c_str(), argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run or be written twice.
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    rusage usage{};
    // wait4 also gives the resource usage of this one child.
    if (wait4(pid, &status, 0, &usage) == pid) {
      if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
      r.peakRssKb = usage.ru_maxrss;
    }
  }
  close(outFd);
  close(errFd);
  r.out = testsupport::ReadFile(outName);
  r.err = testsupport::ReadFile(errName);
  unlink(outName);
  unlink(errName);
  return r;
}

RunOptions NoDisplay() {
  RunOptions o;
  o.env["DISPLAY"] = std::nullopt;
  o.env["WAYLAND_DISPLAY"] = std::nullopt;
  o.env["SDL_VIDEODRIVER"] = std::nullopt;
  return o;
}

} // namespace apptest
