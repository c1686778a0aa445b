#include <algorithm>
#include <charconv>
#include <array>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <mutex>
#include <thread>

#include "cloud/ConnectionPool.h"
#include "cloud/GroupCommit.h"
#include "cloud/Random.h"
#include "cloud/RecordScore.h"
#include "cloud/Schema.h"
#include "cloud/Storage.h"

namespace cloud {
namespace {

constexpr std::int64_t kKeptVersions = 20;  // as HistoryList's LIMIT
constexpr const char* kScoreKey = "score";
constexpr const char* kInviteAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no 0/O, 1/I

std::int64_t ToInt(const SqlValue& v) {
  std::int64_t n = 0;
  if (v) std::from_chars(v->data(), v->data() + v->size(), n);
  return n;
}

// A score value as the province sums count it: a decimal integer, anything else 0.
std::int64_t ScoreOf(const std::optional<std::string>& v) {
  if (!v) return 0;
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  return (ec == std::errc() && end == v->data() + v->size()) ? n : 0;
}

std::string NewInviteCode() {
  std::uint64_t r = RandomU64();
  std::string code;
  for (int i = 0; i < 8; ++i, r >>= 5) code += kInviteAlphabet[r & 31];
  return code;
}

Account AccountFrom(const SqlRow& r) { return Account{ToInt(r[0]), r[1].value_or(""), r[2].value_or(""), r[3].value_or("")}; }

// In-process counting, for a database that only this process opens; sharded so that serving threads
// rarely meet on one lock.
class LocalCounter {
 public:
  std::int64_t Hit(std::int64_t account, std::int64_t window) {
    Shard& s = shards_[static_cast<std::uint64_t>(account) % kShards];
    std::lock_guard lock(s.mutex);
    if (window != s.window) {
      s.counts.clear();
      s.window = window;
    }
    return ++s.counts[account];
  }

 private:
  static constexpr std::size_t kShards = 64;
  struct Shard {
    std::mutex mutex;
    std::int64_t window = 0;
    std::unordered_map<std::int64_t, std::int64_t> counts;
  };
  std::array<Shard, kShards> shards_;
};

// Token hash to account: an account's token never changes and accounts are never removed, so this stays
// true for every process on the database. Bounded: emptied when full.
class AccountCache {
 public:
  std::optional<Account> Find(const std::string& hash) {
    std::shared_lock lock(mutex_);
    auto it = map_.find(hash);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  void Put(const std::string& hash, const Account& a) {
    std::unique_lock lock(mutex_);
    if (map_.size() >= kMax) map_.clear();
    map_.emplace(hash, a);
  }

 private:
  static constexpr std::size_t kMax = 200000;
  std::shared_mutex mutex_;
  std::unordered_map<std::string, Account> map_;
};

class SqlStorage final : public Storage {
 public:
  // singleWriter: the database takes one write at a time (SQLite): writes are committed in groups.
  SqlStorage(const ConnectionPool::Factory& factory, unsigned poolSize, bool singleWriter, DatabaseTimeouts t)
      : pool_(factory, poolSize, t.poolWait), writer_(factory, 1, t.poolWait), singleWriter_(singleWriter) {
    Migrate();
  }

  Account CreateAccount(const NewAccount& a) override {
    for (int attempt = 0;; ++attempt) {
      Account acc{static_cast<std::int64_t>(RandomU64() >> 1), a.nickname, a.avatar, NewInviteCode()};
      try {
        Run(true, [&](SqlConnection& c) {
          Q(c, Stmt::AccountInsert, {acc.id, a.tokenHash, acc.nickname, acc.avatar, acc.inviteCode, NowMs()});
        });
        return acc;
      } catch (const SqlError& e) {
        if (e.kind() != SqlError::Kind::UniqueViolation || attempt >= 8) throw;
      }
    }
  }

  std::optional<Account> AccountByTokenHash(const std::string& hash) override {
    if (auto a = tokens_.Find(hash)) return a;
    auto a = FindAccount(Stmt::AccountByToken, hash);
    if (a) tokens_.Put(hash, *a);
    return a;
  }
  std::optional<Account> AccountByInvite(const std::string& code) override {
    return FindAccount(Stmt::AccountByInvite, code);
  }

