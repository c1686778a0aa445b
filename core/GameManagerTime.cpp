// The wall clock's two conversions and the screen areas of the wish pictures.
#include "core/GameManager.h"

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Widgets.h"

#include <charconv>

using engine::Debug;

namespace {

// The epoch of Unix time. Both conversions count from it, so a stamp written by one reads back with the
// other whatever the local time zone was at either moment.
constexpr GameManager::TimePoint kEpoch{};

} // namespace

int64_t GameManager::ConvertToUnixOfTime(TimePoint date) {
  return std::chrono::duration_cast<std::chrono::seconds>(date - kEpoch).count();
}

GameManager::TimePoint GameManager::StampToDateTime(std::string_view timeStamp) {
  int64_t seconds = 0;
  const char* first = timeStamp.data();
  const char* last = first + timeStamp.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, seconds);
  if (ec != std::errc() || ptr != last || first == last) {
    Debug::LogError("StampToDateTime: \"{0}\" 不是秒数", timeStamp);
    return kEpoch;
  }
  return kEpoch + std::chrono::seconds(seconds);
}

const char* GameManager::TextureFormatName(TextureFormat format) {
  switch (format) {
  case TextureFormat::RGBA32:
    return "RGBA32";
  case TextureFormat::RGB24:
    return "RGB24";
  }
  return "RGBA32";
}

engine::Rect GameManager::ScreenRectOf(const engine::GameObject* object) {
  if (!object) return {};
  const engine::Rect world = object->WorldRect();
  const engine::Letterbox lb = engine::ComputeLetterbox(engine::Application::screenSize());
  const engine::Vector2 topLeft = lb.ToTarget({world.x, world.y});
  return {topLeft.x, topLeft.y, world.w * lb.scale, world.h * lb.scale};
}
