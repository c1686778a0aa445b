// Template (prefab) texts: parse, then build and bind against the engine's widgets and a component that
// declares a field of every kind the loader fills. Any text must answer a tree or none, never end the run.
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Builds an object tree from each input and lets the loader fill a component whose fields cover
// the kinds it can bind. One-time setup registers the component types, then each input is parsed,
// instantiated if it gave a prefab, and cleared away. Engine state is reset on both sides, so one
// input's tree does not carry over into the next.
struct EveryField : engine::Component {
  int i = 0;
  float f = 0;
  bool b = false;
  std::string s;
  engine::Color color;
  engine::Vector2 v;
  std::vector<int> ints;
  std::vector<float> floats;
  std::vector<std::string> texts;
  engine::GameObject* object = nullptr;
  std::vector<engine::GameObject*> objects;
  std::shared_ptr<engine::Sprite> sprite;
  std::shared_ptr<engine::Prefab> prefab;
  engine::Text* text = nullptr;
  engine::Event<> onDone;
  engine::RawJson raw;
  // Empty on purpose: it only has to exist as a method that can be registered by name.
  void Tap() {}
  void Bind(engine::Binder& bind) override {
    bind.Field("i", i);
    bind.Field("f", f);
    bind.Field("b", b);
    bind.Field("s", s);
    bind.Field("color", color);
    bind.Field("v", v);
    bind.Field("ints", ints);
    bind.Field("floats", floats);
    bind.Field("texts", texts);
    bind.Field("object", object);
    bind.Field("objects", objects);
    bind.Field("sprite", sprite);
    bind.Field("prefab", prefab);
    bind.Field("text", text);
    bind.Field("onDone", onDone);
    bind.Field("raw", raw);
  }
};

// Runs once per process, before the first parse, because templates find components by their
// registered names. The result only serves to initialise a static.
bool Setup() {
  engine::Debug::SetLevel(engine::LogLevel::Off);
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  engine::RegisterWidgetComponents();
  engine::RegisterFeedbackComponents();
  engine::ComponentRegistry::Register<EveryField>("EveryField");
  engine::ComponentRegistry::RegisterMethod("EveryField.Tap", &EveryField::Tap);
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  engine::Engine::Reset();
  auto prefab = engine::ParsePrefab(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
  if (prefab) engine::Instantiate(*prefab);
  // Runs while the local prefab is still held, so the tree goes before its template does.
  engine::Engine::Reset();
  return 0;
}
