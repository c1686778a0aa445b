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

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cloud/ConnectionPool.h"
#include "cloud/EventLoop.h"
#include "cloud/Random.h"
#include "cloud/RecordScore.h"
#include "cloud/Schema.h"
#include "cloud/Storage.h"
#include "cloud/Writer.h"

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
    Decision d = Count(account, window, limit);
    if (d.hits == 0) return d.admitted;
    std::int64_t total = 0;
    try {
      total = add(account, window, d.hits);
    } catch (...) {
      Unmerge(account, window, d.hits);
      throw;
    }
    return Merged(account, window, limit, total);
  }

  // The request counted here: decided (hits 0), or the hits to add to the database first, after which
  // Merged decides on the total there (or Unmerge takes them back when the database did not).
  struct Decision {
    bool admitted = false;
    std::int64_t hits = 0;
  };
  Decision Count(std::int64_t account, std::int64_t window, std::int64_t limit) {
    SawWindow(window);
    Shard& s = ShardOf(account);
    std::lock_guard lock(s.mutex);
    Entry& e = s.counts[account];
    if (e.window != window) e = Entry{window, 0, 0};
    ++e.unmerged;
    if (e.unmerged <= limit / 64 && e.base + e.unmerged <= limit) return {true, 0};
    if (e.base > limit) return {false, 0};  // over already: counted, merged later
    Decision d{false, e.unmerged};
    e.unmerged = 0;
    return d;
  }
  bool Merged(std::int64_t account, std::int64_t window, std::int64_t limit, std::int64_t total) {
    Settle(account, window, total);
    return total <= limit;
  }
  // A batch the database did not take is counted here again.
  void Unmerge(std::int64_t account, std::int64_t window, std::int64_t hits) {
    Shard& s = ShardOf(account);
    std::lock_guard lock(s.mutex);
    Entry& e = s.counts[account];
    if (e.window == window) e.unmerged += hits;
  }

  // Counts added to the database at once: the totals after, in the same order.
  using AddAll = std::function<std::vector<std::int64_t>(const std::vector<std::array<std::int64_t, 3>>& hits)>;

  // Adds every count not yet in the database (the merge thread).
  void Merge(const AddAll& add) {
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
      if (batch.empty()) continue;
      std::vector<std::int64_t> totals;
      try {
        totals = add(batch);
      } catch (...) {
        for (const auto& [account, window, hits] : batch) Unmerge(account, window, hits);
        throw;
      }
      for (std::size_t i = 0; i < batch.size(); ++i) Settle(batch[i][0], batch[i][1], totals[i]);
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

// The records of a database this process alone writes (SQLite), so that a read needs no read
// transaction, whose shared-memory locks every serving thread contends for. A version only ever replaces
// an older one; an answer read from the database before the cache was last emptied is not taken (it may be
// older than a write put in meanwhile and lost with the rest). An operator's restore writes around the
// service: it grows a marker file beside the database by a byte after its commit, and a cache that sees the
// marker's size change starts over. Bounded (64 MiB of records): a shard is emptied when full. Without its
// marker it keeps nothing.
class RecordCache {
 public:
  ~RecordCache() {
    if (marker_ >= 0) close(marker_);
  }
  void Watch(const std::string& path) {
    marker_ = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  }
  // Tells every cache on the database that its records changed behind it.
  static void Restored(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, "r", 1) != 1) spdlog::warn("cannot mark {}: a running service may answer the older record", path);
    close(fd);
  }

  struct Found {
    bool hit = false;
    std::optional<StoredRecord> record;  // none: the account has none
    std::uint64_t epoch = 0;  // for Fill after a miss
  };
  Found Find(std::int64_t account) {
    struct stat st{};
    if (marker_ < 0 || fstat(marker_, &st) != 0) return {false, std::nullopt, 0};
    Shard& s = ShardOf(account);
    std::lock_guard lock(s.mutex);
    if (s.restores != st.st_size) {
      Empty(s);
      s.restores = st.st_size;
    }
    auto it = s.map.find(account);
    if (it == s.map.end()) return {false, std::nullopt, s.epoch};
    if (it->second.version == 0) return {true, std::nullopt, s.epoch};
    return {true, it->second, s.epoch};
  }
  // A committed write.
  void Put(std::int64_t account, StoredRecord record) {
    if (marker_ < 0) return;
    Shard& s = ShardOf(account);
    std::lock_guard lock(s.mutex);
    Keep(s, account, std::move(record));
  }
  // What a read found, unless the shard was emptied since its Find.
  void Fill(std::int64_t account, const std::optional<StoredRecord>& record, std::uint64_t epoch) {
    if (marker_ < 0) return;
    Shard& s = ShardOf(account);
    std::lock_guard lock(s.mutex);
    if (s.epoch == epoch) Keep(s, account, record.value_or(StoredRecord{}));
  }

 private:
  static constexpr std::size_t kShards = 64, kBytesPerShard = std::size_t{1} << 20;
  struct Shard {
    std::mutex mutex;
    std::uint64_t epoch = 0;
    off_t restores = -1;
    std::size_t bytes = 0;
    std::unordered_map<std::int64_t, StoredRecord> map;
  };
  Shard& ShardOf(std::int64_t account) { return shards_[static_cast<std::uint64_t>(account) % kShards]; }
  static void Empty(Shard& s) {
    s.map.clear();
    s.bytes = 0;
    ++s.epoch;
  }
  static void Keep(Shard& s, std::int64_t account, StoredRecord record) {
    auto it = s.map.find(account);
    if (it != s.map.end()) {
      if (it->second.version >= record.version) return;
      s.bytes -= it->second.data.size();
      s.map.erase(it);
    }
    if (s.bytes + record.data.size() > kBytesPerShard) Empty(s);
    s.bytes += record.data.size();
    s.map.emplace(account, std::move(record));
  }
  int marker_ = -1;
  std::array<Shard, kShards> shards_;
};

