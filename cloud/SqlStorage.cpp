#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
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

// Request counts of this process, merged into the database that other processes share. An account is let
// through on the local count while at most limit/64 of its requests are not yet merged; the request that
// would pass that adds the batch to the database and is decided on the total there. So each process holds
// back at most 2 * limit/64 requests per account that the others cannot see (a batch in flight and the
// next one), and a minute lets through at most limit + processes * 2 * (limit/64). Below 64 every request
// is counted in the database, exactly. A merge thread adds what is left every second.
class SharedCounter {
 public:
  using Add = std::function<std::int64_t(std::int64_t account, std::int64_t window, std::int64_t hits)>;

  bool Admit(std::int64_t account, std::int64_t window, std::int64_t limit, const Add& add) {
    SawWindow(window);
    Shard& s = ShardOf(account);
    std::int64_t hits = 0;
    {
      std::lock_guard lock(s.mutex);
      Entry& e = s.counts[account];
      if (e.window != window) e = Entry{window, 0, 0};
      ++e.unmerged;
      if (e.unmerged <= limit / 64 && e.base + e.unmerged <= limit) return true;
      if (e.base > limit) return false;  // over already: counted, merged later
      hits = e.unmerged;
      e.unmerged = 0;
    }
    std::int64_t total = 0;
    try {
      total = add(account, window, hits);
    } catch (...) {
      Unmerge(account, window, hits);
      throw;
    }
    Settle(account, window, total);
    return total <= limit;
  }

  // Adds every count not yet in the database (the merge thread).
  void Merge(const Add& add) {
    for (Shard& s : shards_) {
      std::vector<std::array<std::int64_t, 3>> batch;  // account, window, hits
      {
        std::lock_guard lock(s.mutex);
        std::int64_t current = newest_.load(std::memory_order_relaxed);
        for (auto it = s.counts.begin(); it != s.counts.end();) {
          Entry& e = it->second;
          if (e.window < current) {
            it = s.counts.erase(it);  // a minute that is over: its count no longer matters
            continue;
          }
          if (e.unmerged > 0) batch.push_back({it->first, e.window, e.unmerged});
          e.unmerged = 0;
          ++it;
        }
      }
      for (std::size_t i = 0; i < batch.size(); ++i) {
        auto [account, window, hits] = batch[i];
        try {
          Settle(account, window, add(account, window, hits));
        } catch (...) {
          for (std::size_t j = i; j < batch.size(); ++j) Unmerge(batch[j][0], batch[j][1], batch[j][2]);
          throw;
        }
      }
    }
  }

 private:
  void SawWindow(std::int64_t window) {
    std::int64_t seen = newest_.load(std::memory_order_relaxed);
    while (window > seen && !newest_.compare_exchange_weak(seen, window, std::memory_order_relaxed)) {
    }
  }

  struct Entry {
    std::int64_t window = 0;
    std::int64_t base = 0;      // the database's count when this process last added to it
    std::int64_t unmerged = 0;  // counted here, not yet in the database
  };
  static constexpr std::size_t kShards = 64;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::int64_t, Entry> counts;
  };
  Shard& ShardOf(std::int64_t account) { return shards_[static_cast<std::uint64_t>(account) % kShards]; }
  void Settle(std::int64_t account, std::int64_t window, std::int64_t total) {
    Shard& s = ShardOf(account);
    std::lock_guard lock(s.mutex);
    Entry& e = s.counts[account];
    if (e.window == window) e.base = std::max(e.base, total);
  }
  // A batch the database did not take is counted here again.
  void Unmerge(std::int64_t account, std::int64_t window, std::int64_t hits) {
    Shard& s = ShardOf(account);
    std::lock_guard lock(s.mutex);
    Entry& e = s.counts[account];
    if (e.window == window) e.unmerged += hits;
  }
  std::array<Shard, kShards> shards_;
  std::atomic<std::int64_t> newest_{0};
};

// Counts by name within a window, for a database only this process opens; entries of older windows are
// dropped when the map grows.
class LocalEvents {
 public:
  std::int64_t Hit(const std::string& name, std::int64_t window) {
    std::lock_guard lock(mutex_);
    if (counts_.size() >= kPruneAt) std::erase_if(counts_, [&](const auto& kv) { return kv.second.first != window; });
    auto& [w, hits] = counts_[name];
    if (w != window) {
      w = window;
      hits = 0;
    }
    return ++hits;
  }

