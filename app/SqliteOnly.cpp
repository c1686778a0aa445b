// The game's embedded service keeps its data in a SQLite file. Defined here, the PostgreSQL openers keep the
// service library's PostgreSQL connection, and libpq with the libraries it brings, out of the game program;
// blessing-cloud links the real one.
#include "cloud/Sql.h"

namespace cloud {

std::unique_ptr<SqlConnection> OpenPostgres(const std::string&, DatabaseTimeouts) {
  throw SqlError(SqlError::Kind::Other, "this program keeps its data in SQLite only (blessing-cloud speaks PostgreSQL)");
}

std::unique_ptr<SqlPipeline> OpenPostgresPipeline(const std::string& url, DatabaseTimeouts timeouts) {
  OpenPostgres(url, timeouts);
  return nullptr;
}

} // namespace cloud
