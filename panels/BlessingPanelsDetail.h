#pragma once
// Helpers shared by the blessing screens and the treasure bag; not for other screens.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Button;
class GameObject;
struct Prefab;
} // namespace engine
class GamePanel;

namespace blessing_detail {

// The direct child of content named by the index in decimal; when there is none, one is built from the slot
// prefab under content (local values kept) and named so. None, with an error line, when it cannot be made.
engine::GameObject* SlotAt(engine::GameObject* content, int index, const std::shared_ptr<engine::Prefab>& slotPrefab,
                           std::string_view panel);

// Shows or hides a named child of a slot; a missing child writes one error line with its path.
void SetChildActive(engine::GameObject* slot, std::string_view child, bool active);

// The main screen, when it has been created; none with an error line naming the caller otherwise.
GamePanel* MainScreen(const engine::Component& from, std::string_view caller);

// Number of pages of `count` items, `perPage` to a page (a partial page counts).
inline int PageCount(int count, int perPage) { return count / perPage + (count % perPage ? 1 : 0); }

} // namespace blessing_detail
