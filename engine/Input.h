#pragma once
// Pointer and keyboard input of the UI, in canvas coordinates. Fronts translate their events and call UIInput
// from the frame's input hook.
#include "engine/Math.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Canvas;
class GameObject;
class InputField;

// The placement of the 1080x1920 canvas in a target: uniformly scaled to fit, centred, bars around it.
struct Letterbox {
  float scale = 1;
  Vector2 offset;
  Vector2 ToTarget(Vector2 canvasPos) const { return offset + canvasPos * scale; }
  Vector2 ToCanvas(Vector2 targetPos) const { return (targetPos - offset) * (1.0f / scale); }
};
Letterbox ComputeLetterbox(Vector2 targetSize);
// A window position (pixels or points, the same unit as windowSize) to canvas coordinates.
Vector2 WindowToCanvas(Vector2 windowPos, Vector2 windowSize);
// The centre of an object's rectangle in canvas coordinates (where a finger taps it).
Vector2 WidgetCenter(const GameObject* object);

// Placement of one object while walking a UI tree: its world transform and its own size.
struct NodeFrame {
  Matrix2D world;
  Vector2 size;
  Rect Local(const GameObject& o) const; // the rectangle in local space, origin at the pivot
};
NodeFrame RootFrame(const GameObject& o);
NodeFrame ChildFrame(const NodeFrame& parent, const GameObject& child);
// Canvases that draw as layers of their own, in draw order (ascending sortingOrder, then scene order). A
// canvas nested in another with the same sortingOrder draws inline with its parent.
std::vector<Canvas*> CanvasesInDrawOrder();
// Whether `o` starts a layer of its own (and so is skipped when walking the parent canvas).
bool IsLayerRoot(const GameObject& o);

class UIInput {
public:
  static UIInput& Get();

  void PointerDown(Vector2 p);
  void PointerMove(Vector2 p);
  void PointerUp(Vector2 p);
  // The topmost raycast target at a point, or none.
  GameObject* Raycast(Vector2 p) const;

  // Keyboard text for the focused input field.
  void TextInput(const std::string& utf8);
  void Composition(const std::string& text);
  void Backspace();
  // Ends editing of the focused field, then hands the key to enterHandler (a screen's main action).
  void Enter();
  InputField* focused() const;

  // The phone's back key (Esc, a mouse's back button): what it closes is the game's business. The
  // handlers are the game's for the whole process (a new run keeps them).
  void Back();
  std::function<void()> backHandler;
  std::function<void()> enterHandler;

  // A mouse pointer moving with no button held: the button under it shows its hover look.
  void Hover(Vector2 p);
  void HoverEnd();

  // Presses that start within the next `seconds` of game time do nothing (a screen that has just opened
  // or closed must not take the taps that were aimed at what stood there before).
  void IgnorePressesFor(double seconds);
  bool ignoringPresses() const;

  bool pointerDown() const { return down_; }
  // Forgets the pointer's state (a new run).
  void Reset();

private:
  UIInput();
  bool down_ = false;
  GameObject* pressTarget_ = nullptr; // the object that takes the click (handler or button)
  GameObject* downHit_ = nullptr;     // the raycast target under the press
  std::vector<GameObject*> exitTargets_;
  GameObject* hovered_ = nullptr;
  double ignoreUntil_ = -1;
  bool swallowed_ = false;
};

} // namespace engine