// A serving loop's own pipelined connection to the database, its socket watched by the loop, for the reads
// of requests that the loop serves itself (Storage::ReadsLater).
class LoopReader final : public LoopSource {
 public:
  using Open = std::function<std::unique_ptr<SqlPipeline>()>;
  LoopReader(EventLoop& loop, Open open) : loop_(loop), open_(std::move(open)) { loop_.Attach(this); }
  ~LoopReader() {
    Drop();
    loop_.Detach(this);
  }
  LoopReader(const LoopReader&) = delete;
  LoopReader& operator=(const LoopReader&) = delete;

  // Room for a request's statements; without a connection, one is opened (at most once a second).
  bool Ready() {
    auto now = std::chrono::steady_clock::now();
    if (!pipe_ && now - opened_ >= std::chrono::seconds(1)) {
      opened_ = now;
      try {
        pipe_ = open_();
      } catch (const std::exception&) {
        return false;
      }
      Settle();
    }
    return pipe_ && pipe_->Ready() && pipe_->Pending() < kMostPending;
  }
  // Answers through done, on this thread: at once (failed) when there is no connection ready.
  void Send(Stmt id, std::vector<SqlParam> params, SqlPipeline::Done done) {
    if (!pipe_) return done(std::make_exception_ptr(SqlError(SqlError::Kind::Broken, "PostgreSQL: not connected")), {});
    Within([&] { pipe_->Send(id, std::move(params), std::move(done)); });
  }
  void OnEvents(bool, bool) override {
    if (pipe_) Within([&] { pipe_->OnEvents(); });
  }
  void OnTick() override {
    if (pipe_) Within([&] { pipe_->Expire(); });
  }
  // The statements of the whole round go out together.
  void OnRoundEnd() override {
    if (pipe_) Within([&] { pipe_->Flush(); });
  }

 private:
  static constexpr std::size_t kMostPending = 512;

  // Runs fn on the pipeline; the answers it gives may send more. The loop watches the socket as the
  // pipeline wants once the outermost call is over, and a broken pipeline is dropped then.
  template <class Fn>
  void Within(Fn&& fn) {
    ++depth_;
    fn();
    --depth_;
    Settle();
  }
  void Settle() {
    if (depth_ > 0 || !pipe_) return;
    if (pipe_->Broken()) return Drop();
    int fd = pipe_->Socket();
    bool writable = pipe_->WantsWrite();
    if (fd == fd_ && writable == writable_) return;
    if (fd_ >= 0 && fd != fd_) loop_.Unwatch(fd_);
    if (fd >= 0) loop_.Watch(fd, writable, this);
    fd_ = fd;
    writable_ = writable;
  }
  void Drop() {
    if (fd_ >= 0) loop_.Unwatch(fd_);
    fd_ = -1;
    pipe_.reset();
  }

  EventLoop& loop_;
  Open open_;
  std::unique_ptr<SqlPipeline> pipe_;
  std::chrono::steady_clock::time_point opened_{};
  int depth_ = 0;
  int fd_ = -1;
  bool writable_ = false;
};

std::optional<StoredRecord> RecordFrom(const SqlRows& rows) {
  if (rows.empty()) return std::nullopt;
  return StoredRecord{rows[0][0].value_or(""), ToInt(rows[0][1])};
}