  WriteResult PutRecord(std::int64_t account, const RecordWrite& write) override {
    if (singleWriter_) return Run(true, [&](SqlConnection& c) { return Store(c, account, write); });
    return WritePg(account, write, 0, -1).second;
  }

  void PutRecordAsync(std::int64_t account, RecordWrite write, WriteDone done) override {
    if (!singleWriter_) return Storage::PutRecordAsync(account, std::move(write), std::move(done));
    // A batch that runs again without a failed write runs this again too: the last run is the committed one.
    auto result = std::make_shared<WriteResult>();
    group_.Submit(
        writer_, [this, account, result, write = std::move(write)](SqlConnection& c) { *result = Store(c, account, write); },
        [result, done = std::move(done)](std::exception_ptr error) { done(std::move(error), *result); });
  }

  bool CountsRecordWrites() const override { return !singleWriter_; }

  std::optional<WriteResult> PutRecordCounted(std::int64_t account, const RecordWrite& write, std::int64_t windowStart,
                                              std::int64_t limit) override {
    if (singleWriter_) return Storage::PutRecordCounted(account, write, windowStart, limit);
    auto [hits, result] = WritePg(account, write, windowStart, limit);
    if (hits > limit) return std::nullopt;
    return result;
  }

  std::optional<StoredRecord> GetRecord(std::int64_t account) override {
    return Run(false, [&](SqlConnection& c) -> std::optional<StoredRecord> {
      auto rows = Q(c, Stmt::RecordGet, {account});
      if (rows.empty()) return std::nullopt;
      return StoredRecord{rows[0][0].value_or(""), ToInt(rows[0][1])};
    }, false);
  }

  std::vector<RecordVersion> History(std::int64_t account) override {
    return Run(false, [&](SqlConnection& c) {
      std::vector<RecordVersion> out;
      for (auto& r : Q(c, Stmt::HistoryList, {account}))
        out.push_back({ToInt(r[0]), ToInt(r[1]), r[2].value_or("")});
      return out;
    }, false);
  }

  bool RestoreVersion(std::int64_t account, std::int64_t version) override {
    return Run(true, [&](SqlConnection& c) {
      auto kept = Q(c, Stmt::HistoryList, {account});
      if (kept.empty() || version <= ToInt(kept.front()[0]) - kKeptVersions) return false;
      auto rows = Q(c, Stmt::HistoryGet, {account, version});
      if (rows.empty() || !rows[0][0]) return false;
      Store(c, account, RecordWrite{*rows[0][0], RecordScore(*rows[0][0])});
      return true;
    });
  }

  bool SetArea(std::int64_t account, const std::string& area) override {
    return Run(true, [&](SqlConnection& c) {
      auto locked = Q(c, Stmt::AccountLock, {account});
      if (locked.empty()) return false;
      std::string old = locked[0][0].value_or("");
      if (!old.empty()) return old == area;
      std::int64_t score = ScoreOf(ValueOf(c, account, kScoreKey));
      Q(c, Stmt::ProvinceAdd, {area, std::int64_t{1}, score});
      Q(c, Stmt::AccountSetArea, {account, area});
      return true;
    });
  }

  std::vector<ProvinceScore> Rank() override {
    return Run(false, [&](SqlConnection& c) {
      std::vector<ProvinceScore> out;
      for (auto& r : Q(c, Stmt::RankList, {})) out.push_back({r[0].value_or(""), ToInt(r[1])});
      return out;
    }, false);
  }

  void SetValues(std::int64_t account, const std::vector<std::pair<std::string, std::string>>& kv) override {
    Run(true, [&](SqlConnection& c) {
      auto locked = Q(c, Stmt::AccountLock, {account});
      if (locked.empty()) return;
      std::string area = locked[0][0].value_or("");
      std::optional<bool> hasRecord;
      for (const auto& [key, value] : kv) {
        if (key == kScoreKey) {
          if (!hasRecord) hasRecord = !Q(c, Stmt::RecordVersion, {account}).empty();
          if (*hasRecord) continue;  // the record's own score stays
        }
        if (key == kScoreKey && !area.empty()) {
          std::int64_t delta = ScoreOf(value) - ScoreOf(ValueOf(c, account, key));
          if (delta != 0) Q(c, Stmt::ProvinceAdd, {area, std::int64_t{0}, delta});
        }
        Q(c, Stmt::ValueUpsert, {account, key, value});
      }
    });
  }

