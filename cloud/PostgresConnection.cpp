#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>

#include "cloud/Sql.h"

namespace cloud {
namespace {

struct ResultGuard {
  PGresult* r;
  ~ResultGuard() { PQclear(r); }
};

struct Params {
  explicit Params(std::span<const SqlParam> params) {
    for (const auto& p : params) {
      if (auto* n = std::get_if<std::int64_t>(&p)) texts.push_back(std::to_string(*n));
      else texts.push_back(std::get<std::string>(p));
    }
    for (const auto& t : texts) {
      values.push_back(t.c_str());
      lengths.push_back(static_cast<int>(t.size()));
    }
  }
  int Count() const { return static_cast<int>(values.size()); }
  std::vector<std::string> texts;
  std::vector<const char*> values;
  std::vector<int> lengths;
};

SqlRows RowsOf(PGresult* res) {
  SqlRows rows;
  int nrows = PQntuples(res), ncols = PQnfields(res);
  rows.reserve(static_cast<std::size_t>(nrows));
  for (int r = 0; r < nrows; ++r) {
    SqlRow row(static_cast<std::size_t>(ncols));
    for (int c = 0; c < ncols; ++c) {
      if (PQgetisnull(res, r, c)) continue;
      row[static_cast<std::size_t>(c)] =
          std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The error a failed result reports.
SqlError ErrorOf(PGconn* conn, PGresult* res) {
  if (PQstatus(conn) != CONNECTION_OK)
    return SqlError(SqlError::Kind::Broken, std::string("PostgreSQL connection lost: ") + PQerrorMessage(conn));
  const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
  // The primary message only: the detail lines may quote stored values.
  const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
  std::string msg = std::string("PostgreSQL: ") + (primary ? primary : "error") + " (" + (state ? state : "") + ")";
  if (state && std::strcmp(state, "23505") == 0) return SqlError(SqlError::Kind::UniqueViolation, msg);
  // Serialization failures and deadlocks: the transaction may simply be run again.
  if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0))
    return SqlError(SqlError::Kind::Retry, msg);
  return SqlError(SqlError::Kind::Other, msg);
}

class PostgresConnection final : public SqlConnection {
 public:
  PostgresConnection(const std::string& url, DatabaseTimeouts timeouts) : timeouts_(timeouts) {
    // Opened without blocking, so that a server that accepts and then says nothing costs only the wait.
    const char* keys[] = {"dbname", nullptr};
    const char* values[] = {url.c_str(), nullptr};
    conn_ = PQconnectStartParams(keys, values, 1);
    auto deadline = Clock::now() + timeouts_.poolWait;
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    bool late = false;
    while (conn_ && PQstatus(conn_) != CONNECTION_BAD && st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
      if (!WaitSocket(st == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
        late = true;
        break;
      }
      st = PQconnectPoll(conn_);
    }
    if (!conn_ || late || PQstatus(conn_) != CONNECTION_OK) {
      // libpq's message names host and port, never the password.
      std::string msg = late ? "no answer within " + std::to_string(timeouts_.poolWait.count()) + " ms"
                             : conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      conn_ = nullptr;
      throw SqlError(late ? SqlError::Kind::Timeout : SqlError::Kind::Broken, "cannot connect to PostgreSQL: " + msg);
    }
    // Statements outside a write transaction (the request counts) need not wait for the disk; every
    // write transaction does (Begin), so a record is on disk before its answer. A statement past its time
    // is cancelled by the server; one the server does not answer at all is given up here (Await).
    Execute("SET client_min_messages = warning; SET synchronous_commit = off; SET statement_timeout = " +
            std::to_string(timeouts_.statement.count()));
  }
  ~PostgresConnection() override { PQfinish(conn_); }

  void Execute(const std::string& script) override {
    ResultGuard res{Exchange(PQsendQuery(conn_, script.c_str()))};
    Check(res.r, PGRES_COMMAND_OK);
  }

  SqlRows Query(Stmt id, std::span<const SqlParam> params) override {
    Params p(params);
    std::string name = Prepared(id);
    ResultGuard res{Exchange(
        PQsendQueryPrepared(conn_, name.c_str(), p.Count(), p.values.data(), p.lengths.data(), nullptr, 0))};
    return Rows(res.r);
  }

  // BEGIN, the steps and COMMIT in libpq's pipeline: one exchange with the server.
  std::vector<SqlRows> WriteAll(const std::vector<Step>& steps) override {
    std::vector<std::string> names;
    for (const auto& s : steps) names.push_back(Prepared(s.id));
    if (PQenterPipelineMode(conn_) != 1) return SqlConnection::WriteAll(steps);
    auto plain = [&](const char* sql) { return PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0); };
    bool sent = plain("BEGIN") && plain("SET LOCAL synchronous_commit = on");
    for (std::size_t i = 0; sent && i < steps.size(); ++i) {
      Params p(steps[i].params);
      sent = PQsendQueryPrepared(conn_, names[i].c_str(), p.Count(), p.values.data(), p.lengths.data(), nullptr, 0);
    }
    sent = sent && plain("COMMIT") && PQpipelineSync(conn_);
    std::vector<SqlRows> out;
    std::optional<SqlError> failure;
    if (!sent) failure = SqlError(SqlError::Kind::Broken, std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    // Results: one per query (each followed by a null), then the sync.
    std::size_t queries = steps.size() + 3;
    auto deadline = Clock::now() + timeouts_.statement;
    for (std::size_t q = 0, nulls = 0; sent;) {
      if (!Await(deadline)) GiveUp();
      PGresult* r = PQgetResult(conn_);
      if (!r) {
        if (++nulls > queries + 2) break;
        continue;
      }
      ResultGuard guard{r};
      ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_PIPELINE_SYNC) break;
      ++q;
      if (failure || st == PGRES_PIPELINE_ABORTED) continue;
      try {
        if (q >= 3 && q < queries) out.push_back(Rows(r));
        else Check(r, PGRES_COMMAND_OK);
      } catch (const SqlError& e) {
        failure = e;
      }
    }
    PQexitPipelineMode(conn_);
    if (failure) {
      Rollback();
      throw *failure;
    }
    return out;
  }

  std::string Prepared(Stmt id) {
    auto index = static_cast<std::size_t>(id);
    std::string name = "s" + std::to_string(index);
    if (!prepared_[index]) {
      ResultGuard res{Exchange(PQsendPrepare(conn_, name.c_str(), StatementText(id), 0, nullptr))};
      Check(res.r, PGRES_COMMAND_OK);
      prepared_[index] = true;
    }
    return name;
  }

  SqlRows Rows(PGresult* res) {
    if (PQresultStatus(res) != PGRES_TUPLES_OK) Check(res, PGRES_COMMAND_OK);
    return RowsOf(res);
  }

  void Begin(bool write) override { Execute(write ? "BEGIN; SET LOCAL synchronous_commit = on" : "BEGIN"); }
  void Commit() override { Execute("COMMIT"); }
  void Rollback() noexcept override {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      try {
        PQclear(Exchange(PQsendQuery(conn_, "ROLLBACK")));
      } catch (const SqlError&) {
        // given up: the server ends the transaction with the connection
      }
    }
  }
  bool Healthy() const override { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

 private:
  void Check(PGresult* res, ExecStatusType want) {
    if (PQresultStatus(res) != want) throw ErrorOf(conn_, res);
  }

  using Clock = std::chrono::steady_clock;

  // Until the socket is ready for events, or the deadline; false when the deadline passed.
  bool WaitSocket(short events, Clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{PQsocket(conn_), events, 0};
      int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
      if (n > 0 || (n < 0 && errno != EINTR)) return true;
    }
  }
  // Until a whole result can be taken without blocking; false when the deadline passed.
  bool Await(Clock::time_point deadline) {
    while (PQisBusy(conn_)) {
      if (!WaitSocket(POLLIN, deadline)) return false;
      if (!PQconsumeInput(conn_)) return true;  // the error comes with the result
    }
    return true;
  }
  // The server did not answer in time: what it will do with what was sent is unknown, so the connection
  // is dropped (the pool opens another) and the statement reported as timed out.
  [[noreturn]] void GiveUp() {
    PQfinish(conn_);
    conn_ = nullptr;
    throw SqlError(SqlError::Kind::Timeout,
                   "PostgreSQL did not answer within " + std::to_string(timeouts_.statement.count()) + " ms");
  }
  // The results of what was just sent (sent: the PQsend call's answer), as PQexec gives them: the last.
  PGresult* Exchange(int sent) {
    if (!sent) return nullptr;
    auto deadline = Clock::now() + timeouts_.statement;
    PGresult* last = nullptr;
    for (;;) {
      if (!Await(deadline)) {
        PQclear(last);
        GiveUp();
      }
      PGresult* r = PQgetResult(conn_);
      if (!r) return last;
      PQclear(last);
      last = r;
    }
  }

  DatabaseTimeouts timeouts_;
  PGconn* conn_ = nullptr;
  std::array<bool, static_cast<std::size_t>(Stmt::Count)> prepared_{};
};

// A connection in libpq's pipeline mode that never blocks (see SqlPipeline). A flush ends its statements
// with one sync: one exchange, and one implicit transaction on the server, for all of them.
class PostgresPipeline final : public SqlPipeline {
 public:
  PostgresPipeline(const std::string& url, DatabaseTimeouts timeouts) : timeouts_(timeouts), started_(Clock::now()) {
    const char* keys[] = {"dbname", nullptr};
    const char* values[] = {url.c_str(), nullptr};
    conn_ = PQconnectStartParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) Break(SqlError::Kind::Broken, "cannot connect to PostgreSQL");
  }
  // Nothing is pending by then: the loop that drives it answered every request before it stopped.
  ~PostgresPipeline() override { PQfinish(conn_); }
  PostgresPipeline(const PostgresPipeline&) = delete;
  PostgresPipeline& operator=(const PostgresPipeline&) = delete;

