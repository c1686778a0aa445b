#pragma once
// Helpers shared by the notice screens; not for other screens.
#include <functional>
#include <string_view>

namespace engine {
class Button;
class GameObject;
} // namespace engine

namespace notice_detail {

// Shows or hides the button's object; a missing button was reported when it was wired.
void Show(engine::Button* button, bool shown);

} // namespace notice_detail
