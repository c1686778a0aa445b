#pragma once
// Small builders for screens made in code rather than from a template (the local services' own sheets).
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Widgets.h"

#include <functional>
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

// ---- pop-up sheets ----
// The one palette of the sheets the local services draw over the game (the host's sheets and video, the ad
// network's video, the login sheet): the festive red and gold on cream, and the neutral inks on white of the
// login sheet, which speaks for an account service rather than the game.
struct SheetPalette {
  Color gold{0.96f, 0.77f, 0.32f, 1};
  Color lightGold{1.0f, 0.93f, 0.72f, 1};
  Color red{0.76f, 0.07f, 0.13f, 1};
  Color deepRed{0.42f, 0.03f, 0.07f, 1};
  Color cream{1.0f, 0.97f, 0.90f, 1};
  Color ink{0.30f, 0.10f, 0.08f, 1};        // text on cream
  Color muted{0.55f, 0.40f, 0.34f, 1};      // quieter text on cream
  Color quietButton{0.93f, 0.88f, 0.82f, 1}; // the button that declines
  Color shade{0.08f, 0.01f, 0.02f, 1};      // behind a sheet, at the sheet's own alpha
  Color rays{1.0f, 0.80f, 0.40f, 0.30f};    // the turning rays behind a video's picture
  Color glass{1, 1, 1, 0.22f};              // a button over a dark backdrop
  Color neutralInk{0.13f, 0.13f, 0.15f, 1};
  Color neutralMuted{0.55f, 0.55f, 0.58f, 1};
  Color neutralButton{0.93f, 0.93f, 0.94f, 1};
  Color accent{0.0f, 0.72f, 0.66f, 1};
};
inline constexpr SheetPalette kSheet{};

// The owner component on a sheet's root: calls `gone` with the root when the sheet leaves the scene
// (answered, or the end of the run). Its buttons listen through it (Listen), so they go with the sheet.
class Sheet final : public Component {
public:
  std::function<void(GameObject*)> gone;
  void OnDestroy() override {
    if (gone) gone(gameObject());
  }
};
// A sheet's root: its own canvas at `order` over the game's screens, a canvas group and the Sheet.
Sheet* SheetRoot(const std::string& name, int order, std::function<void(GameObject*)> gone = {});
// A full-screen backdrop that takes the touches meant for what lies under the sheet.
Image* Backdrop(GameObject* root, Color c);

} // namespace engine::build
