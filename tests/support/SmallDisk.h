#pragma once
// A real disk that fills up, for tests: a child process with a mount namespace of its own mounts a small
// tmpfs and runs the body there; a write beyond its size fails with ENOSPC as on a phone with no space left.
//
//   std::string report = SmallDisk::Run(256 * 1024, [](SmallDisk& disk) -> std::string {
//     ... disk.dir() ...; disk.Fill(); ...; return failed ? "what went wrong" : "";
//   });
//   if (report == SmallDisk::kUnavailable) GTEST_SKIP() << "no mount namespace here";
//   EXPECT_EQ(report, "");
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

class SmallDisk {
public:
  static constexpr const char* kUnavailable = "(no mount namespace)";

  const std::string& dir() const { return dir_; }
  // Writes a filler file until the disk is full.
  void Fill() {
    std::FILE* f = std::fopen((dir_ + "/.filler").c_str(), "ab");
    if (!f) return;
    std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  void Unfill() { std::remove((dir_ + "/.filler").c_str()); }
  // Makes empty files until no file can be made: a disk out of inodes (Run with `inodes`).
  void FillInodes() {
    for (int i = 0;; ++i) {
      std::FILE* f = std::fopen((dir_ + "/.inode" + std::to_string(i)).c_str(), "w");
      if (!f) return;
      std::fclose(f);
    }
  }

  // Runs body in a child on a fresh tmpfs of `bytes` (and at most `inodes` files, if given); answers what it
  // answered (empty: passed).
  static std::string Run(size_t bytes, const std::function<std::string(SmallDisk&)>& body, size_t inodes = 0) {
    char tmpl[] = "/tmp/small-disk-XXXXXX";
    if (!mkdtemp(tmpl)) return "mkdtemp failed";
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
      close(pipeFd[0]);
      std::string report;
      const bool isolated = unshare(CLONE_NEWNS) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
      if (!isolated || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", tmpl, "tmpfs", 0,
                ("size=" + std::to_string(bytes) + (inodes ? ",nr_inodes=" + std::to_string(inodes) : "")).c_str()) !=
              0) {
        report = kUnavailable;
      } else {
        SmallDisk disk;
        disk.dir_ = tmpl;
        report = body(disk);
      }
      (void)!write(pipeFd[1], report.data(), report.size());
      _exit(0);
    }
    close(pipeFd[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    rmdir(tmpl);
    if (!WIFEXITED(status)) return "the child died: " + report;
    return report;
  }

private:
  std::string dir_;
};
