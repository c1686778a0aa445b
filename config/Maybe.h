#pragma once
// A container that may be none: the answer of table lookups and drops that can fail. Unlike
// std::optional it is itself the container, so `for (auto& row : *ConfigLoader::GetConfigsList<T>())`
// does not iterate a destroyed temporary (the rvalue dereference answers the container by value).
#include <optional>
#include <stdexcept>
#include <utility>

template <class C>
class Maybe : public C {
public:
  Maybe() = default; // none
  Maybe(std::nullopt_t) {}
  Maybe(C value) : C(std::move(value)), has_(true) {}

  bool has_value() const { return has_; }
  explicit operator bool() const { return has_; }

  C& operator*() & { return *this; }
  const C& operator*() const& { return *this; }
  C operator*() && { return std::move(static_cast<C&>(*this)); }
  C* operator->() { return this; }
  const C* operator->() const { return this; }

  const C& value() const& {
    if (!has_) throw std::bad_optional_access();
    return *this;
  }
  C value() && {
    if (!has_) throw std::bad_optional_access();
    return std::move(static_cast<C&>(*this));
  }

  C value_or(C fallback) const& { return has_ ? static_cast<const C&>(*this) : std::move(fallback); }
  C value_or(C fallback) && { return has_ ? std::move(static_cast<C&>(*this)) : std::move(fallback); }

private:
  bool has_ = false;
};
