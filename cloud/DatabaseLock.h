#pragma once
// One service per SQLite file, and the file private to its owner: a lock on "<file>.lock" (holding the
// owner's pid) taken before SQLite opens the database, the folders made 0700 and the database with its
// journals 0600 whatever the umask.
#include <memory>
#include <string>

namespace cloud {

class DatabaseLock {
 public:
  // Makes the folders of `file` that are missing (0700), takes the lock and writes this process's pid in it,
  // makes the database file 0600 (SQLite gives its -wal and -shm the database's mode) and tightens an older
  // -wal or -shm. Throws std::runtime_error naming the holder's pid when another service holds the lock.
  static std::unique_ptr<DatabaseLock> Take(const std::string& file);
  // The pid of the live process holding the lock of `file`; 0 when none does, -1 when one does but its pid
  // cannot be read.
  static long Holder(const std::string& file);

  ~DatabaseLock();
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

 private:
  explicit DatabaseLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Makes the folders of `dir` that are missing, each 0700; an existing folder is left as it is (it may be
// shared). Answers 0 or the errno of the failure.
int MakePrivateFolders(const std::string& dir);

}  // namespace cloud
