/*
 * Keeps the scene as a tree in which each object owns its children and components, and works out
 * places and sizes from it. Create hangs an object under a parent or the hidden scene root, Attach
 * gives it components, and Destroy only marks a subtree and queues it for the engine to delete at
 * the end of the frame. Resulting sizes and matrices are not stored: a query walks up through the
 * parents, so a change to a parent shows at once in its descendants. Changes of layout, order or
 * activity mark the frame dirty so that it is redrawn.
 */
#include "engine/GameObject.h"

#include "engine/Engine.h"
#include "engine/Lifetime.h"
#include "engine/Widgets.h"

#include <algorithm>

namespace engine {

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
  // An unchanged value must not mark the frame: NextWakeDelay answers 0 while the frame is dirty,
  // so a scene at rest would keep drawing. The other setters do the same.
  if (anchorMin_ == min && anchorMax_ == max) return;
  anchorMin_ = min;
  anchorMax_ = max;
  Engine::MarkDirty();
}
void RectTransform::SetPivot(Vector2 p) {
  if (pivot_ == p) return;
  pivot_ = p;
  Engine::MarkDirty();
}
void RectTransform::SetAnchoredPosition(Vector2 p) {
  if (anchoredPosition_ == p) return;
  anchoredPosition_ = p;
  Engine::MarkDirty();
}
void RectTransform::SetSizeDelta(Vector2 s) {
  if (sizeDelta_ == s) return;
  sizeDelta_ = s;
  Engine::MarkDirty();
}
void RectTransform::SetLocalScale(Vector2 s) {
  if (localScale_ == s) return;
  localScale_ = s;
  Engine::MarkDirty();
}
void RectTransform::SetLocalRotation(float d) {
  if (localRotation_ == d) return;
  localRotation_ = d;
  Engine::MarkDirty();
}
// Gives the parent's size and place for any pivot, as long as scale and rotation are neutral;
// those are not touched here.
void RectTransform::Fill() {
  SetAnchors({0, 0}, {1, 1});
  SetSizeDelta({0, 0});
  SetAnchoredPosition({0, 0});
}

GameObject::GameObject(std::string n) : name(std::move(n)) {}

GameObject::~GameObject() {
  if (life_) life_->alive = false;
  // Children first, then own components, so that OnDestroy of a parent sees its subtree gone.
  children_.clear();
  for (auto& c : components_) Engine::Get().UnregisterComponent(c.get());
  components_.clear();
  ForgetOwner(this);
}

std::shared_ptr<const Lifetime> GameObject::LifetimeToken() {
  if (!life_) life_ = std::make_shared<Lifetime>();
  return life_;
}

GameObject* GameObject::Create(std::string name, GameObject* parent, Context* context) {
  GameObject* p = parent ? parent : Engine::Get().sceneRoot();
  auto obj = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* raw = obj.get();
  raw->parent_ = p;
  raw->context_ = context ? context : parent ? parent->context_ : nullptr;
  raw->activeInHierarchy_ = p->activeInHierarchy_;
  p->children_.push_back(std::move(obj));
  Engine::MarkDirty();
  return raw;
}

void GameObject::SetContext(Context* context) {
  context_ = context;
  for (auto& ch : children_)
    ch->SetContext(context);
}

void GameObject::Destroy(GameObject* o) {
  if (!o || o->destroyed_) return;
  o->MarkDestroyed();
  Engine::Get().ScheduleDestroy(o);
}

void GameObject::MarkDestroyed() {
  destroyed_ = true;
  // Marking the whole subtree lets RunDestroys leave out descendants that were queued on their
  // own.
  for (auto& ch : children_) ch->MarkDestroyed();
}

GameObject* GameObject::parent() const {
  if (!parent_ || parent_ == Engine::Get().sceneRoot()) return nullptr;
  return parent_;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
  Engine::MarkDirty();
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_;
  bool changed = now != activeInHierarchy_;
  activeInHierarchy_ = now;
  // Children depend only on this result, so an unchanged one ends the walk: switching an object
  // under an inactive parent calls nothing.
  if (!changed) return;
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    bool want = now && c->enabled_;
    // wasActive_ holds the last state told to the component, so OnEnable and OnDisable alternate;
    // one without Awake yet is told nothing.
    if (want == c->wasActive_ || !c->awoken_) continue;
    c->wasActive_ = want;
    if (want) {
      c->OnEnable();
    } else {
      c->StopAllCoroutines();
      c->OnDisable();
    }
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateActiveInHierarchy(now);
}

GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

int GameObject::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  for (size_t i = 0; i < sib.size(); ++i)
    if (sib[i].get() == this) return static_cast<int>(i);
  return 0;
}

void GameObject::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  int from = GetSiblingIndex();
  int to = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
  if (from == to) return;
  auto self = std::move(sib[static_cast<size_t>(from)]);
  sib.erase(sib.begin() + from);
  // After the erase, this index is the final place: moving A from 0 to 2 in A B C D leaves B C D,
  // then B C A D.
  sib.insert(sib.begin() + to, std::move(self));
  Engine::MarkDirty();
}
void GameObject::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void GameObject::SetAsFirstSibling() { SetSiblingIndex(0); }

// Needs a parent. parent_ still points to the old one afterwards, so the caller either sets it
// anew or lets the object go.
std::unique_ptr<GameObject> GameObject::Detach() {
  auto& sib = parent_->children_;
  int i = GetSiblingIndex();
  auto self = std::move(sib[static_cast<size_t>(i)]);
  sib.erase(sib.begin() + i);
  return self;
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
  for (const GameObject* o = parent_; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

void GameObject::SetParent(GameObject* p, bool worldPositionStays) {
  GameObject* target = p ? p : Engine::Get().sceneRoot();
  // Moving under itself or a descendant is refused, since it would cut the subtree off in a cycle.
  if (target == parent_ || target == this || target->IsChildOf(this)) {
    if (target == parent_) SetAsLastSibling();
    return;
  }
  // World matrix and size are read while the old parent is still in place, as both are computed
  // through it.
  Matrix2D world = LocalToWorld();
  Vector2 worldSize = Size();
  auto self = Detach();
  parent_ = target;
  target->children_.push_back(std::move(self));
  if (worldPositionStays) {
    // Keep the place, size, scale and turn on screen by rewriting the local values under the new parent.
    Matrix2D parentWorld = target == Engine::Get().sceneRoot() ? Matrix2D{} : target->LocalToWorld();
    Vector2 parentScale = parentWorld.ScaleFactor();
    Vector2 s = world.ScaleFactor();
    // World scale 2 under a parent of 0.5 gives a local 4. A parent scale of 0 cannot be divided
    // by, so the world scale is kept.
    rect.SetLocalScale({parentScale.x != 0 ? s.x / parentScale.x : s.x, parentScale.y != 0 ? s.y / parentScale.y : s.y});
    rect.SetLocalRotation(world.RotationDegrees() - parentWorld.RotationDegrees());
    Vector2 anchorSpan = Size() - rect.sizeDelta(); // the anchors' share of the size
    // Width 300 under a parent 400 wide with anchors 0 to 1: the span is 400, so sizeDelta becomes
    // -100.
    rect.SetSizeDelta(worldSize - anchorSpan);
    SetWorldPosition(world.Apply({0, 0}));
  }
  UpdateActiveInHierarchy(target->activeInHierarchy_);
  Engine::MarkDirty();
}

GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (step.empty()) continue;
    const GameObject* next = nullptr;
    for (auto& ch : cur->children_)
      if (ch->name == step) {
        next = ch.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<GameObject*>(cur);
}

GameObject* GameObject::Resolve(std::string_view path) const {
  const GameObject* cur = this;
  if (!path.empty() && path.front() == '/') {
    cur = Engine::Get().sceneRoot();
    path.remove_prefix(1);
  }
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (!cur->parent_) return nullptr;
      cur = cur->parent_;
      continue;
    }
    cur = cur->Find(step);
    if (!cur) return nullptr;
  }
  return const_cast<GameObject*>(cur);
}

std::string GameObject::Path() const {
  // Title in Panel in Canvas gives Canvas/Panel/Title. The scene root is left out, so Resolve
  // needs a leading slash to find it from elsewhere.
  std::string out = name;
  for (const GameObject* o = parent(); o; o = o->parent()) out = o->name + "/" + out;
  return out;
}

Vector2 GameObject::Size() const {
  Vector2 parentSize = parent_ && parent_ != Engine::Get().sceneRoot() ? parent_->Size() : Vector2{0, 0};
  // Parent 800 wide, anchors 0.25 to 0.75, sizeDelta 20: 400 + 20 = 420. Directly under the scene
  // root the span is 0 and sizeDelta is the whole size.
  Vector2 span = (rect.anchorMax() - rect.anchorMin()) * parentSize;
  return span + rect.sizeDelta();
}

