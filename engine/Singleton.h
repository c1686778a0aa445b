#pragma once
// Base of scene components that exist once. The instance is the scene's object of type T, or a new object
// "(singleton)T" made on first use; once it is destroyed the instance answers none for the rest of the run.
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"

#include <mutex>
#include <string>

namespace engine {

// Clears every singleton when the engine starts a new run (tests, restart).
void AddRunResetHook(void (*hook)());

template <class T>
class Singleton : public Component {
public:
  static T* instance() {
    if (applicationIsQuitting) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (!_instance) {
      _instance = Engine::Get().FindObjectOfType<T>();
      if (!_instance) {
        const std::string& registered = ComponentRegistry::NameOf(std::type_index(typeid(T)));
        auto* go = GameObject::Create("(singleton)" + (registered.empty() ? std::string(typeid(T).name()) : registered));
        _instance = go->AddComponent<T>();
      }
      static bool hooked = (AddRunResetHook(&ResetForNewRun), true);
      (void)hooked;
    }
    return _instance;
  }

  static inline bool applicationIsQuitting = false;

  void OnDestroy() override {
    if (_instance == this) _instance = nullptr;
    applicationIsQuitting = true;
  }

  static void ResetForNewRun() {
    _instance = nullptr;
    applicationIsQuitting = false;
  }

private:
  static inline T* _instance = nullptr;
  // Recursive: a singleton's Awake may build objects whose own Awake asks for it; they find it in the scene.
  static inline std::recursive_mutex _lock;
};

} // namespace engine
