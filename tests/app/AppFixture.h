#pragma once
// A test with a fresh folder of its own, removed afterwards: the program's data, scripts and screenshots go
// there.
#include "tests/headless/GameFixture.h"

#include <filesystem>
#include <string>

namespace apptest {

class FolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = headlesstest::MakeTempDir("app");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

} // namespace apptest
