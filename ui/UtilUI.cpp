/*
 * Stateless helpers that change widgets on objects the caller passes in. Loading by path ends in
 * the sprite overload, so both routes share its rules for showing and hiding. A null object is
 * tolerated throughout; the coordinate conversion then returns the point without the canvas's own
 * transform removed.
 */
#include "ui/UtilUI.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"

#include <string>

using engine::GameObject;

void UtilUI::SetImage(GameObject* iconTran, const std::string& path, bool setNativeSize) {
  if (!iconTran || path.empty()) {
    engine::Debug::Log("SetImage iconTran is null or path is null");
    return;
  }
  SetImage(iconTran, engine::Resources::LoadSprite(path), setNativeSize);
}

void UtilUI::SetImage(GameObject* iconTran, const std::shared_ptr<engine::Sprite>& sprite, bool setNativeSize) {
  if (!iconTran) return;
  auto* image = iconTran->GetComponent<engine::Image>();
  if (image) {
    image->SetSprite(sprite);
    if (setNativeSize && sprite) image->SetNativeSize();
  }
  // Runs even without an Image component, so a null sprite hides the object in either case.
  iconTran->SetActive(sprite != nullptr);
}

void UtilUI::GrayImg(GameObject* go, bool flag) {
  if (!go) return;
  for (auto* image : go->GetComponentsInChildren<engine::Image>(true)) image->SetGrey(flag);
}

void UtilUI::ShowRanks(GameObject* parent, int count, const engine::Prefab* itemTemplate) {
  if (!parent) return;
  // Clears rows left by a longer list: with children "0" to "4" and count 3, "3" and "4" stay
  // hidden.
  for (int i = 0; i < parent->childCount(); ++i) parent->GetChild(i)->SetActive(false);
  for (int i = 0; i < count; ++i) {
    GameObject* item = parent->Find(std::to_string(i));
    if (!item) {
      if (!itemTemplate) {
        engine::Debug::LogError("ShowRanks: {0} has no child \"{1}\" and no item template to make one",
                                parent->Path(), i);
        return;
      }
      item = engine::Instantiate(*itemTemplate, parent);
      if (!item) return;
      // The next call finds the row by this name; without it, another copy would be made each
      // time.
      item->name = std::to_string(i);
    }
    item->SetActive(true);
  }
}

void UtilUI::ChangeEffectLayer(GameObject* effect, int add) {
  if (!effect) return;
  // Relative, so repeated calls add up: order 2 with add 10 becomes 12, then 22.
  for (auto* canvas : effect->GetComponentsInChildren<engine::Canvas>(true))
    canvas->SetSortingOrder(canvas->sortingOrder() + add);
}

engine::Vector2 UtilUI::WorldToCanvasPos(const GameObject* canvas, engine::Vector2 screenPos) {
  engine::Vector2 canvasPos = engine::WindowToCanvas(screenPos, engine::Application::screenSize());
  if (!canvas) return canvasPos;
  return canvas->LocalToWorld().Inverse().Apply(canvasPos);
}
