// The game manager's clock conversions and screen capture that the wish screens rely on.
#include "wish_fixture.h"

#include "host/HostAlbum.h"
#include "online/HostBridge.h"

#include <cstdlib>
#include <ctime>

namespace wishtest {
namespace {

using TimePoint = GameManager::TimePoint;
// A default-built time point lies zero ticks from its clock's epoch. The tests expect it for
// second 0 and for any stamp that cannot be read as a number.
constexpr TimePoint kEpoch{};

// The conversions count from the Unix epoch whatever the local time zone says.
class TimeZone {
public:
  explicit TimeZone(const char* tz) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive a change of the same variable.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // The C library may hold on to the zone it read earlier; tzset makes it read the new TZ.
    tzset();
  }
  ~TimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  // Empty when TZ was not set at all, so the destructor can tell "unset it" from "put an empty
  // value back".
  std::optional<std::string> old_;
};

TEST(WishClockTest, ConversionsCountWholeSecondsFromTheEpochInAnyTimeZone) {
  struct Case {
    const char* name;
    TimePoint date;
    int64_t seconds;
  };
  // The fraction is dropped, not floored: 1900 ms gives 1 and -500 ms gives 0, where flooring
  // would give -1. The last case is above 2147483647, so a 32-bit count on the way would break it.
  const Case cases[] = {
      {"the epoch", kEpoch, 0},
      {"the fraction is cut off", kEpoch + 1900ms, 1},
      {"towards zero before the epoch", kEpoch - 500ms, 0},
      {"a day in 2026", kStart, 1797940800},
      {"past 2038", kEpoch + std::chrono::seconds(4102444800), 4102444800},
  };
  // In POSIX zone strings the number counts hours west of UTC, so CST-8 is eight hours ahead and
  // EST5EDT five behind, with daylight saving. A conversion through local time would be off by
  // those hours.
  for (const char* tz : {"UTC0", "CST-8", "EST5EDT"}) {
    // The zone goes out of scope at the end of each pass, so the earlier TZ is back before the
    // next one is set.
    TimeZone zone(tz);
    for (const auto& c : cases) {
      EXPECT_EQ(GameManager::ConvertToUnixOfTime(c.date), c.seconds) << c.name << " in " << tz;
    }
    EXPECT_EQ(GameManager::StampToDateTime("0"), kEpoch) << tz;
    EXPECT_EQ(GameManager::ConvertToUnixOfTime(GameManager::StampToDateTime("0")), 0) << tz;
    EXPECT_EQ(GameManager::StampToDateTime("1797940800"), kStart) << tz;
  }
}

TEST(WishClockTest, AStampThatIsNoNumberReadsAsTheEpoch) {
  // The whole text must be a number: "12ab" does not count as 12, nor "1.5" as 1. The twenty nines
  // exceed the 64-bit range of about 9.2e18 and also give the epoch instead of a clamped value.
  for (const char* bad : {"", "12ab", "abc", "1.5", "99999999999999999999"})
    EXPECT_EQ(GameManager::StampToDateTime(bad), kEpoch) << '"' << bad << '"';
  EXPECT_EQ(GameManager::StampToDateTime("-60"), kEpoch - 60s);
}

class WishCaptureTest : public WishTest {};

TEST_F(WishCaptureTest, AFractionalAreaGivesAPictureOfWholeCanvasUnits) {
  front.RunFrames(1);
  std::string written;
  const std::string file = dataDir_ + "/pictures/area.png";
  // The callback fills a local by reference, so the coroutine has to finish while this test body
  // is still running; the single frame below is enough for that.
  canvas->AddComponent<engine::Component>()->StartCoroutine(
      HostBridge::Of(*gm).CaptureByUITest({10.4f, 20.6f, 300.7f, 200.2f}, file, [&](const std::string& path) { written = path; }));
  front.RunFrames(1);
  ASSERT_EQ(written, file) << "the callback gets the written file";
  // The PNG header holds the size: width and height, big-endian, at bytes 16 and 20.
  std::ifstream in(file, std::ios::binary);
  // Zero-filled, so a file that is too short yields sizes of 0 and fails the checks below instead
  // of reading stray memory.
  std::vector<unsigned char> head(24);
  in.read(reinterpret_cast<char*>(head.data()), 24);
  auto be32 = [&](size_t at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
  // 300.7 x 200.2 pixels of a 540x960 frame are 601.4 x 400.4 canvas units.
  EXPECT_EQ(be32(16), 601);
  // Both fractions are below one half, so 601 and 400 hold for cutting off as well as for rounding
  // to the nearest unit.
  EXPECT_EQ(be32(20), 400);
}

class WishAlbumTest : public WishTest {
protected:
  // user-dirs.dirs as xdg-user-dirs writes it, with one pictures line (none when empty).
  void UserDirs(const std::string& picturesLine) {
    fs::create_directories(homeDir_ + "/.config");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it. Opening it truncates, so no line of an earlier case is left. The desktop
    // line is there in every case for the lookup to pass over.
    std::ofstream(homeDir_ + "/.config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << (picturesLine.empty() ? "" : picturesLine + "\n");
  }
};

TEST_F(WishAlbumTest, PicturesGoToTheUsersPicturesFolder) {
  struct Case {
    const char* name;
    std::string env, userDirs, folder;
  };
  const std::string home = homeDir_;
  // The expected order is the variable if it holds an absolute path, then the pictures line of
  // user-dirs.dirs, then Pictures under home. A line that names just $HOME/ or a relative path
  // counts as no choice, and so does an empty variable.
  const Case cases[] = {
      {"the variable", home + "/Env", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", home + "/Env"},
      {"a relative variable is ignored", "Env", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", home + "/Bilder"},
      {"user-dirs under home", "", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", home + "/Bilder"},
      {"user-dirs absolute", "", "  XDG_PICTURES_DIR=\"" + home + "/Fotos\"", home + "/Fotos"},
      {"user-dirs switched off", "", "XDG_PICTURES_DIR=\"$HOME/\"", home + "/Pictures"},
      {"user-dirs relative", "", "XDG_PICTURES_DIR=\"Pics\"", home + "/Pictures"},
      {"no pictures line", "", "", home + "/Pictures"},
  };
  for (const auto& c : cases) {
    env_.Set("XDG_PICTURES_DIR", c.env);
    UserDirs(c.userDirs);
    EXPECT_EQ(host::PicturesDirectory(), c.folder) << c.name;
  }
}

TEST_F(WishAlbumTest, AMissingPicturesFolderIsMadeAndTheTipNamesNoPath) {
  env_.Set("XDG_PICTURES_DIR", "");
  const std::string picture = dataDir_ + "/wish.png";
  std::ofstream(picture, std::ios::binary) << "png";
  engine::LogCapture log;
  gm->game().SaveImgToAlbum(picture);

  std::vector<fs::path> saved;
  // The iterator throws if the folder is missing, so this loop also proves that saving created it.
  for (const auto& e : fs::directory_iterator(homeDir_ + "/Pictures"))
    saved.push_back(e.path());
  ASSERT_EQ(saved.size(), 1u);
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test.
  EXPECT_EQ(saved[0].filename().string().rfind("wish-card-", 0), 0u) << saved[0];
  for (const auto& e : fs::directory_iterator(homeDir_))
    EXPECT_TRUE(e.is_directory()) << "nothing loose in home: " << e.path();
  EXPECT_EQ(tips, std::vector<std::string>{"愿望卡已保存到相册"});
  // The log does carry the source and target paths, while the tip above is compared whole and so
  // has no room for one.
  EXPECT_TRUE(log.Contains("保存到相册：" + picture));
  EXPECT_TRUE(log.Contains("保存到相册成功 " + saved[0].string()));
  EXPECT_TRUE(log.Contains("保存到相册完毕 "));
}

TEST_F(WishAlbumTest, APicturesFolderThatCannotBeMadeFailsWithATip) {
  // A regular file stands where the parent folder would have to be, so creating Pictures below it
  // must fail.
  std::ofstream(homeDir_ + "/Blocked") << "a file, not a folder";
  env_.Set("XDG_PICTURES_DIR", homeDir_ + "/Blocked/Pictures");
  const std::string picture = dataDir_ + "/wish.png";
  std::ofstream(picture, std::ios::binary) << "png";
  engine::LogCapture log;
  gm->game().SaveImgToAlbum(picture);
  EXPECT_EQ(tips, std::vector<std::string>{"愿望卡保存失败"});
  EXPECT_EQ(log.Errors().size(), 1u);
  EXPECT_TRUE(log.Contains("保存到相册成失败 "));
}

} // namespace
} // namespace wishtest
