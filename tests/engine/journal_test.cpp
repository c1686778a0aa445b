// The console sink under journald: one line a message with its syslog priority, chosen only when
// JOURNAL_STREAM names the stream stderr really is.
#include "engine/JournalSink.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace {

std::string Stream(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

TEST(JournalSink, EachMessageIsOneLineWithItsPriority) {
  spdlog::logger log("journal", std::make_shared<engine::JournalSink>());
  log.set_level(spdlog::level::debug);
  testing::internal::CaptureStderr();
  log.error("the database is gone");
  log.warn("two\nlines\n");
  log.info("listening");
  log.debug("detail");
  log.flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "<3>the database is gone\n<4>two lines\n<6>listening\n<7>detail\n");
}

TEST(JournalSink, ChosenOnlyWhenJournalStreamIsStderr) {
  testing::internal::CaptureStderr(); // stderr becomes a file of known device and inode
  struct stat st {};
  ASSERT_EQ(fstat(STDERR_FILENO, &st), 0);
  struct Case {
    const char* value; // nullptr: unset
    bool journal;
  };
  const std::string own = Stream(st), other = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1);
  const Case cases[] = {{own.c_str(), true}, {other.c_str(), false}, {"garbage", false}, {nullptr, false}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("JOURNAL_STREAM", c.value, 1);
    else
      unsetenv("JOURNAL_STREAM");
    EXPECT_EQ(engine::StderrIsJournal(), c.journal) << (c.value ? c.value : "(unset)");
  }
  unsetenv("JOURNAL_STREAM");
  testing::internal::GetCapturedStderr();
}

} // namespace
