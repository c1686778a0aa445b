/*
 * Counts game time down inside Update, firing floor events on the way and the completion event at
 * the end. Awake and Start only prepare the value and the text; Restart, StartCountdown or
 * autoStart set it running. Each running Update asks for another frame, since a loop that sleeps
 * when idle would otherwise not wake for the count. Events run in the middle of Update and may
 * stop the count, so the running flag is read again after them.
 */
#include "engine/Countdown.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Widgets.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// A floor due within this much of its interval fires now: frame steps of 1/60 s add up with rounding.
constexpr double kSlack = 1e-4;
// Bounds the work of one very long frame with a very short interval.
constexpr int kMaxFiresPerFrame = 1000;

Component* FindTyped(GameObject* o, const std::string& type) {
  for (auto& c : o->components())
    if (ComponentRegistry::NameOf(*c) == type) return c.get();
  return nullptr;
}
} // namespace

void Countdown::Awake() {
  if (!textDisplay) textDisplay = GetComponent<Text>();
  current_ = CountdownFrom;
  Refresh();
}

void Countdown::Start() {
  // A count started by code before the first frame must not be thrown back to its start value.
  // This started_ is the countdown's own, apart from the base class flag of the same name that the
  // engine sets.
  if (autoStart && !started_) Restart();
  else if (!started_) {
    // Fields set in code after creation show from the first frame.
    current_ = CountdownFrom;
    Refresh();
  }
}

void Countdown::Restart() {
  started_ = true;
  current_ = CountdownFrom;
  // Intervals are measured afresh from the new start; StartCountdown leaves the partly filled ones
  // as they are.
  for (auto& f : floors_) f.accumulated = 0;
  running_ = true;
  Refresh();
  Engine::RequestFrame();
}

void Countdown::StartCountdown() {
  started_ = true;
  running_ = true;
  Engine::RequestFrame();
}

void Countdown::StopCountdown() { running_ = false; }

Countdown::Floor& Countdown::GetFloor(int index) {
  if (index < 0) index = 0;
  const auto at = static_cast<size_t>(index);
  // Growing the list may move the floors, so a reference from an earlier call may no longer be
  // valid.
  if (at >= floors_.size()) floors_.resize(at + 1);
  return floors_[at];
}

void Countdown::Update() {
  if (!running_) return;
  // The step is capped at the time left: with 0.05 s to go, a 0.2 s frame adds only 0.05 to the
  // floors.
  double step = std::min<double>(Time::deltaTime, std::max<double>(0, current_ - CountdownTo));
  current_ -= step;
  for (auto& f : floors_) {
    if (f.interval <= 0) continue;
    f.accumulated += step;
    // A long frame fires several times and keeps the rest: an interval of 0.2 and a step of 0.5
    // fire twice and leave 0.1.
    for (int n = 0; f.accumulated + kSlack >= f.interval && n < kMaxFiresPerFrame && running_; ++n) {
      f.accumulated -= f.interval;
      f.onFloor.Invoke();
    }
  }
  if (!running_) return; // a floor's event stopped it
  if (current_ <= CountdownTo + kSlack) {
    current_ = CountdownTo;
    // Cleared before the completion event, so a listener can call Restart and have it last.
    running_ = false;
    Refresh();
    onComplete.Invoke();
    return;
  }
  Refresh();
  Engine::RequestFrame();
}

std::string Countdown::FormatTime(float seconds) const {
  // Rounds up, so 9.2 shows 10. The slack keeps a rounding remainder from adding a second: 9.00005
  // shows 9.
  int whole = static_cast<int>(std::ceil(std::max(0.0, static_cast<double>(seconds)) - kSlack));
  // Minutes do not wrap here: 3725 gives 62:05, where the format with hours gives 01:02:05.
  if (format == "mm:ss") return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
  if (format == "hh:mm:ss") return fmt::format("{:02}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
  return std::to_string(whole);
}

void Countdown::Refresh() {
  if (textDisplay) textDisplay->SetText(FormatTime(static_cast<float>(current_)));
}

bool Countdown::LoadFloors(const std::string& text) {
  using json = nlohmann::json;
  const std::string where = gameObject()->Path();
  // Parsing without exceptions yields a discarded value for malformed text, which fails the array
  // test below and leaves the present floors untouched.
  json list = json::parse(text, nullptr, false);
  if (!list.is_array()) {
    Debug::LogError("Countdown on {0}: \"floors\" is not a list", where);
    return false;
  }
  floors_.clear();
  bool ok = true;
  for (const json& e : list) {
    // Added before the checks, so a faulty entry keeps its place and later floors keep their
    // indexes.
    Floor& floor = floors_.emplace_back();
    if (!e.is_object()) {
      Debug::LogError("Countdown on {0}: a floor is not an object", where);
      ok = false;
      continue;
    }
    if (auto it = e.find("interval"); it != e.end() && it->is_number()) floor.interval = it->get<float>();
    auto events = e.find("onFloor");
    if (events == e.end()) continue;
    if (!events->is_array()) {
      Debug::LogError("Countdown on {0}: \"onFloor\" is not a list", where);
      ok = false;
      continue;
    }
    // The same form as any designer-bound event: {"target": path, "method": "Type.Method"}.
    for (const json& b : *events) {
      std::string method = b.is_object() ? b.value("method", std::string()) : std::string();
      std::string targetPath = b.is_object() ? b.value("target", std::string(".")) : std::string(".");
      const auto* fn = ComponentRegistry::FindMethod(method);
      GameObject* target = gameObject()->Resolve(targetPath);
      Component* c = target ? FindTyped(target, method.substr(0, method.find('.'))) : nullptr;
      if (!fn || !c) {
        Debug::LogError("Countdown on {0}: floor event \"{1}\" on \"{2}\" cannot be bound", where, method, targetPath);
        ok = false;
        continue;
      }
      floor.onFloor.AddListener([c, fn] { (*fn)(c); });
    }
  }
  return ok;
}

void Countdown::Bind(Binder& b) {
  b.Field("CountdownFrom", CountdownFrom);
  b.Field("CountdownTo", CountdownTo);
  b.Field("textDisplay", textDisplay);
  b.Field("format", format);
  b.Field("autoStart", autoStart);
  b.Field("onComplete", onComplete);
  RawJson floors;
  b.Field("floors", floors);
  if (!floors.text.empty()) LoadFloors(floors.text);
}

} // namespace engine