Rect GameObject::LocalRect() const {
  Vector2 s = Size();
  return {-rect.pivot().x * s.x, -rect.pivot().y * s.y, s.x, s.y};
}

Matrix2D GameObject::LocalToWorld() const {
  Matrix2D parentWorld;
  Rect parentRect{0, 0, 0, 0};
  if (parent_ && parent_ != Engine::Get().sceneRoot()) {
    parentWorld = parent_->LocalToWorld();
    parentRect = parent_->LocalRect();
  }
  // The pivot sits at the anchors' reference point plus the anchored position, in the parent's local space.
  Vector2 aMin{parentRect.x + rect.anchorMin().x * parentRect.w, parentRect.y + rect.anchorMin().y * parentRect.h};
  Vector2 aMax{parentRect.x + rect.anchorMax().x * parentRect.w, parentRect.y + rect.anchorMax().y * parentRect.h};
  Vector2 pivotPos = aMin + (aMax - aMin) * rect.pivot() + rect.anchoredPosition();
  // Applied from the right: scale, then turn about the pivot, then move into the parent's space,
  // then the parent's own matrix.
  return parentWorld * Matrix2D::Translate(pivotPos) * Matrix2D::Rotate(rect.localRotation()) *
         Matrix2D::Scale(rect.localScale());
}

// Answers an upright box around the four corners, so a turned object gets a larger one: a 100 by
// 100 square at 45 degrees gives about 141 by 141.
Rect GameObject::WorldRect() const {
  Matrix2D m = LocalToWorld();
  Rect l = LocalRect();
  Vector2 p[4] = {m.Apply({l.x, l.y}), m.Apply({l.x + l.w, l.y}), m.Apply({l.x, l.y + l.h}),
                  m.Apply({l.x + l.w, l.y + l.h})};
  float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (auto& q : p) {
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

void GameObject::SetWorldPosition(Vector2 p) {
  Vector2 now = WorldPosition();
  Matrix2D parentWorld = parent() ? parent()->LocalToWorld() : Matrix2D{};
  Matrix2D inv = parentWorld.Inverse();
  // The difference of two points drops the parent's translation: 10 units on screen under a parent
  // of scale 2 add 5.
  Vector2 delta = inv.Apply(p) - inv.Apply(now);
  rect.SetAnchoredPosition(rect.anchoredPosition() + delta);
}

namespace {
uint32_t KindsOf(Component* c) {
  uint32_t k = c->kinds();
  if (dynamic_cast<Canvas*>(c)) k |= kKindCanvas;
  if (dynamic_cast<CanvasGroup*>(c)) k |= kKindCanvasGroup;
  if (dynamic_cast<Graphic*>(c)) k |= kKindGraphic;
  if (dynamic_cast<Image*>(c)) k |= kKindImage;
  if (dynamic_cast<RawImage*>(c)) k |= kKindRawImage;
  if (dynamic_cast<Text*>(c)) k |= kKindText;
  if (dynamic_cast<Button*>(c)) k |= kKindButton;
  if (dynamic_cast<LayoutGroup*>(c)) k |= kKindLayoutGroup;
  if (dynamic_cast<Mask*>(c)) k |= kKindMask;
  if (dynamic_cast<InputField*>(c)) k |= kKindInputField;
  if (dynamic_cast<IPointerClickHandler*>(c)) k |= kKindClickHandler;
  if (dynamic_cast<IPointerDownHandler*>(c)) k |= kKindDownHandler;
  if (dynamic_cast<IPointerExitHandler*>(c)) k |= kKindExitHandler;
  return k;
}
} // namespace

Component* GameObject::Attach(std::unique_ptr<Component> c, bool runAwake) {
  Component* raw = c.get();
  raw->gameObject_ = this;
  raw->kinds_ = KindsOf(raw);
  kinds_ |= raw->kinds_;
  components_.push_back(std::move(c));
  // Queues Start as well; with runAwake false, RunStarts holds it back until Awake has run.
  Engine::Get().RegisterComponent(raw);
  Engine::MarkDirty();
  if (runAwake) Component::RunAwake(raw);
  return raw;
}

} // namespace engine