  bool Ready() const override { return state_ == State::Ready; }
  bool Broken() const override { return state_ == State::Broken; }
  int Socket() const override { return conn_ ? PQsocket(conn_) : -1; }
  bool WantsWrite() const override {
    return state_ == State::Connecting ? polling_ == PGRES_POLLING_WRITING : state_ == State::Ready && unflushed_;
  }
  std::size_t Pending() const override { return queries_; }

  void Send(Stmt id, std::vector<SqlParam> params, Done done) override {
    if (state_ != State::Ready) {
      done(std::make_exception_ptr(SqlError(SqlError::Kind::Broken, "PostgreSQL: not connected")), {});
      return;
    }
    auto index = static_cast<std::size_t>(id);
    std::string name = "s" + std::to_string(index);
    bool sent = true;
    if (!prepared_[index]) {
      sent = PQsendPrepare(conn_, name.c_str(), StatementText(id), 0, nullptr) == 1;
      entries_.push_back({Entry::Kind::Other, {}, {}, {}, Clock::now(), false});
      prepared_[index] = true;
    }
    Params p(params);
    sent = sent && PQsendQueryPrepared(conn_, name.c_str(), p.Count(), p.values.data(), p.lengths.data(), nullptr, 0) == 1;
    entries_.push_back({Entry::Kind::Query, std::move(done), {}, {}, Clock::now(), false});
    ++queries_;
    unsynced_ = true;
    if (!sent) return Break(SqlError::Kind::Broken, std::string("PostgreSQL: ") + PQerrorMessage(conn_));
  }

