/*
 * Turns pointer and keyboard events in canvas units into hover, press, click, exit and text calls
 * on UI objects. A hit test takes the canvases from the topmost layer down and walks each layer's
 * tree, deriving every object's frame from its parent's, so that the last object drawn under the
 * point wins. A press records its click object and the exit handlers under it; moves and the
 * release are judged against that record, so they have meaning only after a press. Since the
 * recorded pointers are raw and outlive single calls, they are looked up in the scene again before
 * later use.
 */
#include "engine/Input.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Widgets.h"

#include <algorithm>

namespace engine {

// The smaller ratio wins so the whole canvas fits. For a 1080x1920 canvas in a 540x1200 target the
// ratios are 0.5 and 0.625, so scale is 0.5 and offset is (0, 120).
Letterbox ComputeLetterbox(Vector2 target) {
  Vector2 ref = Application::referenceSize();
  Letterbox lb;
  // An empty target keeps the default scale of 1, because ToCanvas divides by the scale.
  if (target.x <= 0 || target.y <= 0) return lb;
  lb.scale = std::min(target.x / ref.x, target.y / ref.y);
  lb.offset = {(target.x - ref.x * lb.scale) / 2, (target.y - ref.y * lb.scale) / 2};
  return lb;
}

Vector2 WindowToCanvas(Vector2 windowPos, Vector2 windowSize) { return ComputeLetterbox(windowSize).ToCanvas(windowPos); }

Vector2 WidgetCenter(const GameObject* o) {
  if (!o) return {};
  return o->LocalToWorld().Apply(o->LocalRect().center());
}

Rect NodeFrame::Local(const GameObject& o) const {
  Vector2 p = o.rect.pivot();
  return {-p.x * size.x, -p.y * size.y, size.x, size.y};
}

NodeFrame RootFrame(const GameObject& o) { return {o.LocalToWorld(), o.Size()}; }

// Needs a child with a non-null parent(), whose frame is the one passed in. With a 200x100 parent
// pivoted at its centre, anchors spanning x from 0 to 1 and a sizeDelta.x of -20, the child is 180
// wide and its own centre pivot lands at x = 0 before anchoredPosition is added.
NodeFrame ChildFrame(const NodeFrame& parent, const GameObject& child) {
  const RectTransform& r = child.rect;
  Rect pr = parent.Local(*child.parent());
  Vector2 aMin{pr.x + r.anchorMin().x * pr.w, pr.y + r.anchorMin().y * pr.h};
  Vector2 aMax{pr.x + r.anchorMax().x * pr.w, pr.y + r.anchorMax().y * pr.h};
  Vector2 size = (r.anchorMax() - r.anchorMin()) * Vector2{pr.w, pr.h} + r.sizeDelta();
  Vector2 pivotPos = aMin + (aMax - aMin) * r.pivot() + r.anchoredPosition();
  // Translation comes first in the product so that rotation and scale act around the pivot, which
  // is the local origin. Size stays unscaled; the scale lives only in the matrix.
  Matrix2D local = Matrix2D::Translate(pivotPos);
  if (r.localRotation() != 0) local = local * Matrix2D::Rotate(r.localRotation());
  if (r.localScale() != Vector2{1, 1}) local = local * Matrix2D::Scale(r.localScale());
  return {parent.world * local, size};
}

namespace {

const Canvas* NearestCanvasAbove(const GameObject& o) {
  for (const GameObject* p = o.parent(); p; p = p->parent())
    if (auto* c = p->GetComponent<Canvas>(); c && c->enabled()) return c;
  return nullptr;
}

// Visits a parent before its children, which gives the scene order that the later sort preserves
// among equal sortingOrder values.
void CollectCanvases(GameObject* o, std::vector<Canvas*>& out) {
  if (!o->activeInHierarchy()) return;
  if (IsLayerRoot(*o)) out.push_back(o->GetComponent<Canvas>());
  for (auto& ch : o->children()) CollectCanvases(ch.get(), out);
}

bool Inside(const NodeFrame& f, const GameObject& o, Vector2 p) {
  const Matrix2D& m = f.world;
  // A zero determinant has no inverse, so such an object can't contain the point.
  if (m.a * m.d - m.b * m.c == 0) return false; // scaled to nothing
  return f.Local(o).Contains(m.Inverse().Apply(p));
}

// Walks in draw order and overwrites best on each hit, so later siblings and deeper children beat
// what was found before them.
void RaycastWalk(GameObject* o, const NodeFrame& f, Vector2 p, GameObject*& best) {
  if (!o->activeInHierarchy()) return;
  bool inside = Inside(f, *o, p);
  bool hitHere = false;
  if (o->kinds() & (kKindCanvasGroup | kKindMask | kKindGraphic))
    for (auto& c : o->components()) {
      if (!c->enabled()) continue;
      // Leaving here drops the whole subtree, as does a mask that the point misses.
      if (c->Is(kKindCanvasGroup) && !static_cast<CanvasGroup*>(c.get())->blocksRaycasts()) return;
      if (c->Is(kKindMask) && !inside) return;
      if (c->Is(kKindGraphic) && inside && static_cast<Graphic*>(c.get())->raycastTarget()) hitHere = true;
    }
  // Set only after every component was seen, so a group or mask listed after the graphic can still
  // cancel the hit.
  if (hitHere) best = o;
  for (auto& ch : o->children()) {
    // Nested layers are hit-tested on their own in Raycast, at their own place in the order.
    if (!ch->activeSelf() || IsLayerRoot(*ch)) continue;
    RaycastWalk(ch.get(), ChildFrame(f, *ch), p, best);
  }
}

// A canvas group above a layer's root can still stop the pointer.
bool BlockedAbove(const GameObject& o) {
  for (const GameObject* p = o.parent(); p; p = p->parent())
    if (auto* g = p->GetComponent<CanvasGroup>(); g && g->enabled() && !g->blocksRaycasts()) return true;
  return false;
}

// Compares addresses without reading through target, so it can be asked about an object that may
// already be deleted.
bool InScene(const GameObject* target, const GameObject* o) {
  if (o == target) return true;
  for (auto& ch : o->children())
    if (InScene(target, ch.get())) return true;
  return false;
}
// The scene search must come before destroyed(), which reads the object itself.
bool Alive(const GameObject* o) { return o && InScene(o, Engine::Get().sceneRoot()) && !o->destroyed(); }

template <class T>
T* EnabledOn(const GameObject* o) {
  // The kind bits also count disabled components, so they can only rule a match out; the loop then
  // looks for an enabled one.
  if (!(o->kinds() & KindTag<T>::value)) return nullptr;
  for (auto& c : o->components())
    if (c->Is(KindTag<T>::value) && c->enabled()) return static_cast<T*>(c.get());
  return nullptr;
}
bool HasHandler(const GameObject* o, uint32_t kind) {
  if (!(o->kinds() & kind)) return false;
  for (auto& c : o->components())
    if (c->enabled() && c->Is(kind)) return true;
  return false;
}

// The object that takes a click at a target: the nearest with a button or a click handler.
GameObject* ClickObject(GameObject* hit) {
  // A button that is enabled but not interactable still ends the search, so its click doesn't fall
  // through to an ancestor.
  for (GameObject* o = hit; o; o = o->parent())
    if (EnabledOn<Button>(o) || HasHandler(o, kKindClickHandler)) return o;
  return nullptr;
}

std::vector<GameObject*> Chain(GameObject* hit) {
  std::vector<GameObject*> out;
  for (GameObject* o = hit; o; o = o->parent()) out.push_back(o);
  return out;
}

} // namespace

// A canvas with sortingOrder 5 inside one with 0 is its own layer; one with 0 inside 0 is not.
bool IsLayerRoot(const GameObject& o) {
  auto* c = o.GetComponent<Canvas>();
  if (!c || !c->enabled()) return false;
  const Canvas* above = NearestCanvasAbove(o);
  return !above || above->sortingOrder() != c->sortingOrder();
}

std::vector<Canvas*> CanvasesInDrawOrder() {
  std::vector<Canvas*> out;
  for (auto& ch : Engine::Get().sceneRoot()->children()) CollectCanvases(ch.get(), out);
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
  return out;
}

UIInput::UIInput() = default;

UIInput& UIInput::Get() {
  static UIInput input;
  return input;
}

// Drops the pointers without calling the objects, and leaves backHandler and enterHandler set.
void UIInput::Reset() {
  down_ = false;
  pressTarget_ = downHit_ = hovered_ = nullptr;
  exitTargets_.clear();
  ignoreUntil_ = -1;
  swallowed_ = false;
}

void UIInput::IgnorePressesFor(double seconds) { ignoreUntil_ = std::max(ignoreUntil_, Time::time + seconds); }
bool UIInput::ignoringPresses() const { return Time::time < ignoreUntil_; }

void UIInput::Back() {
  if (down_) return; // a finger is on the screen: it finishes first
  if (backHandler) backHandler();
}

void UIInput::HoverEnd() {
  if (Alive(hovered_))
    if (auto* b = hovered_->GetComponent<Button>()) b->SetHovered(false);
  hovered_ = nullptr;
}

void UIInput::Hover(Vector2 p) {
  // While a press is held nothing counts as hit, so any hover ends.
  GameObject* hit = down_ ? nullptr : Raycast(p);
  GameObject* target = hit ? ClickObject(hit) : nullptr;
  if (target) {
    auto* b = EnabledOn<Button>(target);
    if (!b || !b->IsInteractable()) target = nullptr;
  }
  if (target == hovered_ && Alive(hovered_)) return;
  HoverEnd();
  hovered_ = target;
  if (target) target->GetComponent<Button>()->SetHovered(true);
}

GameObject* UIInput::Raycast(Vector2 p) const {
  auto canvases = CanvasesInDrawOrder();
  // Goes from the last drawn layer back; the first layer with a hit hides those beneath it.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    GameObject* root = (*it)->gameObject();
    if (BlockedAbove(*root)) continue;
    GameObject* best = nullptr;
    RaycastWalk(root, RootFrame(*root), p, best);
    if (best) return best;
  }
  return nullptr;
}

