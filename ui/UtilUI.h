#pragma once
// Picture and layout helpers for screens. The text codecs of the same helper library live in config/Util.h;
// these need the widgets, so they sit in the UI layer.
#include "engine/Math.h"

#include <memory>
#include <string>

namespace engine {
class GameObject;
struct Sprite;
struct Prefab;
} // namespace engine

struct UtilUI {
  // Puts the sprite at a resource path on the object's image and shows the object when there is a sprite.
  // A missing object or an empty path writes "SetImage iconTran is null or path is null" and changes nothing.
  static void SetImage(engine::GameObject* iconTran, const std::string& path, bool setNativeSize = false);
  static void SetImage(engine::GameObject* iconTran, const std::shared_ptr<engine::Sprite>& sprite,
                       bool setNativeSize = false);
  // Every image under the object drawn in grey (flag on) or in colour (flag off).
  static void GrayImg(engine::GameObject* go, bool flag);
  // Hides every child, then makes sure children named "0" to count-1 exist and shows them. Missing ones are
  // made from itemTemplate (the engine cannot copy a live object).
  static void ShowRanks(engine::GameObject* parent, int count, const engine::Prefab* itemTemplate = nullptr);
  // Adds to the drawing order of every canvas layer under an effect object.
  static void ChangeEffectLayer(engine::GameObject* effect, int add);
  // A window point (pixels) as a point in the local space of the canvas object's rectangle.
  static engine::Vector2 WorldToCanvasPos(const engine::GameObject* canvas, engine::Vector2 screenPos);
};
