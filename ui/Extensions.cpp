/*
 * Switches objects on and off, tolerating null, and derives the readable type name that
 * AddChildComponent gives its new child.
 */
#include "ui/Extensions.h"

#include "engine/Log.h"
#include "engine/Prefab.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeindex>

void Extensions::LogNull() { engine::Debug::Log("tran is null"); }

void Extensions::SetActive(engine::Component* element, bool flag) {
  SetActivePro(element ? element->gameObject() : nullptr, flag);
}

void Extensions::SetActivePro(engine::GameObject* go, bool flag) {
  if (!go) {
    LogNull();
    return;
  }
  if (go->activeSelf() != flag) go->SetActive(flag);
}

std::string Extensions::ShortTypeName(const std::type_info& type) {
  const std::string& registered = engine::ComponentRegistry::NameOf(std::type_index(type));
  if (!registered.empty()) return registered;
  int status = 0;
  // __cxa_demangle allocates with malloc, so its result is released with free; when it fails, the
  // raw type name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
  std::string full = status == 0 && demangled ? demangled.get() : type.name();
  // Keeps what follows the last scope: "engine::Canvas" gives "Canvas".
  auto colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}