void UIInput::PointerDown(Vector2 p) {
  Engine::NoteInput();
  if (down_) PointerUp(p); // a second press without a release: end the first
  HoverEnd();
  down_ = true;
  if (ignoringPresses()) {
    // Swallowed whole: its release clicks and focuses nothing either.
    pressTarget_ = downHit_ = nullptr;
    exitTargets_.clear();
    // down_ stays true with this flag, so the matching release is consumed in PointerUp.
    swallowed_ = true;
    return;
  }
  swallowed_ = false;
  downHit_ = Raycast(p);
  pressTarget_ = downHit_ ? ClickObject(downHit_) : nullptr;
  exitTargets_.clear();
  if (!downHit_) return;
  // Exit handlers are gathered from the hit object and all its ancestors, unlike the down handler
  // below, where only the nearest object is called.
  for (GameObject* o : Chain(downHit_))
    if (HasHandler(o, kKindExitHandler)) exitTargets_.push_back(o);
  if (pressTarget_)
    if (auto* b = EnabledOn<Button>(pressTarget_); b && b->IsInteractable()) b->SetPressed(true);
  for (GameObject* o = downHit_; o; o = o->parent()) {
    if (!HasHandler(o, kKindDownHandler)) continue;
    for (auto& c : o->components())
      if (c->Is(kKindDownHandler) && c->enabled()) dynamic_cast<IPointerDownHandler*>(c.get())->OnPointerDown(p);
    break;
  }
}

