#pragma once
// The running application: data directory, quitting, focus, screen.
#include "engine/Math.h"

#include <string>

namespace engine {

class Application {
public:
  // The XDG data directory ($XDG_DATA_HOME/blessing, else ~/.local/share/blessing) unless set.
  static const std::string& persistentDataPath();
  static void SetPersistentDataPath(std::string dir);
  static std::string DefaultDataPath();

  // Asks the front to end the run: OnApplicationQuit reaches every component, then the loop stops.
  static void Quit();
  static bool quitRequested();

  // "device" (default) or "host": the flavour of the game, fixed for the process.
  static const std::string& platform();
  static void SetPlatform(std::string p);

  // Size of the canvas reference (1080x1920) and of the window in pixels.
  static Vector2 referenceSize() { return {1080, 1920}; }
  static Vector2 screenSize();
  static void SetScreenSize(Vector2 s);
};

} // namespace engine
