/*
 * Merges a minimum size and a gravity into an X11 window's size hints, using the native handles
 * SDL gives out.
 */
#include "engine/sdl/WindowManagerHints.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace engine::sdl {

void TellWindowManager(SDL_Window* window, int minWidth, int minHeight) {
  SDL_SysWMinfo info;
  // SDL checks this version before filling the struct; left unset, the query fails.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  // XSetWMNormalHints replaces the whole property, so hints set earlier survive only by being read
  // first.
  XGetWMNormalHints(display, xwindow, hints, &supplied);
  hints->flags |= PMinSize | PWinGravity;
  hints->min_width = minWidth;
  hints->min_height = minHeight;
  hints->win_gravity = StaticGravity;
  XSetWMNormalHints(display, xwindow, hints);
  XFree(hints);
  XFlush(display);
}

} // namespace engine::sdl
