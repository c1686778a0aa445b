#include "engine/PlayerPrefs.h"

#include "engine/Application.h"
#include "engine/Log.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/ranges.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

// The automatic checkpoint is off (it would run inside a commit of the game thread and stall it for
// milliseconds); the background connection checkpoints instead, after this many commits or when the game
// reports a quiet moment.
constexpr int kCommitsPerCheckpoint = 256;

constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS prefs("
                                "key TEXT PRIMARY KEY NOT NULL, "
                                "int_value INTEGER, "
                                "text_value TEXT, "
                                "CHECK ((int_value IS NULL) <> (text_value IS NULL))) WITHOUT ROWID";

std::string SqliteMessage(sqlite3* db, int rc) {
  return db ? fmt::format("{} (code {})", sqlite3_errmsg(db), rc) : std::string(sqlite3_errstr(rc));
}

bool Exec(sqlite3* db, const char* sql, std::string* why) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return true;
  if (why) *why = fmt::format("{} (code {})", msg ? msg : sqlite3_errstr(rc), rc);
  sqlite3_free(msg);
  return false;
}

// Runs PASSIVE checkpoints on a connection of its own, so that copying the WAL back into the database never
// happens inside a commit of the game thread. Passive checkpoints do not block writers.
class Checkpointer {
public:
  bool Start(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      return false;
    }
    Exec(db_, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0", nullptr);
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  // Held by whoever checkpoints: a second checkpointer would get SQLITE_BUSY at once, busy timeout or not.
  static std::mutex& Gate() {
    static std::mutex gate;
    return gate;
  }
  void Request() {
    {
      std::lock_guard<std::mutex> lock(m_);
      requested_ = true;
    }
    cv_.notify_one();
  }
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
    sqlite3_close(db_);
    db_ = nullptr;
  }

private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return stop_ || requested_; });
      if (stop_) return;
      requested_ = false;
      lock.unlock();
      {
        std::lock_guard<std::mutex> gate(Gate());
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      }
      lock.lock();
    }
  }

  sqlite3* db_ = nullptr;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool requested_ = false;
  bool stop_ = false;
};

struct Value {
  bool isInt = false;
  sqlite3_int64 number = 0;
  std::string text;
};

struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
};

struct Store {
  std::string path;
  std::string lockPath;
  int lockFd = -1;
  sqlite3* db = nullptr;
  sqlite3_stmt* setInt = nullptr;
  sqlite3_stmt* setText = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* delAll = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  bool inTransaction = false;
  int commitsSinceCheckpoint = 0;
  bool hadWal = true, hadShm = true; // before this open: a refused open removes what it made
  Checkpointer checkpointer;
  // Every row, read at open and kept in step with each successful write: this process is the only writer
  // (the lock file), and a get that goes to SQLite pays for the WAL's shared-memory locks on every call.
  std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> rows;
};

Store* g_store = nullptr;
int g_scopeDepth = 0;
bool g_scopeFailed = false;       // a write of the open scope failed: the scope was rolled back
std::string g_scopeFailure;       // what failed first, told when the outermost scope ends
bool g_scopeFailureFull = false;
uint64_t g_commits = 0;
uint64_t g_failures = 0;
PlayerPrefs::FailureHandler g_onFailure;
std::function<void()> g_writeHook;

bool IsDiskFull(sqlite3* db, int rc) {
  if ((rc & 0xff) == SQLITE_FULL) return true;
  const int err = db ? sqlite3_system_errno(db) : 0;
  // Reading a store may need space too: its shared-memory file is made and grown at the first read.
  return ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN) && (err == ENOSPC || err == EDQUOT);
}

// The handler may write again (a screen that redraws); a failure of those writes is only logged.
void Tell(const std::string& message, bool diskFull) {
  ++g_failures;
  static bool telling = false;
  if (!g_onFailure || telling) return;
  telling = true;
  g_onFailure(message, diskFull);
  telling = false;
}

// A failed write: outside a scope the handler hears of it at once; inside one, when the outermost ends.
void Report(const std::string& message, bool diskFull) {
  if (g_scopeDepth > 0) {
    if (g_scopeFailure.empty()) {
      g_scopeFailure = message;
      g_scopeFailureFull = diskFull;
    }
    return;
  }
  Tell(message, diskFull);
}

