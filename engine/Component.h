#pragma once
// Components: behaviour attached to a scene object, called by the frame loop.
#include "engine/Event.h"
#include "engine/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class GameObject;
class RectTransform;
class Binder;
class Context;
struct Lifetime;

// What the renderer and the pointer look for on every frame and hit test, noted once when a component is
// attached, so the walks test a bit instead of casting.
enum ComponentKind : uint32_t {
  kKindCanvas = 1u << 0,
  kKindCanvasGroup = 1u << 1,
  kKindGraphic = 1u << 2,
  kKindImage = 1u << 3,
  kKindRawImage = 1u << 4,
  kKindText = 1u << 5,
  kKindButton = 1u << 6,
  kKindLayoutGroup = 1u << 7,
  kKindMask = 1u << 8,
  kKindInputField = 1u << 9,
  kKindClickHandler = 1u << 10,
  kKindDownHandler = 1u << 11,
  kKindExitHandler = 1u << 12,
  kKindDrawHook = 1u << 13, // asks for BeforeDraw when the renderer reaches its object
};
// The kind bit of an engine widget class (a component has it when it is one, derived classes included);
// 0 for every other class, which GetComponent finds by casting.
template <class T>
struct KindTag {
  static constexpr uint32_t value = 0;
};

class Component {
public:
  virtual ~Component();
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  GameObject* gameObject() const { return gameObject_; }
  // The context its object was made with (engine/GameObject.h); none outside a run.
  Context* context() const;
  RectTransform& rect() const;
  // The registered type name (prefab "type"), or empty for components made only in code.
  virtual const char* TypeName() const { return ""; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool e);
  // Enabled and on an object active in the hierarchy.
  bool isActiveAndEnabled() const;

  // Lifecycle. Awake: at creation or instantiation. Start: on the first frame the component is active,
  // before its first Update. OnEnable/OnDisable: when it starts or stops being active and enabled.
  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}

  // Designer-set fields, declared once: b.Field("LvCnt", LvCnt).
  virtual void Bind(Binder&) {}

  // Called by the renderer as it reaches the object, for components that ask for it (kKindDrawHook).
  virtual void BeforeDraw() {}
  uint32_t kinds() const { return kinds_; }
  bool Is(uint32_t kind) const { return (kinds_ & kind) != 0; }

  // Resumable tasks owned by this component. A task runs at once up to its first wait. Tasks stop when the
  // component is destroyed or its object leaves the hierarchy's active state; a stopped task never resumes.
  CoroutineId StartCoroutine(Task task);
  void StopCoroutine(CoroutineId id);
  void StopAllCoroutines();

  // Owned by this component: the timer never runs and the listener is dropped once it is destroyed.
  // After runs `fn` once, on the first frame whose game time reaches now + seconds.
  void After(float seconds, std::function<void()> fn);
  template <class... Args, class F>
  ListenerHandle Listen(Event<Args...>& event, F fn) {
    return event.AddListener(ListenerKey{this, {}}, std::move(fn));
  }

  template <class T>
  T* GetComponent() const;

  // For the prefab loader: runs the creation hook of a component attached without it.
  static void RunAwake(Component* c);

  // Shared with every Ref to this component (engine/Lifetime.h); cleared when it is destroyed.
  std::shared_ptr<const Lifetime> LifetimeToken();

protected:
  // Asks for BeforeDraw (set in the constructor).
  void WantBeforeDraw() { kinds_ |= kKindDrawHook; }

private:
  friend class GameObject;
  friend class Engine;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool wasActive_ = false; // last OnEnable/OnDisable state delivered
  uint32_t kinds_ = 0;
  std::shared_ptr<Lifetime> life_; // made on the first Ref
};

} // namespace engine

#include "engine/GameObject.h"