  void AddFriends(std::int64_t a, std::int64_t b) override {
    Run(true, [&](SqlConnection& c) {
      Q(c, Stmt::FriendAdd, {a, b});
      Q(c, Stmt::FriendAdd, {b, a});
    });
  }

  std::vector<FriendEntry> FriendsWithValue(std::int64_t account, const std::string& key) override {
    return Run(false, [&](SqlConnection& c) {
      std::vector<FriendEntry> out;
      for (auto& r : Q(c, Stmt::FriendsRanking, {account, key}))
        out.push_back({ToInt(r[0]), r[1].value_or(""), r[2].value_or(""), r[3].value_or("")});
      return out;
    }, false);
  }

  SignInState ClaimSignIn(std::int64_t account, std::int64_t day) override {
    return Run(true, [&](SqlConnection& c) {
      auto claimed = Q(c, Stmt::SignInClaim, {account, day});
      const bool now = !claimed.empty();
      auto rows = now ? claimed : Q(c, Stmt::SignInGet, {account});
      SignInState state{now, rows.empty() ? 0 : ToInt(rows[0][0]), rows.empty() ? 0 : ToInt(rows[0][1])};
      if (now) {
        Q(c, Stmt::ValueUpsert, {account, std::string("signInDay"), std::to_string(state.day)});
        Q(c, Stmt::ValueUpsert, {account, std::string("signInStreak"), std::to_string(state.streak)});
      }
      return state;
    });
  }

  std::int64_t CountRequest(std::int64_t account, std::int64_t windowStart) override {
    if (singleWriter_) return local_.Hit(account, windowStart);
    return Run(false, [&](SqlConnection& c) { return ToInt(Q(c, Stmt::RateHit, {account, windowStart}).at(0)[0]); },
               false);
  }

 private:
  static SqlRows Q(SqlConnection& c, Stmt id, std::initializer_list<SqlParam> params) {
    return c.Query(id, std::span<const SqlParam>(params.begin(), params.size()));
  }

  std::optional<Account> FindAccount(Stmt by, const std::string& key) {
    return Run(false, [&](SqlConnection& c) -> std::optional<Account> {
      auto rows = Q(c, by, {key});
      if (rows.empty()) return std::nullopt;
      return AccountFrom(rows[0]);
    }, false);
  }

  static std::optional<std::string> ValueOf(SqlConnection& c, std::int64_t account, const std::string& key) {
    auto rows = Q(c, Stmt::ValueGet, {account, key});
    if (rows.empty()) return std::nullopt;
    return rows[0][0];
  }

  // The record write as single statements in the caller's transaction.
  WriteResult Store(SqlConnection& c, std::int64_t account, const RecordWrite& write) {
    // The account first, as every write of a player's area or score takes it (PostgreSQL's row lock).
    auto held = Q(c, singleWriter_ ? Stmt::AccountArea : Stmt::AccountLock, {account});
    if (write.conditional) {
      auto latest = Q(c, Stmt::RecordVersion, {account});
      std::int64_t version = latest.empty() ? 0 : ToInt(latest[0][0]);
      bool builds = write.base ? !latest.empty() && *write.base == version : latest.empty();
      if (!builds) {
        WriteResult refused{false, version, std::nullopt};
        if (!latest.empty()) refused.current = Q(c, Stmt::RecordGet, {account}).at(0)[0];
        return refused;
      }
    }
    std::int64_t now = NowMs();
    std::int64_t version = ToInt(Q(c, Stmt::RecordUpsert, {account, write.data, now}).at(0)[0]);
    // The pruning runs only on the writes where it deletes anything.
    Q(c, Stmt::HistoryInsertValues, {account, version, write.data, now});
    if (version % 8 == 0) Q(c, Stmt::HistoryPrune, {account});
    std::string area = held.empty() ? "" : held[0][0].value_or("");
    std::int64_t delta = write.score - ScoreOf(ValueOf(c, account, kScoreKey));
    if (!area.empty() && delta != 0) Q(c, Stmt::ProvinceAdd, {area, std::int64_t{0}, delta});
    Q(c, Stmt::ValueUpsert, {account, std::string(kScoreKey), std::to_string(write.score)});
    return {true, version, std::nullopt};
  }

