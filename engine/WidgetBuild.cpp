/*
 * Builds widget trees in code: Node creates and places an object, Box and Label hang one graphic
 * on it, and PillButton and Backdrop adjust a finished Box. SheetRoot starts a tree of its own,
 * with no parent.
 */
#include "engine/WidgetBuild.h"

namespace engine::build {

GameObject* Node(const char* name, GameObject* parent, Vector2 pos, Vector2 size) {
  auto* o = GameObject::Create(name, parent);
  o->rect.SetAnchoredPosition(pos);
  o->rect.SetSizeDelta(size);
  return o;
}

Image* Box(const char* name, GameObject* parent, Vector2 pos, Vector2 size, Color c, float radius) {
  auto* img = Node(name, parent, pos, size)->AddComponent<Image>();
  img->SetColor(c);
  img->SetCornerRadius(radius);
  // A Graphic starts out as a raycast target, so a plain box would swallow presses unless this is
  // cleared. PillButton and Backdrop set it again after calling Box.
  img->SetRaycastTarget(false);
  return img;
}

Text* Label(const char* name, GameObject* parent, Vector2 pos, Vector2 size, std::string text, int fontSize, Color c,
            bool bold) {
  auto* t = Node(name, parent, pos, size)->AddComponent<Text>();
  t->SetText(std::move(text));
  t->SetFontSize(fontSize);
  t->SetColor(c);
  t->SetBold(bold);
  return t;
}

Button* PillButton(const char* name, GameObject* parent, Vector2 pos, Vector2 size, std::string text, Color fill,
                   Color ink, int fontSize) {
  // Half the height as radius rounds each end into a semicircle: a height of 90 gives 45.
  auto* img = Box(name, parent, pos, size, fill, size.y / 2);
  img->SetRaycastTarget(true);
  Label("Text", img->gameObject(), {0, 0}, size, std::move(text), fontSize, ink, true)->gameObject()->rect.Fill();
  return img->gameObject()->AddComponent<Button>();
}

Sheet* SheetRoot(const std::string& name, int order, std::function<void(GameObject*)> gone) {
  auto* root = GameObject::Create(name);
  root->AddComponent<Canvas>()->SetSortingOrder(order);
  root->AddComponent<CanvasGroup>();
  auto* sheet = root->AddComponent<Sheet>();
  // The callback must be in place before the sheet is destroyed, as OnDestroy reads it then.
  sheet->gone = std::move(gone);
  return sheet;
}

Image* Backdrop(GameObject* root, Color c) {
  auto* b = Box("Backdrop", root, {0, 0}, {0, 0}, c, 0);
  b->gameObject()->rect.Fill();
  b->SetRaycastTarget(true);
  return b;
}

} // namespace engine::build
