#pragma once
// A test with a fresh folder of its own, removed afterwards: the program's data, scripts and screenshots go
// there.
#include "tests/headless/GameFixture.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace apptest {

class FolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = headlesstest::MakeTempDir("app");
    ASSERT_FALSE(dir.empty());
    // The program keeps rasterised art in the cache folder: never the user's in a test.
    setenv("XDG_CACHE_HOME", (std::filesystem::path(dir) / "cache").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

} // namespace apptest