  // The record write on PostgreSQL: the account's lock, the write and the pruning in one exchange (see
  // RecordWrite). limit < 0: the request is not counted. Answers the count and the result.
  std::pair<std::int64_t, WriteResult> WritePg(std::int64_t account, const RecordWrite& write, std::int64_t windowStart,
                                               std::int64_t limit) {
    // -1 always; 0 only while there is no record; a version never given (0) matches nothing.
    std::int64_t base = !write.conditional ? -1 : !write.base ? 0 : *write.base == 0 ? -2 : *write.base;
    return Run(false, [&](SqlConnection& c) {
      auto results = c.WriteAll({{Stmt::AccountLock, {account}},
                                 {Stmt::RecordWrite, {account, write.data, NowMs(), base, write.score, windowStart, limit}},
                                 {Stmt::HistoryPrune, {account}}});
      const auto& row = results.at(1).at(0);
      WriteResult result;
      result.stored = row[1].has_value();
      result.version = ToInt(result.stored ? row[1] : row[2]);
      if (!result.stored) result.current = row[3];
      return std::pair{ToInt(row[0]), result};
    }, false);
  }

  // Runs fn in a transaction (or, with transaction false, as single statements), again when the database
  // asks for a retry or the connection was lost before anything was committed.
  template <class Fn>
  auto Run(bool write, Fn&& fn, bool transaction = true) -> decltype(fn(std::declval<SqlConnection&>())) {
    using Result = decltype(fn(std::declval<SqlConnection&>()));
    if (write && transaction && singleWriter_) {
      if constexpr (std::is_void_v<Result>) {
        group_.Run(writer_, [&](SqlConnection& c) { fn(c); });
        return;
      } else {
        std::optional<Result> result;
        group_.Run(writer_, [&](SqlConnection& c) { result = fn(c); });
        return std::move(*result);
      }
    }
    for (int attempt = 0;; ++attempt) {
      auto lease = pool_.Acquire();
      try {
        if (transaction) lease->Begin(write);
        if constexpr (std::is_void_v<decltype(fn(*lease))>) {
          fn(*lease);
          if (transaction) lease->Commit();
          return;
        } else {
          auto result = fn(*lease);
          if (transaction) lease->Commit();
          return result;
        }
      } catch (const SqlError& e) {
        lease->Rollback();
        bool again = e.kind() == SqlError::Kind::Retry || e.kind() == SqlError::Kind::Broken;
        if (!again || attempt >= 6) throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
    }
  }

  void Migrate() {
    auto lease = pool_.Acquire();
    for (int attempt = 0;; ++attempt) {
      try {
        lease->Execute(kMigrationTable);
        break;
      } catch (const SqlError&) {
        // Two processes creating the table at once: one of them wins, the other looks again.
        if (attempt >= 3) throw;
      }
    }
    for (const Migration& m : Migrations()) {
      auto applied = Q(*lease, Stmt::MigrationList, {});
      bool done = std::any_of(applied.begin(), applied.end(), [&](const SqlRow& r) { return ToInt(r[0]) == m.version; });
      if (done) continue;
      try {
        lease->Begin(true);
        // The version row first: a second process starting now waits on it and then finds it applied.
        Q(*lease, Stmt::MigrationRecord, {std::int64_t{m.version}, NowMs()});
        lease->Execute(m.script);
        lease->Commit();
      } catch (const SqlError& e) {
        lease->Rollback();
        if (e.kind() != SqlError::Kind::UniqueViolation) throw;
      }
    }
  }

  ConnectionPool pool_;
  ConnectionPool writer_;  // the group commits' own connection, whose cache stays warm (SQLite)
  bool singleWriter_;
  GroupCommit group_;
  LocalCounter local_;
  AccountCache tokens_;
};

}  // namespace

std::unique_ptr<Storage> OpenStorage(const std::string& database, unsigned poolSize, DatabaseTimeouts t) {
  if (database.rfind("sqlite:", 0) == 0) {
    std::string path = database.substr(7);
    // One process owns a SQLite file, so request counts may stay in memory.
    return std::make_unique<SqlStorage>([path, t] { return OpenSqlite(path, t); }, poolSize, true, t);
  }
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) {
    // Several processes share the database: request counts live there too.
    return std::make_unique<SqlStorage>([database, t] { return OpenPostgres(database, t); }, poolSize, false, t);
  }
  throw SqlError(SqlError::Kind::Other, "unknown database (want sqlite:PATH or postgresql://...)");
}

}  // namespace cloud
