#pragma once
// The whole of a file, as the tests read logs, tables and stores; where a look test's screenshot goes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace testsupport {

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A look test's screenshot: written into BLESSING_SCREENSHOT_DIR when it is set (to look at it); else written
// to a temp file, which proves the frame can be saved, and removed again.
template <class Front> bool TakeLookShot(Front& front, const std::string& name) {
  const char* dir = std::getenv("BLESSING_SCREENSHOT_DIR");
  if (dir && *dir) return front.Screenshot(std::string(dir) + "/" + name);
  const auto path =
      std::filesystem::temp_directory_path() / ("blessing-look-" + std::to_string(::getpid()) + "-" + name);
  const bool saved = front.Screenshot(path.string());
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return saved;
}

} // namespace testsupport
