#pragma once
// The game's own short sounds that no designer field names: played at the sound-effect volume through the
// run's audio settings, like every other effect. A missing clip is named once in the log and stays silent.
#include <functional>
#include <string_view>

namespace engine {
class GameObject;
} // namespace engine

namespace sfx {
inline constexpr std::string_view kPanelOpen = "Audio/Sfx/popup";
inline constexpr std::string_view kPageTurn = "Audio/Sfx/page_turn";
inline constexpr std::string_view kRedBagOpen = "Audio/Sfx/redbag_open";
inline constexpr std::string_view kCoins = "Audio/Sfx/coin";
inline constexpr std::string_view kRainStart = "Audio/Sfx/rain_start";
inline constexpr std::string_view kRainEnd = "Audio/Sfx/rain_end";
inline constexpr std::string_view kRainCatch = "Audio/Sfx/rain_catch";
inline constexpr std::string_view kTick = "Audio/Sfx/countdown_tick";
inline constexpr std::string_view kTitleLit = "Audio/Sfx/title_lit";

// Played for the run the object was made for.
void Play(const engine::GameObject* from, std::string_view clip);

// A page button's action with the page sound before it.
inline std::function<void()> PageTurn(const engine::GameObject* from, std::function<void()> turn) {
  return [from, turn = std::move(turn)] {
    Play(from, kPageTurn);
    turn();
  };
}
} // namespace sfx
