#pragma once
// Helpers shared by the notice screens; not for other screens.
#include <functional>
#include <string_view>

namespace engine {
class Button;
class GameObject;
} // namespace engine

namespace notice_detail {

// Registers fn on the button under the owner's key, once however often it runs. A missing button writes one
// error line naming the screen and the field.
void Wire(engine::Button* button, const void* owner, std::string_view panel, std::string_view field,
          std::function<void()> fn);

// Shows or hides the button's object; a missing button was reported when it was wired.
void Show(engine::Button* button, bool shown);

} // namespace notice_detail
