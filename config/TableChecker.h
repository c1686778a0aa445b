#pragma once
// Checks the designer's tables against what the game relies on (callers of table lookups do not test the
// answers, so the tables must be complete). Run at game start, where any violation stops the start with the
// report, and by the tests.
//
// Owners of other subsystems add checks of their own through RegisterCheck, from a function of theirs that
// the start-up calls before CheckAll (a static registrar object alone is not enough: the linker drops an
// object file of a static library that nothing references):
//
//   void RegisterAdTableChecks() { TableChecker::RegisterCheck("AdConfig forms", CheckAdForms); }
//
// A registered check runs after the built-in ones, when every table has been loaded; it reads the tables
// with ConfigLoader::GetConfigsList and appends its violations.
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TableViolation {
  std::string table;        // record type, "LevelConfig"
  std::optional<int> rowId; // none when the violation concerns the whole table
  std::string field;        // empty when it concerns the row or the table
  std::string problem;
  bool operator==(const TableViolation&) const = default;
};

using TableViolations = std::vector<TableViolation>;

class TableChecker {
public:
  using Check = std::function<void(TableViolations&)>;

  // (Re)loads every table from its resource (load errors are logged as usual and reported as violations),
  // then answers every violation of the built-in and the registered checks.
  static TableViolations CheckAll();
  // The report: a heading with the number of problems, then one line per violation:
  //   "LevelConfig id 3 ClickCnt: 应至少为 1"
  static std::string FormatReport(const TableViolations& violations);
  static std::string FormatViolation(const TableViolation& violation);

  // Adds a check that CheckAll runs after the built-in ones; registering a name again replaces it.
  static void RegisterCheck(const std::string& name, Check check);
  static void UnregisterCheck(const std::string& name);
};
