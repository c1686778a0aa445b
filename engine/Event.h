#pragma once
// Events with listeners identified by a handle or by a key (owner and name), never by the function:
// remove-then-add with the same key registers exactly once. Invoke runs over a snapshot: a listener added
// while it runs is called from the next invocation; one removed while it runs is not called again.
// A keyed listener whose owner is a component or a scene object goes when that owner is destroyed.
#include "engine/Lifetime.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct ListenerKey {
  const void* owner = nullptr;
  std::string name;
  bool operator==(const ListenerKey&) const = default;
};

using ListenerHandle = uint64_t;

template <class... Args>
class Event {
public:
  using Fn = std::function<void(Args...)>;

  ListenerHandle AddListener(Fn fn) { return Add({}, std::move(fn)); }
  ListenerHandle AddListener(const ListenerKey& key, Fn fn) { return Add(key, std::move(fn)); }
  void RemoveListener(ListenerHandle h) {
    Remove([h](const Entry& e) { return e.handle == h; });
  }
  void RemoveListener(const ListenerKey& key) {
    Remove([&key](const Entry& e) { return e.keyed && e.key == key; });
  }
  void RemoveAllListeners() {
    Remove([](const Entry&) { return true; });
  }
  int listenerCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return e->alive; }));
  }

  void Invoke(Args... args) {
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return !e->alive; });
    auto snapshot = entries_;
    for (auto& e : snapshot)
      if (e->alive) e->fn(args...);
  }

private:
  struct Entry : ListenerSlot {
    ListenerHandle handle;
    bool keyed;
    ListenerKey key;
    Fn fn;
  };
  ListenerHandle Add(const ListenerKey& key, Fn fn) {
    auto e = std::make_shared<Entry>();
    e->handle = ++next_;
    e->keyed = key.owner != nullptr || !key.name.empty();
    e->key = key;
    e->fn = std::move(fn);
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& x) { return !x->alive; });
    if (e->key.owner) TrackOwnedListener(e->key.owner, e);
    entries_.push_back(e);
    return e->handle;
  }
  template <class P>
  void Remove(P pred) {
    auto it = std::remove_if(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
      if (!pred(*e)) return false;
      e->alive = false;
      return true;
    });
    entries_.erase(it, entries_.end());
  }
  std::vector<std::shared_ptr<Entry>> entries_;
  ListenerHandle next_ = 0;
};

} // namespace engine
