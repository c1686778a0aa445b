#pragma once
// What the window manager of an X display is told about the game's window before it is shown: the smallest
// size, and that the window's place means the place of its content, not of its frame. The place is kept as
// the content's (SDL reports it so), and a manager that took a restored place as its frame's would move the
// window down by its title bar at every start. Nothing happens on other video drivers.
struct SDL_Window;

namespace engine::sdl {

void TellWindowManager(SDL_Window* window, int minWidth, int minHeight);

} // namespace engine::sdl