void UIInput::PointerMove(Vector2 p) {
  if (!down_) return;
  GameObject* hit = Raycast(p);
  auto chain = hit ? Chain(hit) : std::vector<GameObject*>{};
  // Objects still under the pointer move to the front; the rest are taken off the list before
  // their handlers run, so each is exited once per press.
  auto left = std::stable_partition(exitTargets_.begin(), exitTargets_.end(), [&](GameObject* o) {
    return std::find(chain.begin(), chain.end(), o) != chain.end();
  });
  std::vector<GameObject*> gone(left, exitTargets_.end());
  exitTargets_.erase(left, exitTargets_.end());
  for (GameObject* o : gone) {
    if (!Alive(o)) continue;
    for (auto& c : o->components())
      if (c->Is(kKindExitHandler) && c->enabled()) dynamic_cast<IPointerExitHandler*>(c.get())->OnPointerExit();
  }
  // The pressed look follows the finger on and off the button.
  if (pressTarget_ && Alive(pressTarget_))
    if (auto* b = EnabledOn<Button>(pressTarget_))
      b->SetPressed(b->IsInteractable() && std::find(chain.begin(), chain.end(), pressTarget_) != chain.end());
}

void UIInput::PointerUp(Vector2 p) {
  Engine::NoteInput();
  if (!down_) return;
  down_ = false;
  if (swallowed_) {
    swallowed_ = false;
    return;
  }
  // Read before the fields are cleared below; the target may have been destroyed during the press.
  GameObject* press = Alive(pressTarget_) ? pressTarget_ : nullptr;
  GameObject* hit = Raycast(p);
  GameObject* click = hit ? ClickObject(hit) : nullptr;
  pressTarget_ = downHit_ = nullptr;
  if (press)
    if (auto* b = EnabledOn<Button>(press)) b->SetPressed(false);

  // Focus moves to the input field under a click; a click elsewhere ends editing first.
  InputField* field = nullptr;
  if (hit)
    for (GameObject* o = hit; o && !field; o = o->parent()) field = EnabledOn<InputField>(o);
  // Focus changes before the click is delivered, so click handlers run with the old field's
  // editing already ended.
  if (InputField* f = InputField::focused(); f && f != field) f->DeactivateInputField();
  if (field) field->ActivateInputField();

  // Both ends must resolve to the same click object, not the same hit: pressing a button's label
  // and releasing on its icon still clicks.
  if (press && click == press) {
    for (auto& c : press->components()) {
      if (!c->enabled()) continue;
      if (c->Is(kKindClickHandler)) dynamic_cast<IPointerClickHandler*>(c.get())->OnPointerClick(p);
    }
    // The button may be gone or changed by a handler above.
    if (Alive(press))
      if (auto* b = EnabledOn<Button>(press); b && b->IsInteractable()) b->onClick.Invoke();
  }
  // The finger has left the screen: whatever it was over is exited.
  auto exits = std::move(exitTargets_);
  // A moved-from vector has an unspecified value, so it is emptied explicitly.
  exitTargets_.clear();
  for (GameObject* o : exits) {
    // Checked for each object, since a click or an earlier exit handler may have destroyed it.
    if (!Alive(o)) continue;
    for (auto& c : o->components())
      if (c->Is(kKindExitHandler) && c->enabled()) dynamic_cast<IPointerExitHandler*>(c.get())->OnPointerExit();
  }
}

InputField* UIInput::focused() const { return InputField::focused(); }

void UIInput::TextInput(const std::string& utf8) {
  Engine::NoteInput();
  if (InputField* f = InputField::focused()) f->InsertText(utf8);
}
void UIInput::Composition(const std::string& text) {
  if (InputField* f = InputField::focused()) f->SetComposition(text);
}
void UIInput::Backspace() {
  if (InputField* f = InputField::focused()) f->Backspace();
}
void UIInput::Enter() {
  if (InputField* f = InputField::focused()) f->Submit();
  // Runs whether or not a field had focus, and after Submit, so it sees the submitted state.
  if (enterHandler) enterHandler();
}

} // namespace engine
