#pragma once

// The clips of a track: a std::vector<kd::Clip> in all but name, that also remembers whether it may
// have been written since clearTouched() was last called.
//
// Every member that can change the clips or hands out a way to change them (non-const begin, [],
// front, back, data, insert, erase, push_back, assignment, ...) marks the list touched; the const
// members do not. So a list that is not touched holds exactly the clips it held at clearTouched().
// The document uses this to compare only the tracks an edit may have changed: on a long timeline the
// comparison of every clip would cost more than the edit. Reading through a non-const list (a range-for
// over a non-const track) marks it too; that is never wrong, only slower. Read through std::as_const or
// a const reference where it matters.
//
// Copies and moved-to lists count as touched. Equality looks at the clips only. Not thread-safe beyond
// what std::vector is.

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "model/clip.h"

namespace kd {

class ClipList {
 public:
  using Items = std::vector<Clip>;
  using value_type = Clip;
  using size_type = Items::size_type;
  using difference_type = Items::difference_type;
  using reference = Clip&;
  using const_reference = const Clip&;
  using iterator = Items::iterator;
  using const_iterator = Items::const_iterator;
  using reverse_iterator = Items::reverse_iterator;
  using const_reverse_iterator = Items::const_reverse_iterator;

  ClipList() = default;
  ClipList(std::initializer_list<Clip> clips) : items_(clips) {}
  ClipList(const Items& clips) : items_(clips) {}        // NOLINT(google-explicit-constructor)
  ClipList(Items&& clips) : items_(std::move(clips)) {}  // NOLINT(google-explicit-constructor)
  template <typename InputIt>
  ClipList(InputIt first, InputIt last) : items_(first, last) {}
  ClipList(const ClipList& other) : items_(other.items_) {}
  ClipList(ClipList&& other) noexcept : items_(std::move(other.items_)) { other.touched_ = true; }
  ClipList& operator=(const ClipList& other) {
    items_ = other.items_;
    touched_ = true;
    return *this;
  }
  ClipList& operator=(ClipList&& other) noexcept {
    items_ = std::move(other.items_);
    touched_ = true;
    other.touched_ = true;
    return *this;
  }
  ClipList& operator=(const Items& clips) {
    items_ = clips;
    touched_ = true;
    return *this;
  }
  ClipList& operator=(Items&& clips) {
    items_ = std::move(clips);
    touched_ = true;
    return *this;
  }
  ClipList& operator=(std::initializer_list<Clip> clips) {
    items_ = clips;
    touched_ = true;
    return *this;
  }

  bool operator==(const ClipList& other) const { return items_ == other.items_; }
  bool operator==(const Items& other) const { return items_ == other; }

  // --- Reading (never marks) ---
  const Items& items() const { return items_; }
  operator const Items&() const { return items_; }  // NOLINT(google-explicit-constructor)
  size_type size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  size_type capacity() const { return items_.capacity(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const_iterator cbegin() const { return items_.cbegin(); }
  const_iterator cend() const { return items_.cend(); }
  const_reverse_iterator rbegin() const { return items_.rbegin(); }
  const_reverse_iterator rend() const { return items_.rend(); }
  const Clip& operator[](size_type i) const { return items_[i]; }
  const Clip& at(size_type i) const { return items_.at(i); }
  const Clip& front() const { return items_.front(); }
  const Clip& back() const { return items_.back(); }
  const Clip* data() const { return items_.data(); }

  // --- Writing (marks the list touched) ---
  Items& mutableItems() { return touch(); }
  iterator begin() { return touch().begin(); }
  iterator end() { return touch().end(); }
  reverse_iterator rbegin() { return touch().rbegin(); }
  reverse_iterator rend() { return touch().rend(); }
  Clip& operator[](size_type i) { return touch()[i]; }
  Clip& at(size_type i) { return touch().at(i); }
  Clip& front() { return touch().front(); }
  Clip& back() { return touch().back(); }
  Clip* data() { return touch().data(); }
  void push_back(const Clip& clip) { touch().push_back(clip); }
  void push_back(Clip&& clip) { touch().push_back(std::move(clip)); }
  template <typename... Args>
  Clip& emplace_back(Args&&... args) {
    return touch().emplace_back(std::forward<Args>(args)...);
  }
  iterator insert(const_iterator pos, const Clip& clip) { return touch().insert(pos, clip); }
  iterator insert(const_iterator pos, Clip&& clip) { return touch().insert(pos, std::move(clip)); }
  template <typename InputIt>
  iterator insert(const_iterator pos, InputIt first, InputIt last) {
    return touch().insert(pos, first, last);
  }
  iterator insert(const_iterator pos, std::initializer_list<Clip> clips) {
    return touch().insert(pos, clips);
  }
  iterator erase(const_iterator pos) { return touch().erase(pos); }
  iterator erase(const_iterator first, const_iterator last) { return touch().erase(first, last); }
  void pop_back() { touch().pop_back(); }
  void clear() { touch().clear(); }
  void reserve(size_type n) { touch().reserve(n); }
  void resize(size_type n) { touch().resize(n); }
  void shrink_to_fit() { touch().shrink_to_fit(); }
  template <typename InputIt>
  void assign(InputIt first, InputIt last) {
    touch().assign(first, last);
  }
  void swap(ClipList& other) noexcept {
    items_.swap(other.items_);
    touched_ = true;
    other.touched_ = true;
  }

  // --- Write tracking ---
  bool touched() const { return touched_; }
  void clearTouched() { touched_ = false; }

 private:
  Items& touch() {
    touched_ = true;
    return items_;
  }

  Items items_;
  bool touched_ = true;
};

// std::erase_if for a clip list; the number of clips removed. Marks the list.
template <typename Pred>
ClipList::size_type erase_if(ClipList& list, Pred pred) {
  return std::erase_if(list.mutableItems(), pred);
}

inline void swap(ClipList& a, ClipList& b) noexcept {
  a.swap(b);
}

}  // namespace kd
