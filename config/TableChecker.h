#pragma once
// Checks the designer's tables against what the game relies on (callers of table lookups do not test the
// answers, so the tables must be complete). Run at game start, where any violation stops the start with the
// report, and by the tests.
//
// Owners of other tables add checks of their own through RegisterCheck (for example from a static
// registrar object in their own .cpp file); registered checks run after the built-in ones.
#include <functional>
#include <string>
#include <vector>

struct TableViolation {
  std::string table; // record type, "LevelConfig"
  int rowId = 0;     // 0 when the violation concerns the whole table
  std::string field; // empty when it concerns the row or the table
  std::string problem;
  bool operator==(const TableViolation&) const = default;
};

using TableViolations = std::vector<TableViolation>;

class TableChecker {
public:
  using Check = std::function<void(TableViolations&)>;

  // Loads every table (through ConfigLoader, so load errors are logged as usual) and answers every violation.
  static TableViolations CheckAll();
  // One line per violation: "LevelConfig id 3 ClickCnt: must be at least 1".
  static std::string FormatReport(const TableViolations& violations);

  // Adds a check that CheckAll runs after the built-in ones. name identifies it; registering a name again
  // replaces the earlier check.
  static void RegisterCheck(const std::string& name, Check check);
  static void UnregisterCheck(const std::string& name);

  // The built-in checks, one per table group (public for the tests).
  static void CheckLevels(TableViolations& out);
  static void CheckTitles(TableViolations& out);
  static void CheckDrops(TableViolations& out);
  static void CheckAds(TableViolations& out);
  static void CheckConsts(TableViolations& out);
  static void CheckTreasureBags(TableViolations& out);
  static void CheckOthers(TableViolations& out); // ShareConfig, ProvinceConfig, ShieldingConfig
};
