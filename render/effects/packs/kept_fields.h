#pragma once

// Fields an effect works out from the picture size, its settings and the effect time alone (a crack
// map, a dirt mask), kept for the next frames with the same key: a clip played or exported with
// steady settings finds them again instead of redoing them every frame. A few are kept at once
// (the preview's and the export's of one clip, say), the most recently used first.
//
// Thread-safe: any rendering thread may ask; the fields handed out are shared and never changed.
// A field is made outside the lock, so two threads asking for the same new key may both make it;
// one of the two is kept.

#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace kd {

// Key: a trivially copyable record without padding, compared byte for byte (so 0.0 and -0.0 are
// two keys, as the formulas may tell them apart).
template <class Key, class Field>
class KeptFields {
  static_assert(std::is_trivially_copyable_v<Key>);

 public:
  // Fields of pictures up to this many pixels are kept: the preview's and a 1080p export's.
  static constexpr qint64 kKeptPixels = 1920 * 1080;

  // capacity: how many fields are kept; largest: the largest size (in pixels or cells) kept.
  explicit KeptFields(std::size_t capacity, qint64 largest = kKeptPixels) : capacity_(capacity), largest_(largest) {}

  // The field of key, made by make() (returning a Field) when none is kept. A field of more than
  // the largest size kept is made and handed out without keeping it.
  template <class Make>
  std::shared_ptr<const Field> get(const Key& key, qint64 size, Make&& make) {
    if (size > largest_) return std::make_shared<const Field>(make());
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (!same(kept_[i].first, key)) continue;
        auto found = kept_[i];
        kept_.erase(kept_.begin() + std::ptrdiff_t(i));
        kept_.insert(kept_.begin(), found);
        return found.second;
      }
    }
    auto made = std::make_shared<const Field>(make());
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [otherKey, other] : kept_)
      if (same(otherKey, key)) return other;
    kept_.insert(kept_.begin(), {key, made});
    if (kept_.size() > capacity_) kept_.resize(capacity_);
    return made;
  }

 private:
  static bool same(const Key& a, const Key& b) { return std::memcmp(&a, &b, sizeof(Key)) == 0; }

  const std::size_t capacity_;
  const qint64 largest_;
  std::mutex mutex_;  // guards kept_
  std::vector<std::pair<Key, std::shared_ptr<const Field>>> kept_;
};

}  // namespace kd
