// The storage's one committing thread: the writes that wait together go in one transaction in the order of
// their keys, a write that fails leaves the others of its batch in, and a caller that waits gets its own
// answer or error.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "cloud/Writer.h"

namespace {

using cloud::SqlError;

// A connection that keeps what each committed transaction wrote; a negative number is refused.
struct Committed {
  std::mutex mutex;
  int commits = 0;
  std::vector<std::int64_t> values;
};

class FakeConnection final : public cloud::SqlConnection {
 public:
  explicit FakeConnection(Committed& out) : out_(out) {}
  void Execute(const std::string&) override {}
  cloud::SqlRows Query(cloud::Stmt, std::span<const cloud::SqlParam> params) override {
    std::int64_t n = std::get<std::int64_t>(params[0]);
    if (n < 0) throw SqlError(SqlError::Kind::Other, "refused");
    open_.push_back(n);
    return {};
  }
  void Begin(bool) override { open_.clear(); }
  void Commit() override {
    std::lock_guard lock(out_.mutex);
    ++out_.commits;
    out_.values.insert(out_.values.end(), open_.begin(), open_.end());
    open_.clear();
  }
  void Rollback() noexcept override { open_.clear(); }
  bool Healthy() const override { return true; }

 private:
  Committed& out_;
  std::vector<std::int64_t> open_;
};

void Put(cloud::SqlConnection& c, std::int64_t n) {
  cloud::SqlParam p = n;
  c.Query(cloud::Stmt::ValueUpsert, std::span<const cloud::SqlParam>(&p, 1));
}

TEST(Writer, WritesWaitingTogetherCommitOnceInKeyOrderAndAFailedOneLeavesTheRestIn) {
  Committed committed;
  std::vector<std::exception_ptr> errors(6);
  // The first write holds the committing thread, so that the others queue behind it.
  std::promise<void> release, holding;
  std::shared_future<void> released = release.get_future().share();
  {
    cloud::Writer writer([&] { return std::make_unique<FakeConnection>(committed); });
    writer.Submit(0, [&](cloud::SqlConnection& c) { holding.set_value(); released.wait(); Put(c, 100); }, [](const std::exception_ptr&) {});
    holding.get_future().wait();
    const std::int64_t values[] = {5, 4, -3, 2, 1, 0};
    for (std::size_t i = 0; i < std::size(values); ++i) {
      std::int64_t n = values[i];
      writer.Submit(n < 0 ? -n : n, [n](cloud::SqlConnection& c) { Put(c, n); },
                    [&errors, i](std::exception_ptr e) { errors[i] = std::move(e); });
    }
    release.set_value();
  }  // the writer answers what is queued before it goes
  EXPECT_EQ(committed.commits, 2);
  EXPECT_EQ(committed.values, (std::vector<std::int64_t>{100, 0, 1, 2, 4, 5}));
  for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(errors[i] != nullptr, i == 2) << i;
}

TEST(Writer, RunWaitsForTheCommitAndGivesTheWritesOwnAnswerOrError) {
  Committed committed;
  cloud::Writer writer([&] { return std::make_unique<FakeConnection>(committed); });
  EXPECT_EQ(writer.Run(1, [](cloud::SqlConnection& c) { Put(c, 7); return 42; }), 42);
  EXPECT_EQ(committed.values, std::vector<std::int64_t>{7});  // committed before Run returned
  EXPECT_THROW(writer.Run(1, [](cloud::SqlConnection& c) { Put(c, -1); }), SqlError);
  EXPECT_EQ(committed.commits, 1);
}

}  // namespace
