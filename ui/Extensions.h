#pragma once
// Small utilities for scene objects and lists, used by every screen.
#include "engine/GameObject.h"
#include "engine/Random.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

class Extensions {
public:
  // Shows or hides an object; a missing object writes "tran is null" and does nothing else.
  static void SetActive(engine::GameObject* tran, bool flag) { SetActivePro(tran, flag); }
  static void SetActive(engine::Component* element, bool flag);
  // Touches the object only when its own active state differs from flag.
  static void SetActivePro(engine::GameObject* go, bool flag);

  static float Max(float a, float b) { return a > b ? a : b; }
  static float Min(float a, float b) { return a < b ? a : b; }
  static int ToMillisecond(float seconds) { return static_cast<int>(seconds * 1000); }

  template <class T>
  static T* TryAddComponent(engine::GameObject* go) {
    if (!go) return nullptr;
    if (auto* c = go->GetComponent<T>()) return c;
    return go->AddComponent<T>();
  }
  // A new child object named after the component type, carrying a new component of that type.
  template <class T>
  static T* AddChildComponent(engine::GameObject* go) {
    auto* child = engine::GameObject::Create(ShortTypeName(typeid(T)));
    child->SetParent(go, false);
    return child->AddComponent<T>();
  }
  // Switches the object's component of that type off for good: the engine keeps components for the
  // object's lifetime, so a removed component is disabled rather than freed.
  template <class T>
  static void RemoveComponent(engine::GameObject* go) {
    if (auto* c = go ? go->GetComponent<T>() : nullptr) c->SetEnabled(false);
  }
  // A missing object writes "tran is null" and answers none.
  template <class T>
  static T* GetOrAddComponent(engine::GameObject* tran) {
    if (!tran) {
      LogNull();
      return nullptr;
    }
    return TryAddComponent<T>(tran);
  }

  // A shuffled copy (Fisher-Yates from the last index down); the list given is not changed.
  template <class T>
  static std::vector<T> InsideOutAlgorithm(const std::vector<T>& list) {
    std::vector<T> copy = list;
    for (int i = static_cast<int>(copy.size()) - 1; i >= 1; --i) {
      int j = engine::Random::Range(0, i + 1);
      std::swap(copy[static_cast<size_t>(i)], copy[static_cast<size_t>(j)]);
    }
    return copy;
  }
  // Moves the first element equal to value to the end; without one the list stays as it is.
  template <class T>
  static std::vector<T>& MoveLast(std::vector<T>& list, const T& value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end()) std::rotate(it, it + 1, list.end());
    return list;
  }

  // The registered component name, else the last part of the C++ type name.
  static std::string ShortTypeName(const std::type_info& type);

private:
  static void LogNull();
};
