// The player's data is the player's own: the data directory the program makes is 0700, whatever the umask,
// and every file the game writes there is 0600.
#include "AppFixture.h"
#include "Subprocess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace apptest {
namespace {

namespace fs = std::filesystem;

unsigned Mode(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

using DataDirectory = FolderTest;

TEST_F(DataDirectory, TheDirectoryIsMadePrivateAndSoAreItsFiles) {
  const fs::path data = fs::path(dir) / "share" / "blessing";
  const mode_t old = umask(0); // the child inherits it: nothing may rely on the umask
  RunResult r = RunProgram(BLESSING_PROGRAM,
                           {"--headless", "--data-dir", data.string(), "--assets", BLESSING_ASSETS_DIR, "--frames", "5"},
                           NoDisplay());
  umask(old);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Mode(data.parent_path()), 0700u);
  EXPECT_EQ(Mode(data), 0700u);
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    if (e.is_directory()) {
      EXPECT_EQ(Mode(e.path()), 0700u) << e.path();
      continue;
    }
    ++files;
    EXPECT_EQ(Mode(e.path()), 0600u) << e.path();
  }
  EXPECT_GE(files, 3) << "the store, its lock and the log";
}

} // namespace
} // namespace apptest
