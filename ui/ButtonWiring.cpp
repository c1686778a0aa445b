/*
 * Removes any listener under the same owner and field before adding the new one, so reopening a
 * screen replaces its handler instead of stacking another.
 */
#include "ui/ButtonWiring.h"

#include "engine/Log.h"
#include "engine/Widgets.h"

#include <string>

void WireButton(engine::Button* button, const void* owner, std::string_view panel, std::string_view field,
                std::function<void()> fn) {
  if (!button) {
    engine::Debug::LogError("{0}: 按钮 {1} 未设置", panel, field);
    return;
  }
  engine::ListenerKey key{owner, std::string(field)};
  button->onClick.RemoveListener(key);
  button->onClick.AddListener(key, std::move(fn));
}
