/*
 * Opens one SQLite connection, creates its table and compiles four statements once, so a timed
 * write costs only bind, step and reset. Set and SetText bind their values and pass the statement
 * to Step, as Begin and Commit do without values. Writes between Begin and Commit share one
 * transaction; a write outside them commits by itself. A failed open, setup, prepare or step ends
 * the process through Check.
 */
#pragma once
// The plain SQLite the player store is measured against: one connection with the store's pragmas and table,
// prepared upserts and nothing else.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchtime {

inline void Check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

struct RawStore {
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* upsertText = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;

  // autoCheckpoint: SQLite's own checkpoint every 1000 pages, which the store turns off.
  RawStore(const std::string& file, bool autoCheckpoint) {
    Check(sqlite3_open(file.c_str(), &db), db, "open");
    // The page size comes first because SQLite cannot change it once the database is in WAL mode.
    std::string pragmas = "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
    pragmas += autoCheckpoint ? "PRAGMA wal_autocheckpoint=1000;" : "PRAGMA wal_autocheckpoint=0;";
    // There is no IF NOT EXISTS, so the file must not hold this table yet. The CHECK wants exactly
    // one of the two values set, which is why each upsert below nulls the other column when a key
    // changes its kind.
    pragmas += "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT, "
               "CHECK ((int_value IS NULL) <> (text_value IS NULL))) WITHOUT ROWID";
    Check(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr), db, "setup");
    Prepare("INSERT INTO prefs(key, int_value, text_value) VALUES(?1, ?2, NULL) "
            "ON CONFLICT(key) DO UPDATE SET int_value=excluded.int_value, text_value=NULL",
            &upsert);
    Prepare("INSERT INTO prefs(key, int_value, text_value) VALUES(?1, NULL, ?2) "
            "ON CONFLICT(key) DO UPDATE SET int_value=NULL, text_value=excluded.text_value",
            &upsertText);
    Prepare("BEGIN IMMEDIATE", &begin);
    Prepare("COMMIT", &commit);
  }
  RawStore(const RawStore&) = delete;
  RawStore& operator=(const RawStore&) = delete;
  ~RawStore() {
    // Statements go before the connection, since sqlite3_close refuses to close while one is still
    // open.
    for (sqlite3_stmt* s : {upsert, upsertText, begin, commit})
      sqlite3_finalize(s);
    sqlite3_close(db);
  }

  void Set(const std::string& key, int v) {
    // SQLITE_STATIC makes no copy: the key only has to live until Step returns, and it is bound
    // anew before the next step.
    sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert, 2, v);
    Step(upsert, "upsert");
  }
  void SetText(const std::string& key, const std::string& v) {
    sqlite3_bind_text(upsertText, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsertText, 2, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    Step(upsertText, "upsert");
  }
  void Begin() { Step(begin, "begin"); }
  void Commit() { Step(commit, "commit"); }

private:
  void Prepare(const char* sql, sqlite3_stmt** out) {
    Check(sqlite3_prepare_v2(db, sql, -1, out, nullptr), db, "prepare");
  }
  void Step(sqlite3_stmt* s, const char* what) {
    Check(sqlite3_step(s), db, what);
    sqlite3_reset(s);
  }
};

} // namespace benchtime
