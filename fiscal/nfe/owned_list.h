#pragma once
// The owning list behind every repeatable group of the NF-e model. Items are reached by 0-based
// index and keep their address while the list grows; copying the list copies every item, so a
// copy shares nothing with its source.

#include "fiscal/base/core/exceptions.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace fiscal {

template <typename T>
class OwnedList {
 public:
  using value_type = T;

  OwnedList() = default;
  OwnedList(const OwnedList& other) { items_ = copiesOf(other); }
  OwnedList(OwnedList&&) noexcept = default;
  OwnedList& operator=(const OwnedList& other) {
    Assign(other);
    return *this;
  }
  OwnedList& operator=(OwnedList&&) noexcept = default;
  ~OwnedList() = default;

  // Appends an item with its defaults and returns it. Add is the same operation.
  T& New() {
    items_.push_back(std::make_unique<T>());
    return *items_.back();
  }
  T& Add() { return New(); }

  // The item at `index`; EListError outside 0 .. Count() - 1.
  T& Items(int index) { return *items_[checked(index)]; }
  const T& Items(int index) const { return *items_[checked(index)]; }
  // Replaces the item at `index` with `value`; EListError outside 0 .. Count() - 1.
  void SetItem(int index, T value) {
    items_[checked(index)] = std::make_unique<T>(std::move(value));
  }

  int Count() const { return static_cast<int>(items_.size()); }
  // Removes and frees the item at `index`; EListError outside 0 .. Count() - 1.
  void Delete(int index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(checked(index)));
  }
  void Clear() { items_.clear(); }

  // Makes this list hold copies of the source's items, in order. Assigning a list to itself
  // leaves it as it is.
  void Assign(const OwnedList& source) {
    if (this != &source) items_ = copiesOf(source);
  }

 private:
  static std::vector<std::unique_ptr<T>> copiesOf(const OwnedList& source) {
    std::vector<std::unique_ptr<T>> copies;
    copies.reserve(source.items_.size());
    for (const auto& item : source.items_)
      copies.push_back(std::make_unique<T>(*item));
    return copies;
  }

  std::size_t checked(int index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return static_cast<std::size_t>(index);
  }

  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace fiscal
