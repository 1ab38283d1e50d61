#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <strings.h>

// A growable list of owned records. The capacity grows by a quarter plus two
// slots whenever the list is full (2, 4, 7, 10, 14, ...), and it keeps its
// capacity when it is cleared.
template <typename T>
class PtrList {
 public:
  PtrList() = default;
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  std::int32_t Capacity() const { return capacity_; }

  // The index must be below Count().
  T* At(std::int32_t index) const { return items_[static_cast<std::size_t>(index)].get(); }

  // Appends an item and returns its index.
  std::int32_t Push(std::unique_ptr<T> item) {
    if (Count() + 1 > capacity_) {
      capacity_ = capacity_ + capacity_ / 4 + 2;
      items_.reserve(static_cast<std::size_t>(capacity_));
    }
    items_.push_back(std::move(item));
    return Count() - 1;
  }

  // Releases every item; the capacity stays.
  void Clear() { items_.clear(); }
  // Releases the items from index `count` on.
  void Truncate(std::int32_t count) {
    if (count < Count())
      items_.resize(static_cast<std::size_t>(count));
  }

  // For a list of names: the first item equal to `name` when the case of
  // letters is ignored, or null.
  T* FindName(std::string_view name) const requires std::is_same_v<T, std::string> {
    const std::string wanted(name);
    for (const auto& item : items_) {
      if (strcasecmp(item->c_str(), wanted.c_str()) == 0)
        return item.get();
    }
    return nullptr;
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<T>> items_;
  std::int32_t capacity_ = 0;
};
