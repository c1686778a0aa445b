#pragma once
// The tables of a rain for the tests: the game's own tables with the chance of a catch, the number of fixed
// titles owed and the rain's drop replaced.
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace offerstest {

inline std::string ReadAsset(const std::string& rel) {
  return testsupport::ReadFile(std::string(BLESSING_ASSETS_DIR) + "/" + rel);
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "the shipped table changed: " << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// ratio: the chance of a catch in percent; needFix: the fixed titles owed in every rain; titles: what one
// draw of the rain's drop gives, each as likely; firstLimit: the owned count's limit.
inline std::map<std::string, std::string> RainTables(int ratio, int needFix, const std::vector<int>& titles,
                                                     int firstLimit = 999) {
  std::string consts = ReadAsset("Configs/Json/ConstConfig.json");
  consts = Replace(consts, "{\"id\": 6, \"value\": 35,", "{\"id\": 6, \"value\": " + std::to_string(ratio) + ",");
  consts = Replace(consts, "\"1,30|2,40|3,20|4,10\"", "\"" + std::to_string(needFix) + ",100\"");
  std::string drops = Replace(ReadAsset("Configs/Json/DropConfig.json"), "\"1,5,100\"", "\"1,99,100\"");
  std::string rows;
  for (std::size_t i = 0; i < titles.size(); ++i)
    rows += "{\"id\": " + std::to_string(9000 + i) + ", \"groupId\": 99, \"propID\": " + std::to_string(titles[i]) +
            ", \"configType\": 1, \"propCount\": 1, \"dropWeight\": 1, \"isFixed\": false, \"isBack\": true},";
  std::string groups = Replace(ReadAsset("Configs/Json/DropGroupConfig.json"), "\"info\": [", "\"info\": [" + rows);
  std::string names = Replace(ReadAsset("Configs/Json/TitleConfig.json"), "\"Limit\": 999}",
                              "\"Limit\": " + std::to_string(firstLimit) + "}");
  return {{"Configs/Json/ConstConfig.json", consts},
          {"Configs/Json/DropConfig.json", drops},
          {"Configs/Json/DropGroupConfig.json", groups},
          {"Configs/Json/TitleConfig.json", names}};
}

// The first n titles of the table.
inline std::vector<int> FirstTitles(int n) {
  std::vector<int> ids;
  for (int id = 1; id <= n; ++id)
    ids.push_back(id);
  return ids;
}

} // namespace offerstest
