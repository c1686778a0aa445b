/*
 * Guards a database file through an open descriptor on a lock file beside it. Take creates the
 * folders, locks, records the pid and only then touches the database file; the returned object
 * keeps the lock until its destructor closes the descriptor. Holder asks from outside, without
 * taking the lock.
 */
#include "cloud/DatabaseLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace cloud {
namespace {

namespace fs = std::filesystem;

bool Full(int err) { return err == ENOSPC || err == EDQUOT; }

std::runtime_error Failure(const std::string& file, const std::string& what, int err) {
  if (Full(err))
    return std::runtime_error("the disk that holds the database " + file +
                              " is full: free some space on it (delete files you no longer need) and start again");
  return std::runtime_error(what + ": " + std::strerror(err));
}

// Answers -1 for an empty or unreadable file. Reading one byte less than the buffer keeps the text
// zero-terminated; "1234\n" gives 1234.
long ReadPid(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return -1;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return pid > 0 && end != text ? pid : -1;
}

// Start and length stay zero, which covers the file to its end however it grows; l_pid must also
// be zero for open-file-description locks.
struct flock WholeFile(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  return fl;
}

}  // namespace

int MakePrivateFolders(const std::string& dir) {
  fs::path made;
  std::error_code ec;
  // For "/a/b" this visits "/", "/a" and "/a/b". EEXIST is accepted because another process may
  // create the folder between the check and mkdir.
  for (const auto& part : fs::path(dir)) {
    made /= part;
    if (made.empty() || fs::is_directory(made, ec)) continue;
    // mkdir's mode passes through the umask, which only takes bits away: 0700 stays 0700.
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

std::unique_ptr<DatabaseLock> DatabaseLock::Take(const std::string& file) {
  const fs::path path(file);
  if (path.has_parent_path())
    if (int err = MakePrivateFolders(path.parent_path().string()))
      throw Failure(file, "cannot create the folder of " + file, err);
  const std::string lockPath = file + ".lock";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw Failure(file, "cannot open the lock " + lockPath, errno);
  // From here the object owns the descriptor, so every throw below closes it.
  std::unique_ptr<DatabaseLock> lock(new DatabaseLock(fd));
  ::fchmod(fd, 0600);
  // An open-file-description lock: a second service in this same process is refused as well.
  struct flock fl = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    // Saved at once, since later calls may overwrite errno.
    const int err = errno;
    if (err != EAGAIN && err != EACCES) throw Failure(file, "cannot lock " + lockPath, err);
    const long pid = ReadPid(fd);
    throw std::runtime_error("the database " + file + " is in use by another service (pid " +
                             (pid > 0 ? std::to_string(pid) : std::string("unknown")) + ", which holds the lock " +
                             lockPath + "): stop that one, or give this one another --data-dir or --database");
  }
  // Written only once the lock is held; a refused service must not erase the holder's pid.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
    throw Failure(file, "cannot write the lock " + lockPath, errno);

  // This has to come before SQLite opens the file: closing any descriptor of a file drops the
  // POSIX locks the process has on it.
  const int db = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (db < 0) throw Failure(file, "cannot open the database " + file, errno);
  ::fchmod(db, 0600);
  ::close(db);
  // Results are ignored, as these files may not exist.
  for (const char* journal : {"-wal", "-shm", "-journal"}) ::chmod((file + journal).c_str(), 0600);
  return lock;
}

long DatabaseLock::Holder(const std::string& file) {
  const int fd = ::open((file + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct flock fl = WholeFile(F_WRLCK);
  long pid = 0;
  // The query sets F_UNLCK when nothing conflicts. The lock file outlives its service, so a pid
  // left in it counts only while the lock is held.
  if (::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) pid = ReadPid(fd);
  ::close(fd);
  return pid;
}

DatabaseLock::~DatabaseLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace cloud
