/*
 * Reads the two save keys once, when a model is built, and checks their lengths on request.
 */
#include "save/Model.h"

#include "engine/Log.h"
#include "engine/Settings.h"

Model::Model() : key1(engine::Settings::Get("key1", "")), key2(engine::Settings::Get("key2", "")) {}

// Goes on to the second key after a bad first one, so a single call logs both.
bool Model::KeysUsable() const {
  bool ok = true;
  for (auto [name, key] : {std::pair{"key1", &key1}, std::pair{"key2", &key2}}) {
    if (key->size() == 16) continue;
    engine::Debug::LogError("the setting \"{}\" of the encrypted save {}: it must be 16 lowercase letters", name,
                            key->empty() ? "is missing" : "has the wrong length");
    ok = false;
  }
  return ok;
}
