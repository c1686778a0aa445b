#pragma once
// Where the window opens: the first time at the game's portrait shape, no taller than 90 % of the usable
// height of the display, centred and wholly on it; later where the player left it (a small text file in
// the data directory), as long as that place is still on a display.
#include <optional>
#include <string>
#include <vector>

namespace engine::sdl {

struct WindowBox {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const WindowBox&) const = default;
};

constexpr int kMinWindowWidth = 270;
constexpr int kMinWindowHeight = 480;

// The first window of a width x height design on a display's usable area.
WindowBox FirstWindow(const WindowBox& usable, int width, int height);
// The saved box when its title bar lies on one of the usable areas and it is no smaller than the minimum
// (nor larger than that area); none otherwise.
std::optional<WindowBox> RestoredWindow(const WindowBox& saved, const std::vector<WindowBox>& usable);

// "x y w h" on one line; none for a missing or malformed file.
std::optional<WindowBox> ReadWindowBox(const std::string& path);
bool WriteWindowBox(const std::string& path, const WindowBox& box);

} // namespace engine::sdl
