#include "cloud/Schema.h"

#include "cloud/Sql.h"

namespace cloud {

// Plain SQL that SQLite and PostgreSQL both accept: ids and times are BIGINT chosen by the service (no
// dialect-specific sequences), upserts use ON CONFLICT ... DO UPDATE with excluded.
const char* const kMigrationTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)";

const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> list = {
      {1,
       "CREATE TABLE accounts ("
       " id BIGINT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, nickname TEXT NOT NULL, avatar TEXT NOT NULL,"
       " invite_code TEXT NOT NULL UNIQUE, area TEXT NOT NULL, created_at BIGINT NOT NULL);"
       "CREATE TABLE records ("
       " account_id BIGINT PRIMARY KEY, version BIGINT NOT NULL, data TEXT NOT NULL, updated_at BIGINT NOT NULL);"
       "CREATE TABLE record_history ("
       " account_id BIGINT NOT NULL, version BIGINT NOT NULL, data TEXT NOT NULL, saved_at BIGINT NOT NULL,"
       " PRIMARY KEY (account_id, version));"
       "CREATE TABLE cloud_values ("
       " account_id BIGINT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (account_id, name));"
       "CREATE TABLE friends ("
       " account_id BIGINT NOT NULL, friend_id BIGINT NOT NULL, PRIMARY KEY (account_id, friend_id));"
       "CREATE TABLE province_scores ("
       " area TEXT PRIMARY KEY, players BIGINT NOT NULL, score BIGINT NOT NULL);"
       "CREATE TABLE rate_limits ("
       " account_id BIGINT PRIMARY KEY, window_start BIGINT NOT NULL, hits BIGINT NOT NULL);"},
      {2,
       "CREATE TABLE sign_ins ("
       " account_id BIGINT PRIMARY KEY, last_day BIGINT NOT NULL, streak BIGINT NOT NULL);"},
      {3,
       "CREATE TABLE event_counts ("
       " name TEXT PRIMARY KEY, window_start BIGINT NOT NULL, hits BIGINT NOT NULL);"
       "CREATE INDEX event_counts_window ON event_counts (window_start);"},
      // A record's text lives once, in its history row: a write stores it once.
      {4,
       "INSERT INTO record_history (account_id, version, data, saved_at)"
       " SELECT account_id, version, data, updated_at FROM records r WHERE NOT EXISTS"
       " (SELECT 1 FROM record_history h WHERE h.account_id = r.account_id AND h.version = r.version);"
       "ALTER TABLE records DROP COLUMN data;"},
  };
  return list;
}

// Runs the steps one at a time and returns one row set per step, in the same order.
// PostgresConnection overrides it with a pipelined form and falls back on it when pipeline mode is
// refused.
std::vector<SqlRows> SqlConnection::WriteAll(const std::vector<Step>& steps) {
  std::vector<SqlRows> out;
  Begin(true);
  try {
    for (const auto& s : steps) out.push_back(Query(s.id, s.params));
    // Inside the try, so that a failed commit is rolled back and reported like a failed step.
    Commit();
  } catch (...) {
    Rollback();
    throw;
  }
  return out;
}