// Resets a reused statement however the step ended.
class Use {
public:
  explicit Use(sqlite3_stmt* s) : s_(s) {}
  ~Use() { sqlite3_reset(s_); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

private:
  sqlite3_stmt* s_;
};

void BindKey(sqlite3_stmt* s, std::string_view key) {
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}

Store* Require(const char* operation, std::string_view key) {
  if (!g_store) Debug::LogError("player store is not open: {} of key \"{}\" ignored", operation, key);
  return g_store;
}

void Finalize(Store& s) {
  for (sqlite3_stmt** st : {&s.setInt, &s.setText, &s.del, &s.delAll, &s.begin,
                            &s.commit, &s.rollback}) {
    sqlite3_finalize(*st);
    *st = nullptr;
  }
}

void ReleaseLock(Store& s) {
  if (s.lockFd >= 0) {
    flock(s.lockFd, LOCK_UN);
    close(s.lockFd);
    s.lockFd = -1;
  }
}

void Committed(Store& s) {
  ++g_commits;
  if (++s.commitsSinceCheckpoint >= kCommitsPerCheckpoint) {
    s.commitsSinceCheckpoint = 0;
    s.checkpointer.Request();
  }
}

bool BeginTransaction(Store& s);
bool LoadRows(Store& s, std::string* why);

// A write of the open scope failed: whatever SQLite kept of the transaction is rolled back, the rows in
// memory are read again, and the scope's later writes are skipped.
void FailScope(Store& s) {
  g_scopeFailed = true;
  if (!sqlite3_get_autocommit(s.db)) {
    Use use(s.rollback);
    sqlite3_step(s.rollback);
  }
  s.inTransaction = false;
  std::string why;
  if (!LoadRows(s, &why)) Debug::LogError("player store {}: cannot be read again: {}", s.path, why);
}

// One write: committed at once outside a scope, part of the scope's transaction inside one (begun by its
// first write, so that a scope that writes nothing costs nothing). Answers whether it reached the database,
// so that the rows in memory follow only what was written.
bool Write(Store& s, sqlite3_stmt* stmt, const char* operation, std::string_view key) {
  if (g_scopeDepth > 0 && g_scopeFailed) {
    sqlite3_reset(stmt);
    Debug::LogWarning("player store {}: {} of key \"{}\" skipped: an earlier write of this operation failed", s.path,
                      operation, key);
    return false;
  }
  if (g_scopeDepth > 0 && !s.inTransaction && !BeginTransaction(s)) {
    sqlite3_reset(stmt);
    FailScope(s);
    return false;
  }
  if (g_writeHook) g_writeHook();
  Use use(stmt);
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    const bool full = IsDiskFull(s.db, rc);
    std::string message = fmt::format("player store {}: {} of key \"{}\" failed: {}", s.path, operation, key,
                                      SqliteMessage(s.db, rc));
    Debug::LogError("{}", message);
    if (g_scopeDepth > 0) FailScope(s);
    Report(message, full);
    return false;
  }
  if (!s.inTransaction) Committed(s);
  return true;
}

bool LoadRows(Store& s, std::string* why) {
  s.rows.clear();
  sqlite3_stmt* all = nullptr;
  int rc = sqlite3_prepare_v2(s.db, "SELECT key, int_value, text_value FROM prefs", -1, &all, nullptr);
  if (rc == SQLITE_OK) rc = SQLITE_ROW;
  while (rc == SQLITE_ROW && (rc = sqlite3_step(all)) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_blob(all, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(all, 0)));
    Value v;
    if (sqlite3_column_type(all, 1) != SQLITE_NULL) {
      v.isInt = true;
      v.number = sqlite3_column_int64(all, 1);
    } else {
      auto* p = reinterpret_cast<const char*>(sqlite3_column_text(all, 2));
      v.text.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(all, 2)));
    }
    s.rows.insert_or_assign(std::move(key), std::move(v));
  }
  sqlite3_finalize(all);
  if (rc == SQLITE_DONE) return true;
  if (why) *why = SqliteMessage(s.db, rc);
  return false;
}

