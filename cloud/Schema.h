#pragma once
#include <string>
#include <vector>

namespace cloud {

// Schema versions, applied in order at start; each one is recorded in schema_migrations.
struct Migration {
  int version;
  std::string script;
};
const std::vector<Migration>& Migrations();
extern const char* const kMigrationTable;

}  // namespace cloud