 private:
  static constexpr std::size_t kPruneAt = 100000;
  std::mutex mutex_;
  std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> counts_;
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
    if (singleWriter_) {
      // The committing thread never stops for a checkpoint (which waits for the disk); a thread of its own
      // copies the log into the database while the writes go on.
      writer_.Acquire()->Execute("PRAGMA wal_autocheckpoint=0");
      maintenance_ = std::thread([this, factory] { Checkpoints(factory); });
    } else {
      maintenance_ = std::thread([this] { MergeCounts(); });
      for (unsigned i = 0; i < kCommitters; ++i) committers_.emplace_back([this] { CommitBatches(); });
    }
  }
  ~SqlStorage() override {
    {
      std::lock_guard lock(mergeMutex_);
      closing_ = true;
    }
    mergeWake_.notify_all();
    if (maintenance_.joinable()) maintenance_.join();
    {
      std::lock_guard lock(batchMutex_);
      batchClosing_ = true;
    }
    batchReady_.notify_all();
    for (auto& t : committers_) t.join();
  }
  SqlStorage(const SqlStorage&) = delete;
  SqlStorage& operator=(const SqlStorage&) = delete;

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
    return WritePg(account, write);
  }

  void PutRecordAsync(std::int64_t account, RecordWrite write, WriteDone done) override {
    if (!singleWriter_) {
      {
        std::lock_guard lock(batchMutex_);
        batchQueue_.push_back({account, std::move(write), std::move(done)});
      }
      batchReady_.notify_one();
      return;
    }
    // A batch that runs again without a failed write runs this again too: the last run is the committed one.
    auto result = std::make_shared<WriteResult>();
    group_.Submit(
        writer_, [this, account, result, write = std::move(write)](SqlConnection& c) { *result = Store(c, account, write); },
        [result, done = std::move(done)](std::exception_ptr error) { done(std::move(error), *result); });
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
      auto locked = Q(c, Lock(), {account});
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
      auto locked = Q(c, Lock(), {account});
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

  bool AddFriends(std::int64_t a, std::int64_t b, std::int64_t maxFriends) override {
    return Run(true, [&](SqlConnection& c) {
      // Both accounts locked in one order, so that two requests for one player count one after the other.
      for (std::int64_t id : {std::min(a, b), std::max(a, b)}) Q(c, Lock(), {id});
      if (!Q(c, Stmt::FriendExists, {a, b}).empty()) return true;
      for (std::int64_t id : {a, b})
        if (ToInt(Q(c, Stmt::FriendCount, {id}).at(0)[0]) >= maxFriends) return false;
      Q(c, Stmt::FriendAdd, {a, b});
      Q(c, Stmt::FriendAdd, {b, a});
      return true;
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

  SignInState SignInOf(std::int64_t account) override {
    return Run(false, [&](SqlConnection& c) {
      auto rows = Q(c, Stmt::SignInGet, {account});
      return SignInState{false, rows.empty() ? 0 : ToInt(rows[0][0]), rows.empty() ? 0 : ToInt(rows[0][1])};
    }, false);
  }

  bool AdmitRequest(std::int64_t account, std::int64_t windowStart, std::int64_t limit) override {
    if (singleWriter_) return local_.Hit(account, windowStart) <= limit;
    return shared_.Admit(account, windowStart, limit, [this](std::int64_t id, std::int64_t window, std::int64_t hits) {
      return AddRequests(id, window, hits);
    });
  }

  std::int64_t CountEvent(const std::string& name, std::int64_t windowStart) override {
    if (singleWriter_) return events_.Hit(name, windowStart);
    return Run(false, [&](SqlConnection& c) { return ToInt(Q(c, Stmt::EventCount, {name, windowStart}).at(0)[0]); },
               false);
  }

 private:
  // The account's area, read under the account's lock where writes run side by side (PostgreSQL).
  Stmt Lock() const { return singleWriter_ ? Stmt::AccountArea : Stmt::AccountLock; }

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
    auto held = Q(c, Lock(), {account});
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
    std::int64_t version = ToInt(Q(c, Stmt::RecordUpsert, {account, now}).at(0)[0]);
    // The pruning runs only on the writes where it deletes anything.
    Q(c, Stmt::HistoryInsertValues, {account, version, write.data, now});
    if (version % 8 == 0) Q(c, Stmt::HistoryPrune, {account});
    std::string area = held.empty() ? "" : held[0][0].value_or("");
    std::optional<std::string> old = ValueOf(c, account, kScoreKey);
    std::string score = std::to_string(write.score);
    if (old == score) return {true, version, std::nullopt};
    std::int64_t delta = write.score - ScoreOf(old);
    if (!area.empty() && delta != 0) Q(c, Stmt::ProvinceAdd, {area, std::int64_t{0}, delta});
    Q(c, Stmt::ValueUpsert, {account, std::string(kScoreKey), score});
    return {true, version, std::nullopt};
  }

  // The record write on PostgreSQL: the account's lock and the write in one exchange (see RecordWrite).
  WriteResult WritePg(std::int64_t account, const RecordWrite& write) {
    return Run(false, [&](SqlConnection& c) {
      auto results = c.WriteAll({{Stmt::AccountLock, {account}},
                                 {Stmt::RecordWrite, {account, write.data, NowMs(), BaseOf(write), write.score}}});
      return ResultOf(results.at(1).at(0));
    }, false);
  }

  // The record writes waiting on PostgreSQL: a few committing threads each take up to kBatch of them and
  // send them as one transaction in one exchange, so that a commit (and its wait for the disk) serves many
  // writes. Each write locks its account first, in account order, so that batches of several processes
  // cannot deadlock. Should the batch fail, its writes run again one by one.
  struct Pending {
    std::int64_t account;
    RecordWrite write;
    WriteDone done;
  };
  static constexpr unsigned kCommitters = 32;
  static constexpr std::size_t kBatch = 32;

  void CommitBatches() {
    for (;;) {
      std::vector<Pending> batch;
      {
        std::unique_lock lock(batchMutex_);
        batchReady_.wait(lock, [&] { return batchClosing_ || !batchQueue_.empty(); });
        if (batchQueue_.empty()) return;
        std::size_t n = std::min(kBatch, batchQueue_.size());
        std::move(batchQueue_.begin(), batchQueue_.begin() + static_cast<std::ptrdiff_t>(n), std::back_inserter(batch));
        batchQueue_.erase(batchQueue_.begin(), batchQueue_.begin() + static_cast<std::ptrdiff_t>(n));
        if (!batchQueue_.empty()) batchReady_.notify_one();
      }
      std::stable_sort(batch.begin(), batch.end(), [](const Pending& a, const Pending& b) { return a.account < b.account; });
      std::vector<WriteResult> results;
      try {
        std::vector<SqlConnection::Step> steps;
        for (const Pending& p : batch) {
          steps.push_back({Stmt::AccountLock, {p.account}});
          steps.push_back({Stmt::RecordWrite, {p.account, p.write.data, NowMs(), BaseOf(p.write), p.write.score}});
        }
        auto rows = pool_.Acquire()->WriteAll(steps);
        for (std::size_t i = 0; i < batch.size(); ++i) results.push_back(ResultOf(rows.at(2 * i + 1).at(0)));
      } catch (const SqlError& e) {
        results.clear();
        // A database that does not answer in time is answered as such at once: running the writes again one
        // by one would hold each caller past the timeouts it was promised.
        if (e.kind() == SqlError::Kind::Timeout) {
          for (Pending& p : batch) p.done(std::current_exception(), WriteResult{});
          continue;
        }
      }
      for (std::size_t i = 0; i < batch.size(); ++i) {
        if (!results.empty()) {
          batch[i].done(nullptr, results[i]);
          continue;
        }
        WriteResult alone;
        try {
          alone = WritePg(batch[i].account, batch[i].write);
        } catch (...) {
          batch[i].done(std::current_exception(), alone);
          continue;
        }
        batch[i].done(nullptr, alone);
      }
    }
  }

  // The base of a write as RecordWrite takes it: -1 always; 0 only while there is no record; a version
  // never given (0) matches nothing.
  static std::int64_t BaseOf(const RecordWrite& write) {
    return !write.conditional ? -1 : !write.base ? 0 : *write.base == 0 ? -2 : *write.base;
  }

  static WriteResult ResultOf(const SqlRow& row) {
    WriteResult result;
    result.stored = row[0].has_value();
    result.version = ToInt(result.stored ? row[0] : row[1]);
    if (!result.stored) result.current = row[2];
    return result;
  }

  std::int64_t AddRequests(std::int64_t account, std::int64_t window, std::int64_t hits) {
    return Run(false, [&](SqlConnection& c) { return ToInt(Q(c, Stmt::RateAdd, {account, window, hits}).at(0)[0]); },
               false);
  }

  // Sleeps for period; false when the storage closes meanwhile.
  bool Pause(std::chrono::milliseconds period) {
    std::unique_lock lock(mergeMutex_);
    return !mergeWake_.wait_for(lock, period, [&] { return closing_; });
  }

  // A passive checkpoint every 50 ms, and a last one that empties the log when the storage closes.
  void Checkpoints(const ConnectionPool::Factory& factory) {
    std::unique_ptr<SqlConnection> c;
    for (bool open = true; open;) {
      open = Pause(std::chrono::milliseconds(50));
      try {
        if (!c) c = factory();
        c->Execute(open ? "PRAGMA wal_checkpoint(PASSIVE)" : "PRAGMA wal_checkpoint(TRUNCATE)");
      } catch (const SqlError&) {
        c.reset();  // busy or lost: the next round tries again
      }
    }
  }

  // Every second: this process's request counts into the database; every ten minutes the event counts of
  // windows long over are removed.
  void MergeCounts() {
    for (int round = 1; Pause(std::chrono::seconds(1)); ++round) {
      try {
        shared_.Merge([this](std::int64_t id, std::int64_t window, std::int64_t hits) { return AddRequests(id, window, hits); });
        if (round % 600 == 0)
          Run(false, [&](SqlConnection& c) { Q(c, Stmt::EventPrune, {NowMs() / 1000 - 2 * 86400}); }, false);
      } catch (const SqlError&) {
        // The database is away: the counts stay here for the next round.
      }
    }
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
  LocalEvents events_;
  SharedCounter shared_;
  AccountCache tokens_;
  std::mutex mergeMutex_;
  std::condition_variable mergeWake_;
  bool closing_ = false;
  std::thread maintenance_;  // these last: they use the members above
  std::mutex batchMutex_;
  std::condition_variable batchReady_;
  std::vector<Pending> batchQueue_;
  bool batchClosing_ = false;
  std::vector<std::thread> committers_;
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