class SqlStorage final : public Storage {
 public:
  // shared: other processes may open the database too (PostgreSQL): request counts live there as well.
  // pipelines: the serving loops' own connections (none: every read through the pool).
  SqlStorage(const ConnectionPool::Factory& factory, unsigned poolSize, bool shared, DatabaseTimeouts t,
             const WallClock& clock, LoopReader::Open pipelines = {})
      : pipelines_(std::move(pipelines)), pool_(factory, poolSize, t.poolWait), shared_(shared), clock_(clock), writer_(WriterConnection(factory, shared), shared ? kCommitters : 1, shared ? kBatch : 512) {
    Migrate();
    if (!shared_) {
      // The committing thread never stops for a checkpoint (which waits for the disk); a thread of its own
      // copies the log into the database while the writes go on.
      maintenance_ = std::thread([this, factory] { Checkpoints(factory); });
    } else {
      maintenance_ = std::thread([this] { MergeCounts(); });
    }
  }
  ~SqlStorage() override {
    {
      std::lock_guard lock(mergeMutex_);
      closing_ = true;
    }
    mergeWake_.notify_all();
    if (maintenance_.joinable()) maintenance_.join();
  }
  // The records are kept here too, the file at `marker` telling of writes around this storage.
  void KeepRecords(const std::string& marker) {
    marker_ = marker;
    records_.Watch(marker);
  }
  SqlStorage(const SqlStorage&) = delete;
  SqlStorage& operator=(const SqlStorage&) = delete;