// Answers false with `why` when the file exists and is plainly not an SQLite database. An empty file is a
// database that was created and never written, which SQLite accepts.
bool LooksLikeDatabase(const std::string& path, std::string* why) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  if (!fs::is_regular_file(path, ec)) {
    *why = "it is not a regular file";
    return false;
  }
  auto size = fs::file_size(path, ec);
  if (ec || size == 0) return true;
  static constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  char head[16] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(head, sizeof head);
  if (!in || std::memcmp(head, kMagic, sizeof kMagic) != 0) {
    *why = fmt::format("its {} bytes do not start with the SQLite header", size);
    return false;
  }
  return true;
}

bool Fail(Store& s, std::string message, std::string* error) {
  Debug::LogError("{}", message);
  if (error) *error = std::move(message);
  Finalize(s);
  if (s.db) {
    sqlite3_close(s.db);
    std::error_code ec;
    if (!s.hadWal) fs::remove(s.path + "-wal", ec);
    if (!s.hadShm) fs::remove(s.path + "-shm", ec);
  }
  s.db = nullptr;
  ReleaseLock(s);
  return false;
}

bool Prepare(Store& s, sqlite3_stmt** out, const char* sql, std::string* why) {
  int rc = sqlite3_prepare_v3(s.db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
  if (rc == SQLITE_OK) return true;
  *why = SqliteMessage(s.db, rc);
  return false;
}

bool IsFullErrno(int err) { return err == ENOSPC || err == EDQUOT; }

// A full disk is no fault of the store: the player is told what to free, not to move a good store away.
std::string FullDiskMessage(const std::string& path) {
  std::error_code ec;
  const auto space = fs::space(fs::path(path).parent_path(), ec);
  const std::string free = ec ? std::string() : fmt::format(" ({} KiB free)", space.available / 1024);
  return fmt::format("The disk that holds the player store {} is full{}, so the game cannot save. Free some space "
                     "on that disk (delete files you no longer need, empty the trash) and start the game again; the "
                     "store was left as it was.",
                     path, free);
}

// The layout is this store's when the file holds no table yet (a new store) or exactly the table "prefs"
// with this store's columns. Reads only; `rc` keeps SQLite's answer when the reading itself failed.
bool CheckLayout(Store& s, std::string* why, int* rc, bool* hasTable) {
  auto collect = [&](const char* sql, std::vector<std::string>& out, int column) {
    sqlite3_stmt* st = nullptr;
    *rc = sqlite3_prepare_v2(s.db, sql, -1, &st, nullptr);
    if (*rc == SQLITE_OK)
      while ((*rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        out.emplace_back(t ? t : "");
      }
    if (*rc == SQLITE_DONE) *rc = SQLITE_OK;
    if (*rc != SQLITE_OK) *why = SqliteMessage(s.db, *rc);
    sqlite3_finalize(st);
    return *rc == SQLITE_OK;
  };
  std::vector<std::string> tables, columns;
  if (!collect("SELECT name FROM sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY name", tables,
               0))
    return false;
  *hasTable = !tables.empty();
  if (tables.empty()) return true;
  if (tables != std::vector<std::string>{"prefs"}) {
    *why = fmt::format("it holds the tables {} of another program", fmt::join(tables, ", "));
    return false;
  }
  if (!collect("PRAGMA table_info(prefs)", columns, 1)) return false;
  if (columns != std::vector<std::string>{"key", "int_value", "text_value"}) {
    *why = fmt::format("its table \"prefs\" has the columns {} of another layout", fmt::join(columns, ", "));
    return false;
  }
  return true;
}

// SQLite's quick check: every page of every table and index is read and its structure checked, which for a
// store of this size costs little (bench_prefs measures it). Answers the problems it found, or empty; `rc`
// keeps SQLite's answer when the check itself could not read the file.
std::string QuickCheck(Store& s, int* rc) {
  sqlite3_stmt* st = nullptr;
  *rc = sqlite3_prepare_v2(s.db, "PRAGMA quick_check(3)", -1, &st, nullptr);
  std::vector<std::string> lines;
  if (*rc == SQLITE_OK)
    while ((*rc = sqlite3_step(st)) == SQLITE_ROW) {
      auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      lines.emplace_back(t ? t : "");
    }
  std::string failed = *rc == SQLITE_DONE ? std::string() : SqliteMessage(s.db, *rc);
  sqlite3_finalize(st);
  if (!failed.empty()) return "SQLite's check of it could not read it: " + failed;
  *rc = SQLITE_OK;
  if (lines == std::vector<std::string>{"ok"}) return {};
  return fmt::format("SQLite's check of it found: {}", fmt::join(lines, "; "));
}

// The quick check reads pages, not values: a key stored as a blob passes it, is never equal to the text a
// get or set asks for, and a set then adds a second row that the next open reads in its place. Every row's
// values must have their column's type. Reads only; answers what is wrong, or empty.
std::string CheckTypes(Store& s, int* rc) {
  sqlite3_stmt* st = nullptr;
  *rc = sqlite3_prepare_v2(s.db,
                           "SELECT quote(CAST(substr(CAST(key AS BLOB), 1, 24) AS TEXT)), typeof(key), "
                           "typeof(int_value), typeof(text_value) FROM prefs WHERE typeof(key) <> 'text' OR "
                           "typeof(int_value) NOT IN ('integer', 'null') OR typeof(text_value) NOT IN ('text', 'null') "
                           "LIMIT 3",
                           -1, &st, nullptr);
  std::vector<std::string> rows;
  if (*rc == SQLITE_OK)
    while ((*rc = sqlite3_step(st)) == SQLITE_ROW) {
      auto column = [&](int i) {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return std::string(t ? t : "");
      };
      const std::string key = column(0), keyType = column(1), intType = column(2), textType = column(3);
      if (keyType != "text")
        rows.push_back(fmt::format("the key {} is stored as {}, not as text", key, keyType));
      else
        rows.push_back(fmt::format("the value of the key {} is stored as {}", key,
                                   intType != "integer" && intType != "null" ? intType : textType));
    }
  std::string failed = *rc == SQLITE_DONE ? std::string() : SqliteMessage(s.db, *rc);
  sqlite3_finalize(st);
  if (!failed.empty()) return "its rows cannot be read: " + failed;
  *rc = SQLITE_OK;
  if (rows.empty()) return {};
  return fmt::format("{}", fmt::join(rows, "; "));
}

bool OpenStore(Store& s, const std::string& dataDir, std::string* error) {
  s.path = dataDir + "/prefs.sqlite";
  s.lockPath = s.path + ".lock";
  std::error_code ec;
  Application::MakePrivateDirectory(dataDir, ec);
  if (ec)
    return Fail(s,
                IsFullErrno(ec.value())
                    ? FullDiskMessage(s.path)
                    : fmt::format("The data directory {} cannot be created ({}). Choose a writable data directory "
                                  "(--data-dir) and start the game again.",
                                  dataDir, ec.message()),
                error);

  // The lock comes first, so that a second copy of the game touches nothing of the store.
  s.lockFd = open(s.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (s.lockFd < 0) {
    const int err = errno;
    return Fail(s,
                IsFullErrno(err)
                    ? FullDiskMessage(s.path)
                    : fmt::format("The player store {} cannot be locked: its lock file {} cannot be opened ({}). "
                                  "Check the permissions of the data directory and start the game again.",
                                  s.path, s.lockPath, std::strerror(err)),
                error);
  }
  if (flock(s.lockFd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err == EWOULDBLOCK)
      return Fail(s,
                  fmt::format("The player store {} is in use by another running copy of the game (it holds the "
                              "lock {}). Close the other copy, or give this one another --data-dir, and start "
                              "the game again.",
                              s.path, s.lockPath),
                  error);
    return Fail(s, fmt::format("The player store {} cannot be locked ({}).", s.path, std::strerror(err)), error);
  }
  fchmod(s.lockFd, 0600); // a lock file of an earlier version may be readable by others

  const std::string untouched = "The file was left untouched: move it away (or restore it from a backup) and "
                                "start the game again to begin with a fresh store.";
  std::string why;
  if (!LooksLikeDatabase(s.path, &why))
    return Fail(s, fmt::format("The player store {} is not an SQLite database: {}. {}", s.path, why, untouched),
                error);

  // A new store is made here with mode 0600: SQLite gives its WAL and shared-memory files the database's mode.
  if (!fs::exists(s.path, ec)) {
    int fd = open(s.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) {
      const int err = errno;
      return Fail(s,
                  IsFullErrno(err) ? FullDiskMessage(s.path)
                                   : fmt::format("The player store {} cannot be created ({}). Check the permissions "
                                                 "of the data directory and start the game again.",
                                                 s.path, std::strerror(err)),
                  error);
    }
    if (fd >= 0) close(fd);
  }

  s.hadWal = fs::exists(s.path + "-wal", ec);
  s.hadShm = fs::exists(s.path + "-shm", ec);
  int rc = sqlite3_open_v2(s.path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK)
    return Fail(s,
                IsDiskFull(s.db, rc) ? FullDiskMessage(s.path)
                                     : fmt::format("The player store {} cannot be opened: {}. {}", s.path,
                                                   SqliteMessage(s.db, rc), untouched),
                error);
  sqlite3_extended_result_codes(s.db, 1);
  sqlite3_busy_timeout(s.db, 5000);
  // Until the file has passed its checks, closing must not checkpoint a WAL into it.
  sqlite3_db_config(s.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  // Everything is checked before anything is changed: the journal mode below rewrites the file's header.
  bool hasTable = false;
  if (!CheckLayout(s, &why, &rc, &hasTable)) {
    const bool damaged = (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
    if (IsDiskFull(s.db, rc)) return Fail(s, FullDiskMessage(s.path), error);
    if (rc != SQLITE_OK && !damaged)
      return Fail(s, fmt::format("The player store {} cannot be read: {}. {}", s.path, why, untouched), error);
    if (!damaged)
      return Fail(s, fmt::format("The player store {} is not a store of this game: {}. {}", s.path, why, untouched),
                  error);
  }
  std::string damage = why.empty() ? std::string() : "SQLite's check of it found: " + why;
  if (damage.empty()) damage = QuickCheck(s, &rc);
  if (damage.empty() && hasTable) damage = CheckTypes(s, &rc);
  if (IsDiskFull(s.db, rc)) return Fail(s, FullDiskMessage(s.path), error);
  if (!damage.empty())
    return Fail(s,
                fmt::format("The player store {} is damaged ({}). The file was left untouched: restore it from a "
                            "backup, or move it away to begin with a fresh store, and start the game again.",
                            s.path, damage),
                error);

  // A new store gets small pages: a commit writes every changed page to the WAL, and the store's rows are
  // short, so 1 KiB pages cut the bytes of each write by three quarters (an existing file keeps its pages).
  auto setUp = [&](const char* sql, const char* what) {
    char* msg = nullptr;
    int code = sqlite3_exec(s.db, sql, nullptr, nullptr, &msg);
    if (code == SQLITE_OK) return true;
    why = fmt::format("{} (code {})", msg ? msg : sqlite3_errstr(code), code);
    sqlite3_free(msg);
    Fail(s,
         IsDiskFull(s.db, code) ? FullDiskMessage(s.path)
                                : fmt::format("The player store {} cannot be {}: {}. {}", s.path, what, why, untouched),
         error);
    return false;
  };
  if (!setUp("PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
             "PRAGMA wal_autocheckpoint=0",
             "read") ||
      !setUp(kSchema, "set up"))
    return false;

  const bool prepared =
      LoadRows(s, &why) &&
      Prepare(s, &s.setInt,
              "INSERT INTO prefs(key, int_value, text_value) VALUES(?1, ?2, NULL) "
              "ON CONFLICT(key) DO UPDATE SET int_value=excluded.int_value, text_value=NULL",
              &why) &&
      Prepare(s, &s.setText,
              "INSERT INTO prefs(key, int_value, text_value) VALUES(?1, NULL, ?2) "
              "ON CONFLICT(key) DO UPDATE SET int_value=NULL, text_value=excluded.text_value",
              &why) &&
      Prepare(s, &s.del, "DELETE FROM prefs WHERE key=?1", &why) && Prepare(s, &s.delAll, "DELETE FROM prefs", &why) &&
      Prepare(s, &s.begin, "BEGIN IMMEDIATE", &why) && Prepare(s, &s.commit, "COMMIT", &why) &&
      Prepare(s, &s.rollback, "ROLLBACK", &why);
  if (!prepared)
    return Fail(s,
                IsDiskFull(s.db, sqlite3_extended_errcode(s.db))
                    ? FullDiskMessage(s.path)
                    : fmt::format("The player store {} cannot be read: {}. {}", s.path, why, untouched),
                error);
  sqlite3_db_config(s.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  // Files of an earlier version may be readable by others.
  for (const char* suffix : {"", "-wal", "-shm"}) chmod((s.path + suffix).c_str(), 0600);

  if (!s.checkpointer.Start(s.path))
    Debug::LogWarning("player store {}: no background checkpoint connection; checkpoints wait for Flush", s.path);
  return true;
}

bool BeginTransaction(Store& s) {
  Use use(s.begin);
  int rc = sqlite3_step(s.begin);
  if (rc != SQLITE_DONE) {
    std::string message = fmt::format("player store {}: cannot begin a transaction: {}", s.path, SqliteMessage(s.db, rc));
    Debug::LogError("{}", message);
    Report(message, IsDiskFull(s.db, rc));
    return false;
  }
  s.inTransaction = true;
  return true;
}

void CommitTransaction(Store& s) {
  if (!s.inTransaction) return;
  if (g_writeHook) g_writeHook();
  int rc;
  {
    Use use(s.commit);
    rc = sqlite3_step(s.commit);
  }
  if (rc == SQLITE_DONE) {
    s.inTransaction = false;
    Committed(s);
    return;
  }
  std::string message = fmt::format("player store {}: the grouped writes could not be committed: {}", s.path,
                                    SqliteMessage(s.db, rc));
  Debug::LogError("{}", message);
  FailScope(s);
  Report(message, IsDiskFull(s.db, rc));
}

void SyncDirectory(const std::string& path) {
  int fd = open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

} // namespace

std::string PlayerPrefs::DiskFullMessage(const std::string& dataDir) {
  return FullDiskMessage(dataDir + "/prefs.sqlite");
}

bool PlayerPrefs::Open(const std::string& dataDir, std::string* error) {
  if (g_store) {
    if (g_store->path == dataDir + "/prefs.sqlite") return true;
    Close();
  }
  auto s = std::make_unique<Store>();
  if (!OpenStore(*s, dataDir, error)) return false;
  // A scope that began before the store opened groups the writes from now on (its first write begins it).
  g_store = s.release();
  return true;
}

bool PlayerPrefs::isOpen() { return g_store != nullptr; }

void PlayerPrefs::Close() {
  if (!g_store) return;
  Store& s = *g_store;
  if (s.inTransaction) {
    Debug::LogWarning("player store {}: closed inside a scope; the grouped writes are committed now", s.path);
    CommitTransaction(s);
  }
  s.checkpointer.Stop();
  Flush();
  Finalize(s);
  int rc = sqlite3_close(s.db);
  if (rc != SQLITE_OK) Debug::LogError("player store {}: close failed: {}", s.path, sqlite3_errstr(rc));
  s.db = nullptr;
  ReleaseLock(s);
  delete g_store;
  g_store = nullptr;
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
  Store* s = Require("GetInt", key);
  if (!s) return defaultValue;
  auto it = s->rows.find(key);
  if (it == s->rows.end() || !it->second.isInt) return defaultValue;
  sqlite3_int64 v = it->second.number;
  if (v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
  Debug::LogError("player store {}: key \"{}\" holds an integer out of range", s->path, key);
  return defaultValue;
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
  Store* s = Require("SetInt", key);
  if (!s) return;
  if (auto it = s->rows.find(key); it != s->rows.end() && it->second.isInt && it->second.number == value) return;
  BindKey(s->setInt, key);
  sqlite3_bind_int64(s->setInt, 2, value);
  if (!Write(*s, s->setInt, "SetInt", key)) return;
  auto it = s->rows.find(key);
  if (it == s->rows.end()) it = s->rows.emplace(std::string(key), Value{}).first;
  it->second.isInt = true;
  it->second.number = value;
  it->second.text.clear();
}

std::optional<std::string> PlayerPrefs::GetString(std::string_view key) {
  Store* s = Require("GetString", key);
  if (!s) return std::nullopt;
  auto it = s->rows.find(key);
  if (it == s->rows.end() || it->second.isInt) return std::nullopt;
  return it->second.text;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
  auto v = GetString(key);
  return v ? std::move(*v) : std::string(defaultValue);
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  Store* s = Require("SetString", key);
  if (!s) return;
  if (auto it = s->rows.find(key); it != s->rows.end() && !it->second.isInt && it->second.text == value) return;
  BindKey(s->setText, key);
  // A null pointer would bind NULL, which the table refuses; an empty text is a value.
  sqlite3_bind_text(s->setText, 2, value.empty() ? "" : value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  if (!Write(*s, s->setText, "SetString", key)) return;
  auto it = s->rows.find(key);
  if (it == s->rows.end()) it = s->rows.emplace(std::string(key), Value{}).first;
  it->second.isInt = false;
  it->second.number = 0;
  it->second.text.assign(value);
}

bool PlayerPrefs::HasKey(std::string_view key) {
  Store* s = Require("HasKey", key);
  return s && s->rows.find(key) != s->rows.end();
}

void PlayerPrefs::DeleteKey(std::string_view key) {
  Store* s = Require("DeleteKey", key);
  if (!s) return;
  BindKey(s->del, key);
  if (!Write(*s, s->del, "DeleteKey", key)) return;
  if (auto it = s->rows.find(key); it != s->rows.end()) s->rows.erase(it);
}

void PlayerPrefs::DeleteAll() {
  Store* s = Require("DeleteAll", "*");
  if (!s) return;
  if (Write(*s, s->delAll, "DeleteAll", "*")) s->rows.clear();
}

void PlayerPrefs::Flush() {
  if (!g_store) return;
  Store& s = *g_store;
  if (s.inTransaction) {
    // Only committed writes can be made durable; the scope's writes follow when it ends.
    Debug::LogWarning("player store {}: Flush inside a scope is put off", s.path);
    return;
  }
  // TRUNCATE copies every committed frame into the database, syncs it and empties the WAL.
  int rc;
  {
    std::lock_guard<std::mutex> gate(Checkpointer::Gate());
    rc = sqlite3_wal_checkpoint_v2(s.db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    Debug::LogError("player store {}: checkpoint failed: {}", s.path, SqliteMessage(s.db, rc));
    return;
  }
  s.commitsSinceCheckpoint = 0;
  SyncDirectory(s.path);
}

void PlayerPrefs::Idle() {
  if (!g_store || g_store->commitsSinceCheckpoint == 0) return;
  g_store->commitsSinceCheckpoint = 0;
  g_store->checkpointer.Request();
}

void PlayerPrefs::SetFailureHandler(FailureHandler handler) { g_onFailure = std::move(handler); }

uint64_t PlayerPrefs::commits() { return g_commits; }

uint64_t PlayerPrefs::failures() { return g_failures; }

void PlayerPrefs::SetWriteHook(std::function<void()> hook) { g_writeHook = std::move(hook); }

PlayerPrefsScope::PlayerPrefsScope() { ++g_scopeDepth; }

PlayerPrefsScope::~PlayerPrefsScope() {
  if (g_scopeDepth == 1 && g_store) CommitTransaction(*g_store); // still inside: a failure is kept for below
  if (--g_scopeDepth > 0) return;
  const bool failed = g_scopeFailed || !g_scopeFailure.empty();
  std::string message = std::move(g_scopeFailure);
  const bool full = g_scopeFailureFull;
  g_scopeFailed = false;
  g_scopeFailure.clear();
  g_scopeFailureFull = false;
  if (failed) Tell(message, full);
}

} // namespace engine
