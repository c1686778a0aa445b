#pragma once
// Small builders for screens made in code rather than from a template (the local services' own sheets).
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Widgets.h"

#include <string>

namespace engine::build {

// An empty object centred on its parent at pos, of the given size.
GameObject* Node(const char* name, GameObject* parent, Vector2 pos, Vector2 size);
// A filled (optionally rounded) rectangle that lets the pointer through.
Image* Box(const char* name, GameObject* parent, Vector2 pos, Vector2 size, Color c, float radius);
Text* Label(const char* name, GameObject* parent, Vector2 pos, Vector2 size, std::string text, int fontSize, Color c,
            bool bold = false);
// A pill-shaped button with a bold centred label.
Button* PillButton(const char* name, GameObject* parent, Vector2 pos, Vector2 size, std::string text, Color fill,
                   Color ink, int fontSize);

} // namespace engine::build
