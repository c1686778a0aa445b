// Where the window opens: fitted to the display the first time, where it was left afterwards, and never
// where the player could not reach its title bar.
#include "engine/sdl/WindowPlace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using engine::sdl::FirstWindow;
using engine::sdl::ReadWindowBox;
using engine::sdl::RestoredWindow;
using engine::sdl::WindowBox;
using engine::sdl::WriteWindowBox;

namespace {

// Checks the rules that hold for any usable area first, then the exact fit where the area has room
// for it, and last one result in full.
TEST(WindowPlace, TheFirstWindowFitsTheUsableAreaCentred) {
  struct Case {
    const char* what;
    WindowBox usable;
  };
  const Case cases[] = {
      {"a laptop screen with a panel on top", {0, 27, 1366, 741}},
      {"a tall screen: the design size", {0, 0, 1920, 1200}},
      {"a second display to the right", {1920, 0, 1280, 720}},
      {"a narrow portrait strip", {0, 0, 400, 1200}},
      {"smaller than the minimum", {0, 0, 240, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowBox b = FirstWindow(c.usable, 540, 960);
    EXPECT_GE(b.y, c.usable.y) << "never above the top edge";
    EXPECT_GE(b.x, c.usable.x);
    EXPECT_GE(b.w, engine::sdl::kMinWindowWidth);
    EXPECT_GE(b.h, engine::sdl::kMinWindowHeight);
    // An area too small for the minimum window gets the minimum size anyway, so it may run over
    // the right or bottom edge; only the checks above apply then.
    if (c.usable.h * 9 / 10 >= engine::sdl::kMinWindowHeight && c.usable.w >= engine::sdl::kMinWindowWidth) {
      EXPECT_LE(b.h, std::min(960, c.usable.h * 9 / 10));
      EXPECT_LE(b.x + b.w, c.usable.x + c.usable.w);
      // Halves are taken as doubles and one pixel is allowed, since an odd remainder cannot be
      // split evenly.
      EXPECT_NEAR(b.x + b.w / 2.0, c.usable.x + c.usable.w / 2.0, 1.0);
      EXPECT_NEAR(b.y + b.h / 2.0, c.usable.y + c.usable.h / 2.0, 1.0);
      EXPECT_NEAR(static_cast<double>(b.w) / b.h, 0.5625, 0.01);
    }
  }
  // Nine tenths of 1200 is 1080, capped at the design height 960; the width is 540, and centring
  // gives (1920 - 540) / 2 = 690 and (1200 - 960) / 2 = 120.
  EXPECT_EQ(FirstWindow({0, 0, 1920, 1200}, 540, 960), (WindowBox{690, 120, 540, 960}));
}

TEST(WindowPlace, ARememberedPlaceIsKeptOnlyWhereItCanBeReached) {
  const std::vector<WindowBox> displays = {{0, 0, 1366, 768}, {1366, 0, 1920, 1080}};
  struct Case {
    const char* what;
    WindowBox saved;
    bool kept;
  };
  // The displays lie side by side and end at x = 3286. The box at x = 1300 has 66 pixels on the
  // first and 334 on the second, and is kept; the one at x = -350 has just 50 on any display, and
  // is not.
  const Case cases[] = {
      {"on the first display", {100, 50, 400, 700}, true},
      {"on the second display", {2000, 100, 540, 960}, true},
      {"title bar above the top", {100, -30, 400, 700}, false},
      {"on a display that is gone", {4000, 100, 400, 700}, false},
      {"hardly any of it on the screen", {1300, 50, 400, 700}, true},
      {"only its edge on the screen", {-350, 50, 400, 700}, false},
      {"below the minimum size", {100, 50, 200, 300}, false},
      {"taller than any display", {100, 0, 600, 1300}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RestoredWindow(c.saved, displays).has_value(), c.kept);
  }
}

TEST(WindowPlace, ThePlaceFileRoundTripsAndAnythingElseIsNoPlace) {
  // A writable array, because mkstemp puts the real name in place of the X's.
  char name[] = "/tmp/window-place-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(WriteWindowBox(name, {12, 34, 560, 990}));
  EXPECT_EQ(ReadWindowBox(name), (WindowBox{12, 34, 560, 990}));
  // The last text matters for a reader using streams: 990 parses and leaves the x behind, so what
  // follows the fourth number must be checked too.
  for (const char* text : {"", "12 34 560", "12 34 560 990 7", "a b c d", "12 34 560 990x"}) {
    SCOPED_TRACE(text);
    // The temporary stream closes at the end of this statement, so the text is on file before it
    // is read back.
    std::ofstream(name, std::ios::trunc) << text << '\n';
    EXPECT_FALSE(ReadWindowBox(name).has_value());
  }
  std::remove(name);
  EXPECT_FALSE(ReadWindowBox(name).has_value()) << "no file: no place";
}

} // namespace
