#pragma once
// A dictionary that remembers insertion order: an entry changed in place keeps its position, a new
// entry goes last. The stored pair texts and the table caches depend on that order, which the standard
// maps do not keep. Lookups go through a hash index, enumeration walks the entries in order.
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

template <class K, class V, class Hash = std::hash<K>>
class OrderedDict {
public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedDict() = default;
  OrderedDict(std::initializer_list<value_type> entries) {
    for (const auto& e : entries) Set(e.first, e.second);
  }

  std::size_t size() const { return entries_.size(); }
  std::size_t Count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
  }

  bool ContainsKey(const K& key) const { return index_.find(key) != index_.end(); }
  bool contains(const K& key) const { return ContainsKey(key); }

  // Adds a new entry last; answers false and changes nothing when the key is already present.
  bool Add(const K& key, V value) {
    if (!index_.try_emplace(key, entries_.size()).second) return false;
    entries_.emplace_back(key, std::move(value));
    return true;
  }
  // Sets the value of the key: in place when present, as a new last entry otherwise.
  void Set(const K& key, V value) {
    if (auto it = index_.find(key); it != index_.end()) {
      entries_[it->second].second = std::move(value);
    } else {
      Add(key, std::move(value));
    }
  }
  // The value under the key, created empty (last) when absent.
  V& operator[](const K& key) {
    if (auto it = index_.find(key); it != index_.end()) return entries_[it->second].second;
    Add(key, V{});
    return entries_.back().second;
  }

  V* Find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const V* Find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool TryGetValue(const K& key, V& out) const {
    if (const V* v = Find(key)) {
      out = *v;
      return true;
    }
    return false;
  }

  bool Remove(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t at = it->second;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.erase(it);
    for (auto& [k, i] : index_)
      if (i > at) --i;
    return true;
  }

  // The i-th entry in insertion order.
  const value_type& At(std::size_t i) const { return entries_.at(i); }
  value_type& At(std::size_t i) { return entries_.at(i); }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  bool operator==(const OrderedDict& o) const { return entries_ == o.entries_; }

private:
  std::vector<value_type> entries_;
  std::unordered_map<K, std::size_t, Hash> index_;
};