  Account CreateAccount(const NewAccount& a) override {
    for (int attempt = 0;; ++attempt) {
      Account acc{static_cast<std::int64_t>(RandomU64() >> 1), a.nickname, a.avatar, NewInviteCode()};
      try {
        writer_.Run(0, [&](SqlConnection& c) {
          Q(c, Stmt::AccountInsert, {acc.id, a.tokenHash, acc.nickname, acc.avatar, acc.inviteCode, clock_.NowMs()});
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

  void PutRecord(std::int64_t account, RecordWrite write, WriteDone done) override {
    auto result = std::make_shared<WriteResult>();
    auto answer = [result, done = std::move(done)](std::exception_ptr error) { done(std::move(error), *result); };
    if (shared_) {
      // One statement does the whole write on PostgreSQL (see RecordWrite), after the account's lock: sent
      // with the batch's other writes at once.
      Writer::Steps steps{{{Stmt::AccountLock, {account}},
                           {Stmt::RecordWrite, {account, write.data, clock_.NowMs(), BaseOf(write), write.score}}},
                          [result](std::vector<SqlRows>& rows) { *result = ResultOf(rows.at(1).at(0)); }};
      writer_.Submit(account, std::move(steps), std::move(answer));
      return;
    }
    auto data = std::make_shared<std::string>(write.data);
    auto committed = [this, account, result, data, answer = std::move(answer)](std::exception_ptr error) {
      if (!error && result->stored) records_.Put(account, StoredRecord{std::move(*data), result->version});
      answer(std::move(error));
    };
    writer_.Submit(account, [this, account, result, write = std::move(write)](SqlConnection& c) { *result = Store(c, account, write); },
                   std::move(committed));
  }

  std::optional<StoredRecord> GetRecord(std::int64_t account) override {
    if (shared_) return ReadRecord(account);
    RecordCache::Found found = records_.Find(account);
    if (found.hit) return std::move(found.record);
    auto record = ReadRecord(account);
    records_.Fill(account, record, found.epoch);
    return record;
  }

  bool ReadsLater() override {
    LoopReader* r = Reader();
    return r && r->Ready();
  }

  void AccountByTokenHashLater(const std::string& hash, Later<std::optional<Account>> done) override {
    LoopReader* r = Reader();
    if (!r) return Storage::AccountByTokenHashLater(hash, std::move(done));
    if (auto a = tokens_.Find(hash)) return done(nullptr, std::move(a));
    r->Send(Stmt::AccountByToken, {hash}, [this, hash, done = std::move(done)](const std::exception_ptr& e, const SqlRows& rows) {
      if (e || rows.empty()) return done(e, std::nullopt);
      Account a = AccountFrom(rows[0]);
      tokens_.Put(hash, a);
      done(nullptr, std::move(a));
    });
  }

  void AdmitRequestLater(std::int64_t account, std::int64_t window, std::int64_t limit, Later<bool> done) override {
    LoopReader* r = Reader();
    if (!r) return Storage::AdmitRequestLater(account, window, limit, std::move(done));
    auto d = counts_.Count(account, window, limit);
    if (d.hits == 0) return done(nullptr, d.admitted);
    r->Send(Stmt::RateAdd, {account, window, d.hits},
            [this, account, window, limit, hits = d.hits, done = std::move(done)](const std::exception_ptr& e, const SqlRows& rows) {
              if (e || rows.empty()) {
                counts_.Unmerge(account, window, hits);
                return done(e ? e : std::make_exception_ptr(SqlError(SqlError::Kind::Other, "no count")), false);
              }
              done(nullptr, counts_.Merged(account, window, limit, ToInt(rows[0][0])));
            });
  }

  void GetRecordLater(std::int64_t account, Later<std::optional<StoredRecord>> done) override {
    LoopReader* r = Reader();
    if (!r) return Storage::GetRecordLater(account, std::move(done));
    r->Send(Stmt::RecordGet, {account}, [done = std::move(done)](const std::exception_ptr& e, const SqlRows& rows) {
      if (e) return done(e, std::nullopt);
      done(nullptr, RecordFrom(rows));
    });
  }

  std::vector<RecordVersion> History(std::int64_t account) override {
    return Read([&](SqlConnection& c) {
      std::vector<RecordVersion> out;
      for (auto& r : Q(c, Stmt::HistoryList, {account}))
        out.push_back({ToInt(r[0]), ToInt(r[1]), r[2].value_or("")});
      return out;
    });
  }

  bool RestoreVersion(std::int64_t account, std::int64_t version) override {
    bool restored = writer_.Run(account, [&](SqlConnection& c) {
      auto kept = Q(c, Stmt::HistoryList, {account});
      if (kept.empty() || version <= ToInt(kept.front()[0]) - kKeptVersions) return false;
      auto rows = Q(c, Stmt::HistoryGet, {account, version});
      if (rows.empty() || !rows[0][0]) return false;
      Store(c, account, RecordWrite{*rows[0][0], RecordScore(*rows[0][0])});
      return true;
    });
    if (restored && !marker_.empty()) RecordCache::Restored(marker_);
    return restored;
  }

  bool SetArea(std::int64_t account, const std::string& area) override {
    return writer_.Run(account, [&](SqlConnection& c) {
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
    return Read([&](SqlConnection& c) {
      std::vector<ProvinceScore> out;
      for (auto& r : Q(c, Stmt::RankList, {})) out.push_back({r[0].value_or(""), ToInt(r[1])});
      return out;
    });
  }

  void SetValues(std::int64_t account, const std::vector<std::pair<std::string, std::string>>& kv) override {
    writer_.Run(account, [&](SqlConnection& c) {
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
    return writer_.Run(std::min(a, b), [&](SqlConnection& c) {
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
    return Read([&](SqlConnection& c) {
      std::vector<FriendEntry> out;
      for (auto& r : Q(c, Stmt::FriendsRanking, {account, key}))
        out.push_back({ToInt(r[0]), r[1].value_or(""), r[2].value_or(""), r[3].value_or("")});
      return out;
    });
  }

  SignInState ClaimSignIn(std::int64_t account, std::int64_t day) override {
    return writer_.Run(account, [&](SqlConnection& c) {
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
    return Read([&](SqlConnection& c) {
      auto rows = Q(c, Stmt::SignInGet, {account});
      return SignInState{false, rows.empty() ? 0 : ToInt(rows[0][0]), rows.empty() ? 0 : ToInt(rows[0][1])};
    });
  }

  bool AdmitRequest(std::int64_t account, std::int64_t windowStart, std::int64_t limit) override {
    if (!shared_) return local_.Hit(account, windowStart) <= limit;
    return counts_.Admit(account, windowStart, limit, [this](std::int64_t id, std::int64_t window, std::int64_t hits) {
      return writer_.Run(id, [&](SqlConnection& c) { return ToInt(Q(c, Stmt::RateAdd, {id, window, hits}).at(0)[0]); });
    });
  }

  std::int64_t CountEvent(const std::string& name, std::int64_t windowStart) override {
    if (!shared_) return events_.Hit(name, windowStart);
    return writer_.Run(0, [&](SqlConnection& c) { return ToInt(Q(c, Stmt::EventCount, {name, windowStart}).at(0)[0]); });
  }

 private:
  // This thread's loop reader, made on first use; none off the serving loops or without pipelines.
  LoopReader* Reader() {
    EventLoop* loop = pipelines_ ? EventLoop::Current() : nullptr;
    if (!loop) return nullptr;
    thread_local std::unordered_map<std::uint64_t, std::unique_ptr<LoopReader>> readers;
    auto& r = readers[id_];
    if (!r) r = std::make_unique<LoopReader>(*loop, pipelines_);
    return r.get();
  }

  // The account's area, read under the account's lock where writes run side by side (PostgreSQL).
  Stmt Lock() const { return shared_ ? Stmt::AccountLock : Stmt::AccountArea; }

  static SqlRows Q(SqlConnection& c, Stmt id, std::initializer_list<SqlParam> params) {
    return c.Query(id, std::span<const SqlParam>(params.begin(), params.size()));
  }

  std::optional<Account> FindAccount(Stmt by, const std::string& key) {
    return Read([&](SqlConnection& c) -> std::optional<Account> {
      auto rows = Q(c, by, {key});
      if (rows.empty()) return std::nullopt;
      return AccountFrom(rows[0]);
    });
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
    std::int64_t now = clock_.NowMs();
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

  // PostgreSQL runs one connection's statements one after the other: one committing thread keeps one server
  // process busy and carries less than half the writes that many do. Its batches lock their accounts in
  // account order, so that batches of several threads and processes cannot deadlock.
  static constexpr unsigned kCommitters = 32;
  static constexpr std::size_t kBatch = 32;

  // The committing thread's connection: SQLite's keeps its cache warm and never checkpoints itself.
  static ConnectionPool::Factory WriterConnection(const ConnectionPool::Factory& factory, bool shared) {
    if (shared) return factory;
    return [factory] {
      auto c = factory();
      c->Execute("PRAGMA wal_autocheckpoint=0");
      return c;
    };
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
        counts_.Merge([this](const std::vector<std::array<std::int64_t, 3>>& hits) {
          return writer_.Run(0, [&](SqlConnection& c) {
            std::vector<std::int64_t> totals;
            for (const auto& [id, window, n] : hits) totals.push_back(ToInt(Q(c, Stmt::RateAdd, {id, window, n}).at(0)[0]));
            return totals;
          });
        });
        if (round % 600 == 0)
          writer_.Run(0, [&](SqlConnection& c) { Q(c, Stmt::EventPrune, {clock_.NowMs() / 1000 - 2 * 86400}); });
      } catch (const SqlError&) {
        // The database is away: the counts stay here for the next round.
      }
    }
  }

  std::optional<StoredRecord> ReadRecord(std::int64_t account) {
    return Read([&](SqlConnection& c) { return RecordFrom(Q(c, Stmt::RecordGet, {account})); });
  }

  // Runs fn's reads as single statements, again when the database asks for a retry or the connection was
  // lost.
  template <class Fn>
  auto Read(Fn&& fn) -> decltype(fn(std::declval<SqlConnection&>())) {
    for (int attempt = 0;; ++attempt) {
      auto lease = pool_.Acquire();
      try {
        return fn(*lease);
      } catch (const SqlError& e) {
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
        Q(*lease, Stmt::MigrationRecord, {std::int64_t{m.version}, clock_.NowMs()});
        lease->Execute(m.script);
        lease->Commit();
      } catch (const SqlError& e) {
        lease->Rollback();
        if (e.kind() != SqlError::Kind::UniqueViolation) throw;
      }
    }
  }

  inline static std::atomic<std::uint64_t> made_{0};
  const std::uint64_t id_ = ++made_;  // this storage's readers among those of the thread
  LoopReader::Open pipelines_;
  ConnectionPool pool_;  // reads
  bool shared_;
  const WallClock& clock_;
  LocalCounter local_;
  LocalEvents events_;
  SharedCounter counts_;
  AccountCache tokens_;
  std::string marker_;  // of the record caches on the database (SQLite)
  RecordCache records_;  // unused when shared_
  Writer writer_;
  std::mutex mergeMutex_;
  std::condition_variable mergeWake_;
  bool closing_ = false;
  std::thread maintenance_;  // last: it uses the members above
};

}  // namespace

std::unique_ptr<Storage> OpenStorage(const std::string& database, unsigned poolSize, DatabaseTimeouts t,
                                     const WallClock& clock) {
  if (database.rfind("sqlite:", 0) == 0) {
    std::string path = database.substr(7);
    // One process owns a SQLite file, so request counts may stay in memory.
    auto storage = std::make_unique<SqlStorage>([path, t] { return OpenSqlite(path, t); }, poolSize, false, t, clock);
    storage->KeepRecords(path + ".restores");
    return storage;
  }
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) {
    return std::make_unique<SqlStorage>([database, t] { return OpenPostgres(database, t); }, poolSize, true, t, clock,
                                        [database, t] { return OpenPostgresPipeline(database, t); });
  }
  throw SqlError(SqlError::Kind::Other, "unknown database (want sqlite:PATH or postgresql://...)");
}

}  // namespace cloud
