#pragma once
// Prefabs and scenes are JSON trees of nodes: {"name", "active", "rect", "components", "children"} or
// {"prefab": "UI/Path", ...overrides}. Component entries name a registered "type" and give the values of the
// fields its Bind declares; object paths are relative to the component's object.
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Resources.h"

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace engine {

class Component;
class Context;
class GameObject;

// A field kept as JSON text, for components that read a structured value themselves (a feedback list).
struct RawJson {
  std::string text; // empty: the entry had no such field
};

// Declares a component's designer-set fields. The prefab loader fills them from a component entry.
class Binder {
public:
  virtual ~Binder() = default;
  virtual void Field(const char* name, int& v) = 0;
  virtual void Field(const char* name, float& v) = 0;
  virtual void Field(const char* name, bool& v) = 0;
  virtual void Field(const char* name, std::string& v) = 0;
  virtual void Field(const char* name, Color& v) = 0;     // "#rrggbb" or "#rrggbbaa"
  virtual void Field(const char* name, Vector2& v) = 0;   // [x, y]
  virtual void Field(const char* name, std::vector<int>& v) = 0;
  virtual void Field(const char* name, std::vector<float>& v) = 0;
  virtual void Field(const char* name, std::vector<std::string>& v) = 0;
  virtual void Field(const char* name, GameObject*& v) = 0;              // object path
  virtual void Field(const char* name, std::vector<GameObject*>& v) = 0; // object paths
  virtual void Field(const char* name, std::shared_ptr<Sprite>& v) = 0;  // resource path
  virtual void Field(const char* name, std::vector<std::shared_ptr<Sprite>>& v) = 0;
  virtual void Field(const char* name, std::shared_ptr<AudioClip>& v) = 0;
  virtual void Field(const char* name, std::vector<std::shared_ptr<AudioClip>>& v) = 0;
  virtual void Field(const char* name, std::shared_ptr<Prefab>& v) = 0;
  // [{"target": "object path", "method": "Type.Method"}, ...]
  virtual void Field(const char* name, Event<>& v) = 0;
  virtual void Field(const char* name, RawJson& v) { (void)name, (void)v; }

  template <class E>
    requires std::is_enum_v<E>
  void Field(const char* name, E& v) {
    int i = static_cast<int>(v);
    Field(name, i);
    v = static_cast<E>(i);
  }
  // A component on the object at a path ("path" or "path:Type" for a type among several).
  template <class T>
    requires std::derived_from<T, Component>
  void Field(const char* name, T*& v) {
    if (Observing()) ComponentValue(name, v);
    ComponentField(name, [&v](Component* c) { return (v = dynamic_cast<T*>(c)) != nullptr; });
  }
  template <class T>
    requires std::derived_from<T, Component>
  void Field(const char* name, std::vector<T*>& v) {
    if (Observing()) ComponentListValue(name, std::vector<Component*>(v.begin(), v.end()));
    ComponentListField(name, [&v](Component* c) {
      auto* t = dynamic_cast<T*>(c);
      if (t) v.push_back(t);
      return t != nullptr;
    });
  }

protected:
  // Binders that read the current values of component fields (the headless driver's widget lookup) answer
  // true and get each value before the field is offered.
  virtual bool Observing() const { return false; }
  virtual void ComponentValue(const char* name, Component* current) { (void)name, (void)current; }
  virtual void ComponentListValue(const char* name, const std::vector<Component*>& current) { (void)name, (void)current; }
  virtual void ComponentField(const char* name, const std::function<bool(Component*)>& take) = 0;
  virtual void ComponentListField(const char* name, const std::function<bool(Component*)>& take) = 0;
};

// The registry of component types by name and of designer-bindable methods "Type.Method".
class ComponentRegistry {
public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  template <class T>
  static void Register(const std::string& name) {
    Add(name, std::type_index(typeid(T)), [] { return std::unique_ptr<Component>(new T()); });
  }
  template <class T>
  static void RegisterMethod(const std::string& qualified, void (T::*method)()) {
    AddMethod(qualified, [method](Component* c) {
      if (auto* t = dynamic_cast<T*>(c)) (t->*method)();
    });
  }
  static void AddMethod(const std::string& qualified, std::function<void(Component*)> fn);
  static std::unique_ptr<Component> Create(const std::string& name);
  static const std::function<void(Component*)>* FindMethod(const std::string& qualified);
  // The registered name of a component's type, or empty.
  static const std::string& NameOf(const Component& c);
  static const std::string& NameOf(std::type_index t);
  static bool Has(const std::string& name);

private:
  static void Add(const std::string& name, std::type_index type, Factory f);
};

// Builds the tree of a prefab under `parent` (none: the scene root), binds the fields and runs Awake at once;
// Start follows on the next frame. Answers none with one error line (file, node path, problem) on any fault,
// leaving nothing behind.
// Under a parent the tree takes the parent's context; at the root the one given.
GameObject* Instantiate(const Prefab& prefab, GameObject* parent = nullptr, Context* context = nullptr);
GameObject* Instantiate(std::string_view prefabPath, GameObject* parent = nullptr, Context* context = nullptr);
// Parses a prefab from a JSON text; `name` is used in error lines. Answers none on a parse error.
std::shared_ptr<Prefab> ParsePrefab(std::string_view text, std::string name);
// Loads a template or scene by path and builds and binds it without keeping anything (no Awake runs): the
// check a start makes of the templates it cannot do without. False with what is wrong in `error`.
bool CheckPrefab(std::string_view path, std::string* error);

// A scene file ("Scenes/Main") is a prefab whose root is {"objects": [nodes...]}; each becomes a root object,
// made with the context (engine/GameObject.h) before anything of the scene wakes.
bool LoadScene(std::string_view path, Context* context = nullptr);

} // namespace engine
