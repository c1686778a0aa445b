#pragma once
// Lookups that answer the empty value instead of failing, for maps whose misses are expected.
#include <type_traits>

class DictionaryExtension {
public:
  // The value stored under the key, or the empty value of the value type (nullptr for pointers) when absent.
  // Works for std::map, std::unordered_map and OrderedDict.
  template <class Map, class Key>
  static typename Map::mapped_type TryGet(const Map& map, const Key& key) {
    if constexpr (requires { map.Find(key); }) {
      if (auto* v = map.Find(key)) return *v;
    } else {
      if (auto it = map.find(key); it != map.end()) return it->second;
    }
    return typename Map::mapped_type{};
  }
};
