// The settings file of the data directory: any text is read, reported or ignored, never ends the run.
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Settings.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
// Writes each input to a settings file in a temporary directory, then loads it and reads several
// settings as text and as numbers. The directory is made once per process and its file is
// overwritten by every input.
std::string Setup() {
  engine::Debug::SetLevel(engine::LogLevel::Off);
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char tmpl[] = "/tmp/fuzz-settings-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  engine::Application::SetPersistentDataPath(tmpl);
  return std::string(tmpl) + "/settings.json";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = Setup();
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // Load.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  engine::Settings::Load();
  for (const char* name : {"font", "cloud_url", "key1", "key2", "ad_fill", "login_delay"}) {
    (void)engine::Settings::Get(name);
    (void)engine::Settings::GetInt(name, 7);
  }
  return 0;
}
