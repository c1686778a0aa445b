#pragma once
// The one SQL dialect both databases speak: the same schema and statements, positional text parameters
// ($1, $2 ...) and text results. A connection is used by one thread at a time (see ConnectionPool).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "cloud/Timeouts.h"

namespace cloud {

using SqlParam = std::variant<std::int64_t, std::string>;
using SqlValue = std::optional<std::string>;  // NULL is nullopt
using SqlRow = std::vector<SqlValue>;
using SqlRows = std::vector<SqlRow>;

class SqlError : public std::runtime_error {
 public:
  enum class Kind { Other, UniqueViolation, Retry, Broken, Timeout };
  SqlError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Every statement the service runs, by number; the texts are in Schema.cpp.
enum class Stmt : int {
  AccountInsert,
  AccountByToken,
  AccountByInvite,
  AccountLock,
  AccountArea,
  AccountSetArea,
  RecordUpsert,
  RecordGet,
  RecordVersion,
  HistoryInsertValues,
  HistoryPrune,
  HistoryList,
  HistoryGet,
  ValueGet,
  ValueUpsert,
  ProvinceAdd,
  RankList,
  FriendAdd,
  FriendsRanking,
  RateAdd,
  EventCount,
  EventPrune,
  FriendCount,
  FriendExists,
  RecordWrite,
  SignInClaim,
  SignInGet,
  MigrationList,
  MigrationRecord,
  Count
};
const char* StatementText(Stmt id);

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // A script of statements without parameters (migrations).
  virtual void Execute(const std::string& script) = 0;
  virtual SqlRows Query(Stmt id, std::span<const SqlParam> params) = 0;
  // A write transaction of several statements, sent at once where the database allows (PostgreSQL's
  // pipeline); answers the rows of each statement. The statements may not depend on each other's answers.
  struct Step {
    Stmt id;
    std::vector<SqlParam> params;
  };
  virtual std::vector<SqlRows> WriteAll(const std::vector<Step>& steps);
  // write: the transaction will write (SQLite takes the write lock at once, so it never has to upgrade).
  virtual void Begin(bool write) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;
  // False once the connection is lost; the pool then replaces it.
  virtual bool Healthy() const = 0;
};

// Statements sent without waiting for the ones before, answered in order through their callbacks. It
// never blocks: whoever drives it watches Socket() (for writing too while WantsWrite()) and calls OnEvents,
// calls Flush once it has sent what it has for now, and Expire now and then, which fails every statement
// past the statement timeout. The statements of one flush run as one group: one that fails fails the
// ones after it in the group (as Retry).
class SqlPipeline {
 public:
  using Done = std::function<void(std::exception_ptr, SqlRows)>;
  virtual ~SqlPipeline() = default;
  // Connected and taking statements; false while it connects and once it broke (it then stays broken).
  virtual bool Ready() const = 0;
  virtual bool Broken() const = 0;
  virtual int Socket() const = 0;
  virtual bool WantsWrite() const = 0;
  virtual std::size_t Pending() const = 0;
  virtual void Send(Stmt id, std::vector<SqlParam> params, Done done) = 0;
  virtual void Flush() = 0;
  virtual void OnEvents() = 0;
  virtual void Expire() = 0;
};

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path, DatabaseTimeouts timeouts = {});
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url, DatabaseTimeouts timeouts = {});
// Starts connecting at once; the connection is made as OnEvents is called.
std::unique_ptr<SqlPipeline> OpenPostgresPipeline(const std::string& url, DatabaseTimeouts timeouts = {});

}  // namespace cloud
