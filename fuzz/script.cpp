// Driver scripts against the headless front with a small scene: any text runs, or stops at its line with
// a status, never ends the run. Game time is bounded per line by the driver; the target keeps it short,
// and leaves out the lines that write files.
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"
#include "engine/headless/HeadlessFront.h"
#include "engine/headless/ScriptDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr const char* kScene = R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Btn", "rect": {"size": [200, 100]}, "components": [{"type": "Image"}, {"type": "Button"}],
   "children": [{"name": "Label", "components": [{"type": "Text", "text": "祈福"}]}]},
  {"name": "Field", "rect": {"pos": [0, 300], "size": [400, 80]}, "components": [{"type": "Image"}, {"type": "InputField"}]}
]})";

engine::HeadlessFront& Front() {
  static engine::HeadlessFront* front = [] {
    engine::Debug::SetLevel(engine::LogLevel::Off);
    engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
    engine::RegisterWidgetComponents();
    auto* f = new engine::HeadlessFront();
    if (!f->Init(108, 192)) std::abort();
    return f;
  }();
  return *front;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find("screenshot") != std::string_view::npos) return 0;
  engine::HeadlessFront& front = Front();
  engine::Engine::Reset();
  static auto scene = engine::ParsePrefab(kScene, "fuzz-scene.json");
  engine::Instantiate(*scene);
  std::ostringstream out, err;
  engine::ScriptDriver driver(front, out, err, "/nonexistent");
  driver.maxSeconds = 2;
  driver.maxFrames = 120;
  const int status = driver.RunText(text, "fuzz");
  if (status < 0 || status > 2) std::abort();
  return 0;
}
