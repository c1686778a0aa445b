#pragma once
// The running application: data directory, quitting, focus, screen.
#include "engine/Math.h"

#include <string>
#include <system_error>

namespace engine {

class Application {
public:
  // The XDG data directory ($XDG_DATA_HOME/blessing, else ~/.local/share/blessing) unless set.
  static const std::string& persistentDataPath();
  static void SetPersistentDataPath(std::string dir);
  // Empty when neither an absolute XDG_DATA_HOME nor HOME is set: a folder relative to wherever the game was
  // started would make the same player a new one elsewhere, so the caller asks for --data-dir instead.
  static std::string DefaultDataPath();
  // Makes the directory and every missing parent with mode 0700 (the player's data is the player's own);
  // directories that exist keep their mode.
  static void MakePrivateDirectory(const std::string& dir, std::error_code& ec);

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
