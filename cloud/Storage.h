#pragma once
// What the service keeps: accounts, the players' records with their history, cloud values, friends and the
// province sums. One interface, one implementation over SQL (SqlStorage) for SQLite and PostgreSQL.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/WallClock.h"
#include "cloud/Timeouts.h"

namespace cloud {

struct Account {
  std::int64_t id = 0;
  std::string nickname;
  std::string avatar;  // picture id under /v1/avatars/
  std::string inviteCode;
};

struct NewAccount {
  std::string tokenHash;
  std::string nickname;
  std::string avatar;
};

struct RecordVersion {
  std::int64_t version = 0;
  std::int64_t savedAtMs = 0;
  std::string data;
};

// A record write: the record, the score it tells, and the version it builds on when it is conditional.
struct RecordWrite {
  std::string data;                  // the record's JSON text, checked and in member order
  std::int64_t score = 0;            // RecordScore of the record
  bool conditional = false;          // store only while `base` is the latest version
  std::optional<std::int64_t> base;  // none: only while the player has no record
};

struct WriteResult {
  bool stored = false;
  std::int64_t version = 0;            // stored: the new version; refused: the latest one (0: no record)
  std::optional<std::string> current;  // refused: the latest record, when there is one
};

// The answer of a write made later: its error, or null and its result.
using WriteDone = std::function<void(std::exception_ptr, const WriteResult&)>;

struct StoredRecord {
  std::string data;
  std::int64_t version = 0;
};

struct ProvinceScore {
  std::string area;
  std::int64_t score = 0;
};

struct FriendEntry {
  std::int64_t id = 0;
  std::string nickname;
  std::string avatar;
  std::string value;  // empty when the player has none
};

// A player's seven-day sign-in: the day of the last claim (the player's own calendar day, as days since
// 1970-01-01) and the days claimed in a row up to it (1..7).
struct SignInState {
  bool claimedNow = false;
  std::int64_t day = 0;
  std::int64_t streak = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // Makes the account with a fresh unique invite code.
  virtual Account CreateAccount(const NewAccount& account) = 0;
  virtual std::optional<Account> AccountByTokenHash(const std::string& tokenHash) = 0;
  virtual std::optional<Account> AccountByInvite(const std::string& inviteCode) = 0;

  // Stores the record as a new version (the last 20 are kept) and makes the score it tells the player's
  // "score" value, in one transaction. A conditional write stores only when it still builds on the latest
  // version; otherwise nothing changes and the result holds the latest record. Answered through done (with
  // the error, or null and the result once committed) on the storage's committing thread, after the call
  // returns.
  virtual void PutRecord(std::int64_t account, RecordWrite write, WriteDone done) = 0;
  virtual std::optional<StoredRecord> GetRecord(std::int64_t account) = 0;
  virtual std::vector<RecordVersion> History(std::int64_t account) = 0;
  // Stores the data of an earlier version as the newest one; false when that version is not kept.
  virtual bool RestoreVersion(std::int64_t account, std::int64_t version) = 0;

  // The player's province, chosen once: false, changing nothing, when the player holds another one. The
  // province's sum takes the player's score at once.
  virtual bool SetArea(std::int64_t account, const std::string& area) = 0;
  virtual std::vector<ProvinceScore> Rank() = 0;
  // A "score" value counts only while the player has no record (the record's own score wins); it must be
  // a decimal from 0 to 2^31-1 (the caller checks).
  virtual void SetValues(std::int64_t account, const std::vector<std::pair<std::string, std::string>>& kv) = 0;

  // Makes a and b friends unless one of them already has maxFriends others (false, nothing changed); true
  // when they are friends afterwards.
  virtual bool AddFriends(std::int64_t a, std::int64_t b, std::int64_t maxFriends) = 0;
  virtual std::vector<FriendEntry> FriendsWithValue(std::int64_t account, const std::string& key) = 0;

  // Claims the day for the account when it is later than the last day claimed, in one statement, so that
  // two devices asking at once claim it once; the cloud values "signInDay" and "signInStreak" follow in the
  // same transaction. Answers the state after the call and whether this call claimed.
  virtual SignInState ClaimSignIn(std::int64_t account, std::int64_t day) = 0;
  // The state as it stands, nothing claimed (day and streak 0 when nothing ever was).
  virtual SignInState SignInOf(std::int64_t account) = 0;

  // Counts one request of the account in the minute starting at windowStart: false when the account has had
  // more than limit requests in it. Exact on one process; where several processes share the database the
  // count is merged into it in batches, so together they may let through a little more (see README).
  virtual bool AdmitRequest(std::int64_t account, std::int64_t windowStart, std::int64_t limit) = 0;
  // Counts one event under name (an address's new accounts, a player's friend requests) in the window that
  // starts at windowStart, exactly, across every process on the database; answers the count so far.
  virtual std::int64_t CountEvent(const std::string& name, std::int64_t windowStart) = 0;

  // The reads a request needs on its way, in forms that answer later. Where ReadsLater() is true (this
  // thread runs an event loop with a database connection of its own, ready), they never block it and
  // answer on this thread from the loop; elsewhere they block as the plain calls and answer before they
  // return.
  template <class T>
  using Later = std::function<void(std::exception_ptr, T)>;
  virtual bool ReadsLater() { return false; }
  virtual void AccountByTokenHashLater(const std::string& tokenHash, Later<std::optional<Account>> done) {
    Now(std::move(done), [&] { return AccountByTokenHash(tokenHash); });
  }
  virtual void AdmitRequestLater(std::int64_t account, std::int64_t windowStart, std::int64_t limit, Later<bool> done) {
    Now(std::move(done), [&] { return AdmitRequest(account, windowStart, limit); });
  }
  virtual void GetRecordLater(std::int64_t account, Later<std::optional<StoredRecord>> done) {
    Now(std::move(done), [&] { return GetRecord(account); });
  }

 protected:
  template <class T, class Fn>
  static void Now(Later<T> done, Fn&& fn) {
    const Later<T> answer = std::move(done);
    T value{};
    try {
      value = fn();
    } catch (...) {
      return answer(std::current_exception(), T{});
    }
    answer(nullptr, std::move(value));
  }
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://"). poolSize: connections kept open for reads (the
// writes have one of their own). clock: the times stored with accounts and records.
std::unique_ptr<Storage> OpenStorage(const std::string& database, unsigned poolSize, DatabaseTimeouts timeouts = {},
                                     const WallClock& clock = TheSystemClock());

}  // namespace cloud
