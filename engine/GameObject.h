#pragma once
// Scene objects: a tree of named objects with a rect transform each, owning their children and components.
#include "engine/Component.h"
#include "engine/Math.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Layout of an object inside its parent's rectangle, in canvas units (y grows downwards).
// Setters mark the frame for redraw.
class RectTransform {
public:
  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 anchoredPosition() const { return anchoredPosition_; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  Vector2 localScale() const { return localScale_; }
  float localRotation() const { return localRotation_; } // degrees, clockwise on screen

  void SetAnchors(Vector2 min, Vector2 max);
  void SetPivot(Vector2 p);
  void SetAnchoredPosition(Vector2 p);
  void SetSizeDelta(Vector2 s);
  void SetLocalScale(Vector2 s);
  void SetLocalRotation(float degrees);
  // Stretches over the whole parent rectangle with no margin.
  void Fill();

private:
  Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
  Vector2 anchoredPosition_{}, sizeDelta_{100, 100}, localScale_{1, 1};
  float localRotation_ = 0;
};

// What the owner of a run hands to the objects made for the run (the game's parts); the layer that reads it
// knows its type. An object takes its parent's at creation, a root object the one it is created with.
class Context {
public:
  virtual ~Context() = default;
};

class GameObject {
public:
  // A new object under `parent`, or at the scene root when parent is none; with the given context, else
  // the parent's.
  static GameObject* Create(std::string name, GameObject* parent = nullptr, Context* context = nullptr);
  // Deferred to the end of the frame: OnDestroy runs for every component, then the subtree goes.
  static void Destroy(GameObject* object);

  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  RectTransform rect;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool destroyed() const { return destroyed_; }

  // The parent, none for objects at the scene root.
  GameObject* parent() const;
  int childCount() const { return static_cast<int>(children_.size()); }
  GameObject* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index); // clamped to the sibling range
  void SetAsLastSibling();
  void SetAsFirstSibling();
  // Moves the object under `parent` (none: the scene root) as its last child. With worldPositionStays the
  // object keeps its place and size on screen; without, it keeps its local values.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  bool IsChildOf(const GameObject* ancestor) const;

  // A descendant by child path "A/B/C"; none when a step is missing.
  GameObject* Find(std::string_view path) const;
  // Resolves "A/B", "../A", "." or "/Root/A" (from the scene root) relative to this object.
  GameObject* Resolve(std::string_view path) const;
  // "Root/Child/Leaf" from the scene root.
  std::string Path() const;

  // Layout: own size, and transforms between local space (origin at the pivot) and canvas space.
  Vector2 Size() const;
  Rect LocalRect() const; // in local space: {-pivot.x*w, -pivot.y*h, w, h}
  Matrix2D LocalToWorld() const;
  Vector2 WorldPosition() const { return LocalToWorld().Apply({0, 0}); }
  Rect WorldRect() const; // axis-aligned bounds in canvas space
  void SetWorldPosition(Vector2 p);

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c), true);
    return raw;
  }
  // Adds a component made elsewhere (the prefab loader); runs Awake only when asked.
  Component* Attach(std::unique_ptr<Component> c, bool runAwake);

  template <class T>
  T* GetComponent() const {
    if constexpr (KindTag<T>::value != 0) {
      if (!(kinds_ & KindTag<T>::value)) return nullptr;
      for (auto& c : components_)
        if (c->Is(KindTag<T>::value)) return static_cast<T*>(c.get());
    } else {
      for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  // The first component with a kind bit, enabled or not.
  Component* FindKind(uint32_t kind) const {
    for (auto& c : components_)
      if (c->Is(kind)) return c.get();
    return nullptr;
  }
  // Kind bits of every component here (enabled or not).
  uint32_t kinds() const { return kinds_; }

  // Whether the last frame composed on screen hid this object and its subtree under an opaque picture that
  // covers the whole canvas. Animations there need not ask for frames: nothing of them is seen.
  bool hiddenOnScreen() const { return hiddenStamp_ != 0 && hiddenStamp_ == screenStamp_; }
  // For the renderer: a new composed frame, and an object it hides.
  static void NewScreenStamp() { ++screenStamp_; }
  void MarkHiddenOnScreen() { hiddenStamp_ = screenStamp_; }
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent())
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

  // Shared with every Ref to this object (engine/Lifetime.h); cleared when it is destroyed.
  std::shared_ptr<const Lifetime> LifetimeToken();

  // The context the object was made with (none outside a run).
  Context* context() const { return context_; }
  // Gives this object and its subtree the context (the prefab loader, before the subtree wakes).
  void SetContext(Context* context);

private:
  friend class Engine;
  friend class Component;
  explicit GameObject(std::string n);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children_) ch->CollectInChildren<T>(out, includeInactive);
  }
  void UpdateActiveInHierarchy(bool parentActive);
  void MarkDestroyed();
  std::unique_ptr<GameObject> Detach();

  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  uint32_t kinds_ = 0;
  uint64_t hiddenStamp_ = 0;
  static inline uint64_t screenStamp_ = 1;
  bool destroyed_ = false;
  GameObject* parent_ = nullptr; // the hidden scene root for root objects
  Context* context_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::shared_ptr<Lifetime> life_; // made on the first Ref
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_ ? gameObject_->template GetComponent<T>() : nullptr;
}

} // namespace engine