  void Flush() override {
    if (state_ != State::Ready || !unsynced_) return;
    unsynced_ = false;
    if (PQpipelineSync(conn_) != 1) return Break(SqlError::Kind::Broken, std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    entries_.push_back({Entry::Kind::Sync, {}, {}, {}, Clock::now(), false});
    int left = PQflush(conn_);
    if (left < 0) return Break(SqlError::Kind::Broken, std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    unflushed_ = left == 1;
  }

  void OnEvents() override {
    if (state_ == State::Connecting) return Connect();
    if (state_ != State::Ready) return;
    if (unflushed_) {
      int left = PQflush(conn_);
      if (left < 0) return Break(SqlError::Kind::Broken, std::string("PostgreSQL: ") + PQerrorMessage(conn_));
      unflushed_ = left == 1;
    }
    if (!PQconsumeInput(conn_)) return Break(SqlError::Kind::Broken, std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    Drain();
  }

  void Expire() override {
    auto now = Clock::now();
    if (state_ == State::Connecting && now - started_ > timeouts_.poolWait)
      return Break(SqlError::Kind::Timeout, "PostgreSQL: no connection within " + std::to_string(timeouts_.poolWait.count()) + " ms");
    // The server cancels a slow statement itself; one it does not answer at all is given up here.
    if (state_ == State::Ready && !entries_.empty() && now - entries_.front().sent > timeouts_.statement)
      Break(SqlError::Kind::Timeout,
            "PostgreSQL did not answer within " + std::to_string(timeouts_.statement.count()) + " ms");
  }

 private:
  using Clock = std::chrono::steady_clock;
  enum class State { Connecting, Ready, Broken };
  struct Entry {
    enum class Kind { Query, Other, Sync } kind;
    Done done;
    SqlRows rows;
    std::exception_ptr error;
    Clock::time_point sent;
    bool answered;  // its result came; the null after it ends it
  };

  void Connect() {
    polling_ = PQconnectPoll(conn_);
    if (polling_ == PGRES_POLLING_FAILED)
      return Break(SqlError::Kind::Broken, std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(conn_));
    if (polling_ != PGRES_POLLING_OK) return;
    if (PQsetnonblocking(conn_, 1) != 0 || PQenterPipelineMode(conn_) != 1)
      return Break(SqlError::Kind::Broken, "PostgreSQL: no pipeline mode");
    state_ = State::Ready;
    // As the other connections: the request counts need not wait for the disk.
    std::string setup = "SET statement_timeout = " + std::to_string(timeouts_.statement.count());
    for (const char* sql : {setup.c_str(), "SET synchronous_commit = off"}) {
      PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
      entries_.push_back({Entry::Kind::Other, {}, {}, {}, Clock::now(), false});
    }
    if (PQpipelineSync(conn_) != 1) return Break(SqlError::Kind::Broken, std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    entries_.push_back({Entry::Kind::Sync, {}, {}, {}, Clock::now(), false});
    unflushed_ = true;
  }

  // Takes every result that has come whole, answering its statement.
  void Drain() {
    while (state_ == State::Ready && !entries_.empty() && !PQisBusy(conn_)) {
      PGresult* r = PQgetResult(conn_);
      Entry& front = entries_.front();
      if (!r) {
        if (front.kind == Entry::Kind::Sync || !front.answered) return Break(SqlError::Kind::Broken, "PostgreSQL: out of step");
        Entry done = std::move(front);
        entries_.pop_front();
        if (done.kind != Entry::Kind::Query) continue;
        --queries_;
        done.done(done.error, std::move(done.rows));
        continue;
      }
      ResultGuard guard{r};
      ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_PIPELINE_SYNC) {
        if (front.kind != Entry::Kind::Sync) return Break(SqlError::Kind::Broken, "PostgreSQL: out of step");
        entries_.pop_front();
        continue;
      }
      if (front.kind == Entry::Kind::Sync) return Break(SqlError::Kind::Broken, "PostgreSQL: out of step");
      if (front.answered) continue;
      front.answered = true;
      if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) front.rows = RowsOf(r);
      else if (st == PGRES_PIPELINE_ABORTED) front.error = std::make_exception_ptr(SqlError(SqlError::Kind::Retry, "PostgreSQL: aborted"));
      else front.error = std::make_exception_ptr(ErrorOf(conn_, r));
    }
  }

  // Every statement still waiting fails with this; the pipeline is done.
  void Break(SqlError::Kind kind, const std::string& message) {
    state_ = State::Broken;
    std::deque<Entry> failed;
    failed.swap(entries_);
    queries_ = 0;
    for (Entry& e : failed)
      if (e.kind == Entry::Kind::Query) e.done(std::make_exception_ptr(SqlError(kind, message)), {});
  }

  DatabaseTimeouts timeouts_;
  Clock::time_point started_;
  PGconn* conn_ = nullptr;
  State state_ = State::Connecting;
  PostgresPollingStatusType polling_ = PGRES_POLLING_WRITING;
  bool unflushed_ = false;  // sent to libpq, not all given to the socket yet
  bool unsynced_ = false;   // statements since the last sync
  std::deque<Entry> entries_;
  std::size_t queries_ = 0;
  std::array<bool, static_cast<std::size_t>(Stmt::Count)> prepared_{};
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url, DatabaseTimeouts timeouts) {
  return std::make_unique<PostgresConnection>(url, timeouts);
}

std::unique_ptr<SqlPipeline> OpenPostgresPipeline(const std::string& url, DatabaseTimeouts timeouts) {
  return std::make_unique<PostgresPipeline>(url, timeouts);
}

}  // namespace cloud
