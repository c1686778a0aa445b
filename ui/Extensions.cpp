/*
 * Implements null-tolerant showing and hiding, random points around a position, and readable
 * component type names. Both SetActive forms end in SetActivePro, which holds the null check and
 * the comparison with the current state.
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

Vector3 Extensions::RandomPostionXY(Vector3 pos, float radius) {
  float x = engine::Random::Range(pos.x - radius, pos.x + radius);
  float y = engine::Random::Range(pos.y - radius, pos.y + radius);
  return {x, y, pos.z};
}

engine::Vector2 Extensions::RandomPostionXY(engine::Vector2 pos, float radius) {
  Vector3 v = RandomPostionXY(Vector3{pos.x, pos.y, 0}, radius);
  return {v.x, v.y};
}

// The offset is added after the draw and shifts the whole range: x 10, radius 2 and offsetX 5 land
// between 13 and 17.
Vector3 Extensions::RandomPostionXZ(Vector3 pos, float radius, float offsetX, float offsetZ) {
  float x = engine::Random::Range(pos.x - radius, pos.x + radius) + offsetX;
  float z = engine::Random::Range(pos.z - radius, pos.z + radius) + offsetZ;
  return {x, pos.y, z};
}

std::string Extensions::ShortTypeName(const std::type_info& type) {
  const std::string& registered = engine::ComponentRegistry::NameOf(std::type_index(type));
  if (!registered.empty()) return registered;
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter; if it fails, the raw
  // type name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
  std::string full = status == 0 && demangled ? demangled.get() : type.name();
  auto colon = full.rfind("::");
  // For example, engine::Image becomes Image.
  return colon == std::string::npos ? full : full.substr(colon + 2);
}
