// One service per SQLite file, and the file its owner's alone: a second service on the same file is refused
// with the first one's pid, whether it runs in another process or the same one, and the folders it makes and
// the database's files are private whatever the umask.
#include "ChildServer.h"
#include "CloudTestSupport.h"
#include "cloud/CloudServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace cloudtest {
namespace {

namespace fs = std::filesystem;

unsigned Mode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

class SqliteFile : public testing::Test {
 protected:
  void SetUp() override {
    if (OnPostgres()) GTEST_SKIP() << "the lock and the modes are the SQLite file's";
    char tmpl[] = "/tmp/cloud-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
  static cloud::ServerOptions On(const fs::path& dir) {
    cloud::ServerOptions o;
    o.listen = "127.0.0.1:0";
    o.dataDir = dir.string();
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.threads = 1;
    return o;
  }
  fs::path root;
};

TEST_F(SqliteFile, ASecondServiceOnTheFileIsRefusedWithTheFirstOnesPid) {
  cloud::Server first(On(root / "data"));
  std::string error;
  ASSERT_TRUE(first.Start(error)) << error;
  const std::string pid = "pid " + std::to_string(::getpid());

  ChildServer other;
  EXPECT_FALSE(other.Start({"--data-dir", (root / "data").string(), "--threads", "1"}));
  EXPECT_NE(other.StartLog().find(pid), std::string::npos) << other.StartLog();
  EXPECT_NE(other.StartLog().find((root / "data" / "cloud.db").string()), std::string::npos) << other.StartLog();

  cloud::Server again(On(root / "data")); // in the same process too
  EXPECT_FALSE(again.Start(error));
  EXPECT_NE(error.find(pid), std::string::npos) << error;

  // Once the first has stopped, the file is free for the next one.
  first.Stop();
  ChildServer next;
  EXPECT_TRUE(next.Start({"--data-dir", (root / "data").string(), "--threads", "1"})) << next.StartLog();
}

TEST_F(SqliteFile, TheFolderAndTheFilesArePrivateWhateverTheUmask) {
  // A new data folder, and one of an earlier version whose database others could read.
  fs::create_directories(root / "old");
  { std::ofstream(root / "old" / "cloud.db"); }
  ::chmod((root / "old" / "cloud.db").c_str(), 0644);
  for (const fs::path& dir : {root / "new" / "cloud", root / "old"}) {
    SCOPED_TRACE(dir.string());
    const mode_t old = ::umask(022);
    cloud::Server server(On(dir));
    std::string error;
    const bool started = server.Start(error);
    ::umask(old);
    ASSERT_TRUE(started) << error;
    Client client(server.Port());
    client.NewPlayer(); // a write: the WAL holds it
    for (const char* file : {"cloud.db", "cloud.db-wal", "cloud.db-shm", "cloud.db.lock"})
      EXPECT_EQ(Mode(dir / file), 0600u) << file;
  }
  // The folders the service made; a folder that was there keeps its mode (it may be shared).
  EXPECT_EQ(Mode(root / "new"), 0700u);
  EXPECT_EQ(Mode(root / "new" / "cloud"), 0700u);
}

}  // namespace
}  // namespace cloudtest
