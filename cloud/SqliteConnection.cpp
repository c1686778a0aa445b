/*
 * Runs SQL on one SQLite database file behind the SqlConnection interface. Execute takes plain
 * scripts; Query takes a statement id, prepares its text on first use and reuses it afterwards.
 * Both set deadline_ first, which the progress handler checks while SQLite works, and both hand a
 * failing code to Fail, which throws it as an SqlError. The handle is opened without SQLite's own
 * mutex, so only one thread at a time may use a connection.
 */
#include <sqlite3.h>

#include <array>
#include <chrono>

#include "cloud/Sql.h"

namespace cloud {
namespace {

class SqliteConnection final : public SqlConnection {
 public:
  SqliteConnection(const std::string& path, DatabaseTimeouts timeouts) : statement_(timeouts.statement) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still yields a handle, which holds the message and must be closed;
      // it is null only when SQLite could not allocate it.
      std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw SqlError(SqlError::Kind::Broken, "cannot open SQLite database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, static_cast<int>(statement_.count()));
    // A statement running past its time is interrupted (SQLITE_INTERRUPT).
    sqlite3_progress_handler(
        db_, 1000, [](void* self) { return Clock::now() > static_cast<SqliteConnection*>(self)->deadline_ ? 1 : 0; },
        this);
    // WAL with synchronous NORMAL: a commit survives a crash of the process; readers never block the writer.
    Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;");
  }
  ~SqliteConnection() override {
    // Statements go before the handle, since sqlite3_close refuses while one is left. Slots never
    // used are null, which finalize ignores.
    for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  void Execute(const std::string& script) override {
    deadline_ = Clock::now() + statement_;
    char* err = nullptr;
    int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errstr(rc);
      sqlite3_free(err);
      Fail(rc, msg);
    }
  }

  SqlRows Query(Stmt id, std::span<const SqlParam> params) override {
    deadline_ = Clock::now() + statement_;
    sqlite3_stmt* s = Prepared(id);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    for (std::size_t i = 0; i < params.size(); ++i) {
      std::string name = "$" + std::to_string(i + 1);
      int index = sqlite3_bind_parameter_index(s, name.c_str());
      if (index == 0) continue;  // a parameter the statement does not use
      if (auto* n = std::get_if<std::int64_t>(&params[i])) {
        sqlite3_bind_int64(s, index, *n);
      } else {
        const std::string& t = std::get<std::string>(params[i]);
        // SQLITE_STATIC makes no copy, so the caller's strings must live until the last step;
        // pointers left bound are cleared before the next run.
        sqlite3_bind_text(s, index, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
      }
    }
    SqlRows rows;
    for (;;) {
      int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        std::string msg = sqlite3_errmsg(db_);
        sqlite3_reset(s);
        Fail(rc, msg);
      }
      int n = sqlite3_column_count(s);
      SqlRow row(static_cast<std::size_t>(n));
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(s, c) == SQLITE_NULL) continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        // The length is asked after the text, because fetching the text may convert the value and
        // change its size.
        row[static_cast<std::size_t>(c)] = std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(s);
    return rows;
  }

  // IMMEDIATE takes the write lock at once, so a busy database shows here and not halfway through
  // the transaction.
  void Begin(bool write) override { Execute(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  void Commit() override { Execute("COMMIT"); }
  void Rollback() noexcept override {
    // Autocommit is off only inside a transaction; after some errors SQLite has already rolled
    // back by itself.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool Healthy() const override { return db_ != nullptr; }

 private:
  sqlite3_stmt* Prepared(Stmt id) {
    auto& s = stmts_[static_cast<std::size_t>(id)];
    if (!s) {
      int rc = sqlite3_prepare_v3(db_, StatementText(id), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
      if (rc != SQLITE_OK) Fail(rc, sqlite3_errmsg(db_));
    }
    return s;
  }
  [[noreturn]] static void Fail(int rc, const std::string& msg) {
    // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is
    // 5, SQLITE_BUSY.
    int primary = rc & 0xff;
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
      throw SqlError(SqlError::Kind::UniqueViolation, msg);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw SqlError(SqlError::Kind::Retry, msg);
    if (primary == SQLITE_INTERRUPT) throw SqlError(SqlError::Kind::Timeout, "SQLite: statement timed out");
    throw SqlError(SqlError::Kind::Other, "SQLite: " + msg);
  }

  using Clock = std::chrono::steady_clock;
  std::chrono::milliseconds statement_;
  Clock::time_point deadline_ = Clock::time_point::max();
  sqlite3* db_ = nullptr;
  std::array<sqlite3_stmt*, static_cast<std::size_t>(Stmt::Count)> stmts_{};
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path, DatabaseTimeouts timeouts) {
  return std::make_unique<SqliteConnection>(path, timeouts);
}

}  // namespace cloud
