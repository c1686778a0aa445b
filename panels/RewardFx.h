#pragma once
// A short celebration over a widget when the player has earned something at once: a text that rises and
// fades ("+300", "心愿已收进愿望单"), a burst of coins (or a lantern rising), and a sound. It builds its
// pieces on the spot and they remove themselves when they are done.
#include <string>
#include <string_view>

namespace engine {
class GameObject;
}

namespace rewardfx {

enum class Burst { Coins, Lantern };

void Celebrate(engine::GameObject* anchor, const std::string& text, Burst burst, std::string_view sound);

} // namespace rewardfx
