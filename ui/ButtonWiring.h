#pragma once
// Screens wire their buttons in code each time they open; this keeps one listener per button and name.
#include <functional>
#include <string_view>

namespace engine {
class Button;
}

// Registers fn on the button under the owner's key, replacing what an earlier call added under it, so it
// runs once however often the screen opens. A missing button writes one error line naming screen and field.
void WireButton(engine::Button* button, const void* owner, std::string_view panel, std::string_view field,
                std::function<void()> fn);