const char* StatementText(Stmt id) {
  switch (id) {
    case Stmt::AccountInsert:
      return "INSERT INTO accounts (id, token_hash, nickname, avatar, invite_code, area, created_at)"
             " VALUES ($1, $2, $3, $4, $5, '', $6)";
    case Stmt::AccountByToken:
      return "SELECT id, nickname, avatar, invite_code FROM accounts WHERE token_hash = $1";
    case Stmt::AccountByInvite:
      return "SELECT id, nickname, avatar, invite_code FROM accounts WHERE invite_code = $1";
    case Stmt::AccountLock:
      // PostgreSQL only: the account's row lock, so that area and score changes of one player line up
      // (SQLite's writes are one at a time anyway and read AccountArea).
      return "SELECT area FROM accounts WHERE id = $1 FOR NO KEY UPDATE";
    case Stmt::AccountArea:
      return "SELECT area FROM accounts WHERE id = $1";
    case Stmt::AccountSetArea:
      return "UPDATE accounts SET area = $2 WHERE id = $1";
    case Stmt::RecordUpsert:
      return "INSERT INTO records (account_id, version, updated_at) VALUES ($1, 1, $2)"
             " ON CONFLICT (account_id) DO UPDATE SET version = records.version + 1,"
             " updated_at = excluded.updated_at RETURNING version";
    case Stmt::RecordGet:
      return "SELECT h.data, r.version FROM records r JOIN record_history h"
             " ON h.account_id = r.account_id AND h.version = r.version WHERE r.account_id = $1";
    case Stmt::RecordVersion:
      return "SELECT version FROM records WHERE account_id = $1";
    // The entry of the version that RecordUpsert answered: the record's text.
    case Stmt::HistoryInsertValues:
      return "INSERT INTO record_history (account_id, version, data, saved_at) VALUES ($1, $2, $3, $4)";
    case Stmt::HistoryPrune:
      return "DELETE FROM record_history WHERE account_id = $1 AND"
             " (SELECT version FROM records WHERE account_id = $1) % 8 = 0 AND"
             " version <= (SELECT version FROM records WHERE account_id = $1) - 20";
    case Stmt::HistoryList:
      return "SELECT version, saved_at, data FROM record_history WHERE account_id = $1 ORDER BY version DESC"
             " LIMIT 20";
    case Stmt::HistoryGet:
      return "SELECT data FROM record_history WHERE account_id = $1 AND version = $2";
    case Stmt::ValueGet:
      return "SELECT value FROM cloud_values WHERE account_id = $1 AND name = $2";
    case Stmt::ValueUpsert:
      return "INSERT INTO cloud_values (account_id, name, value) VALUES ($1, $2, $3)"
             " ON CONFLICT (account_id, name) DO UPDATE SET value = excluded.value";
    case Stmt::ProvinceAdd:
      return "INSERT INTO province_scores (area, players, score) VALUES ($1, $2, $3)"
             " ON CONFLICT (area) DO UPDATE SET players = province_scores.players + excluded.players,"
             " score = province_scores.score + excluded.score";
    case Stmt::RankList:
      return "SELECT area, score FROM province_scores WHERE players > 0 ORDER BY score DESC, area";
    case Stmt::FriendAdd:
      return "INSERT INTO friends (account_id, friend_id) VALUES ($1, $2) ON CONFLICT DO NOTHING";
    case Stmt::FriendsRanking:
      return "SELECT a.id, a.nickname, a.avatar, v.value FROM accounts a"
             " LEFT JOIN cloud_values v ON v.account_id = a.id AND v.name = $2"
             " WHERE a.id = $1 OR a.id IN (SELECT friend_id FROM friends WHERE account_id = $1)";
    // Adds $3 requests to the account's count of the minute $2; a count of an older minute starts again, a
    // late batch of an earlier minute changes nothing.
    case Stmt::RateAdd:
      return "INSERT INTO rate_limits (account_id, window_start, hits) VALUES ($1, $2, $3)"
             " ON CONFLICT (account_id) DO UPDATE SET hits = CASE"
             " WHEN rate_limits.window_start = excluded.window_start THEN rate_limits.hits + excluded.hits"
             " WHEN rate_limits.window_start > excluded.window_start THEN rate_limits.hits ELSE excluded.hits END,"
             " window_start = CASE WHEN rate_limits.window_start > excluded.window_start"
             " THEN rate_limits.window_start ELSE excluded.window_start END"
             " RETURNING CASE WHEN window_start = $2 THEN hits ELSE 0 END";
    case Stmt::EventCount:
      return "INSERT INTO event_counts (name, window_start, hits) VALUES ($1, $2, 1)"
             " ON CONFLICT (name) DO UPDATE SET hits = CASE WHEN event_counts.window_start ="
             " excluded.window_start THEN event_counts.hits + 1 ELSE 1 END, window_start = excluded.window_start"
             " RETURNING hits";
    case Stmt::EventPrune:
      return "DELETE FROM event_counts WHERE window_start < $1";
    case Stmt::FriendCount:
      return "SELECT COUNT(*) FROM friends WHERE account_id = $1";
    case Stmt::FriendExists:
      return "SELECT 1 FROM friends WHERE account_id = $1 AND friend_id = $2";
    // PostgreSQL only, one statement after AccountLock in the same transaction (so that it sees the
    // player's latest committed score): the record stored when $4 allows it (-1: always; 0: only while
    // there is none; else only while $4 is the latest version), as its history entry, with its score $5 as
    // the "score" value and the province's sum, and every eighth version the entries more than 20 back
    // pruned. The ON CONFLICT condition makes the version check atomic on its own. Answers the new version
    // (null when nothing was stored), the latest version before and, when nothing was stored, the latest
    // record. Old score values that are not numbers count 0, as everywhere.
    case Stmt::RecordWrite:
      return "WITH cur AS (SELECT version FROM records WHERE account_id = $1::bigint),"
             " go AS (SELECT 1 AS ok WHERE"
             " ($4::bigint = -1 OR ($4::bigint = 0 AND NOT EXISTS (SELECT 1 FROM cur))"
             " OR EXISTS (SELECT 1 FROM cur WHERE version = $4::bigint))),"
             " up AS (INSERT INTO records (account_id, version, updated_at)"
             " SELECT $1::bigint, 1, $3::bigint FROM go"
             " ON CONFLICT (account_id) DO UPDATE SET version = records.version + 1,"
             " updated_at = excluded.updated_at WHERE $4::bigint = -1 OR records.version = $4::bigint"
             " RETURNING account_id, version, updated_at),"
             " kept AS (INSERT INTO record_history (account_id, version, data, saved_at)"
             " SELECT account_id, version, $2::text, updated_at FROM up),"
             " pruned AS (DELETE FROM record_history WHERE account_id = $1::bigint AND"
             " (SELECT version FROM up) % 8 = 0 AND version <= (SELECT version FROM up) - 20),"
             " old AS (SELECT value, CASE WHEN value ~ '^-?[0-9]{1,18}$' THEN CAST(value AS BIGINT) ELSE 0 END"
             " AS score FROM cloud_values WHERE account_id = $1::bigint AND name = 'score'),"
             " sums AS (UPDATE province_scores SET score = province_scores.score + $5::bigint -"
             " COALESCE((SELECT score FROM old), 0) FROM accounts a WHERE a.id = $1::bigint AND"
             " province_scores.area = a.area AND EXISTS (SELECT 1 FROM up)"
             " AND $5::bigint <> COALESCE((SELECT score FROM old), 0)),"
             " val AS (INSERT INTO cloud_values (account_id, name, value)"
             " SELECT $1::bigint, 'score', CAST($5::bigint AS TEXT) FROM up"
             " WHERE (SELECT value FROM old) IS DISTINCT FROM CAST($5::bigint AS TEXT)"
             " ON CONFLICT (account_id, name) DO UPDATE SET value = excluded.value)"
             " SELECT (SELECT version FROM up), (SELECT version FROM cur),"
             " (SELECT h.data FROM cur JOIN record_history h ON h.account_id = $1::bigint AND h.version = cur.version"
             " WHERE NOT EXISTS (SELECT 1 FROM up))";
    // A day later than the last one claimed: the next of the week after yesterday (a full week starts
    // again), else day 1. No row comes back when the day had been claimed already (or a later one).
    case Stmt::SignInClaim:
      return "INSERT INTO sign_ins (account_id, last_day, streak) VALUES ($1, $2, 1)"
             " ON CONFLICT (account_id) DO UPDATE SET streak = CASE WHEN sign_ins.last_day = excluded.last_day - 1"
             " AND sign_ins.streak < 7 THEN sign_ins.streak + 1 ELSE 1 END, last_day = excluded.last_day"
             " WHERE sign_ins.last_day < excluded.last_day RETURNING last_day, streak";
    case Stmt::SignInGet:
      return "SELECT last_day, streak FROM sign_ins WHERE account_id = $1";
    case Stmt::MigrationList:
      return "SELECT version FROM schema_migrations ORDER BY version";
    case Stmt::MigrationRecord:
      return "INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)";
    case Stmt::Count:
      break;
  }
  return "";
}

}  // namespace cloud
