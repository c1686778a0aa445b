#pragma once
// A scratch assets folder holding table texts written by the test, with a clean table cache.
#include "config/ConfigLoader.h"
#include "engine/Random.h"
#include "engine/Resources.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class TableFixture : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("blessing-config-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Configs" / "Json");
    engine::Resources::SetRoot(root_.string());
    ConfigLoader::Clear();
  }
  void TearDown() override {
    ConfigLoader::Clear();
    std::filesystem::remove_all(root_);
  }

  // Writes Configs/Json/<name>.json with the given rows: {"info": [rows]}.
  void Table(const std::string& name, const std::string& rows) { Raw(name, "{\"info\": [" + rows + "]}"); }
  void Raw(const std::string& name, const std::string& text) {
    std::ofstream(root_ / "Configs" / "Json" / (name + ".json")) << text;
  }
  void Remove(const std::string& name) { std::filesystem::remove(root_ / "Configs" / "Json" / (name + ".json")); }
  // Copies every real table into the scratch folder, so that a test can break one of them.
  void CopyRealTables() {
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(BLESSING_ASSETS_DIR) / "Configs" / "Json"))
      std::filesystem::copy_file(e.path(), root_ / "Configs" / "Json" / e.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }

  std::filesystem::path root_;
};
