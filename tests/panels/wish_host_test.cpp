// The game manager's clock conversions and screen capture that the wish screens rely on.
#include "wish_fixture.h"

#include <cstdlib>
#include <ctime>

namespace wishtest {
namespace {

using TimePoint = GameManager::TimePoint;
constexpr TimePoint kEpoch{};

// The conversions count from the Unix epoch whatever the local time zone says.
class TimeZone {
public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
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
  std::optional<std::string> old_;
};

TEST(WishClockTest, ConversionsCountWholeSecondsFromTheEpochInAnyTimeZone) {
  struct Case {
    const char* name;
    TimePoint date;
    int64_t seconds;
  };
  const Case cases[] = {
      {"the epoch", kEpoch, 0},
      {"the fraction is cut off", kEpoch + 1900ms, 1},
      {"towards zero before the epoch", kEpoch - 500ms, 0},
      {"a day in 2026", kStart, 1797940800},
      {"past 2038", kEpoch + std::chrono::seconds(4102444800), 4102444800},
  };
  for (const char* tz : {"UTC0", "CST-8", "EST5EDT"}) {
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
  for (const char* bad : {"", "12ab", "abc", "1.5", "99999999999999999999"})
    EXPECT_EQ(GameManager::StampToDateTime(bad), kEpoch) << '"' << bad << '"';
  EXPECT_EQ(GameManager::StampToDateTime("-60"), kEpoch - 60s);
}

class WishCaptureTest : public WishTest {};

TEST_F(WishCaptureTest, AFractionalAreaGivesAPictureOfWholePixels) {
  front.RunFrames(1);
  std::string written;
  const std::string file = dataDir_ + "/pictures/area.png";
  canvas->AddComponent<engine::Component>()->StartCoroutine(
      gm->CaptureByUITest({10.4f, 20.6f, 300.7f, 200.2f}, file, [&](const std::string& path) { written = path; }));
  front.RunFrames(1);
  ASSERT_EQ(written, file) << "the callback gets the written file";
  // The PNG header holds the size: width and height, big-endian, at bytes 16 and 20.
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> head(24);
  in.read(reinterpret_cast<char*>(head.data()), 24);
  auto be32 = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
  EXPECT_EQ(be32(16), 300);
  EXPECT_EQ(be32(20), 200);
}

} // namespace
} // namespace wishtest
