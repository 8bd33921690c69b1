#pragma once

// A small bounded cache of values looked up by exact key bytes, for the element painters' kept
// strokes, words and fills. One per thread (the caller keeps it thread_local).

#include <QByteArray>
#include <QPainterPath>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kd {

// A few dozen entries of a bounded size, looked up by exact key bytes. Small enough that a linear
// scan over the hashes costs nothing next to one stroke.
template <typename Value>
class KeptValues {
 public:
  KeptValues(std::size_t maxEntries, qsizetype maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  Value* find(const QByteArray& key, std::size_t hash) {
    for (Entry& entry : entries_) {
      if (entry.hash == hash && entry.key == key) {
        entry.used = ++clock_;
        return &entry.value;
      }
    }
    return nullptr;
  }

  // The reference holds until the next insert.
  Value& insert(QByteArray key, std::size_t hash, Value value, qsizetype bytes) {
    while (!entries_.empty() && (entries_.size() >= maxEntries_ || bytes_ + bytes > maxBytes_)) keepNewestHalf();
    bytes_ += bytes;
    entries_.push_back(Entry{std::move(key), hash, std::move(value), bytes, ++clock_});
    return entries_.back().value;
  }

  void resize(Value& value, qsizetype bytes) {
    for (Entry& entry : entries_) {
      if (&entry.value != &value) continue;
      bytes_ += bytes - entry.bytes;
      entry.bytes = bytes;
    }
  }

  void clear() {
    entries_.clear();
    bytes_ = 0;
  }

 private:
  struct Entry {
    QByteArray key;
    std::size_t hash;
    Value value;
    qsizetype bytes;
    quint64 used;
  };

  // Half at a time: an element whose paths change every frame inserts many, one by one.
  void keepNewestHalf() {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.used > b.used; });
    entries_.resize(entries_.size() / 2);
    bytes_ = 0;
    for (const Entry& entry : entries_) bytes_ += entry.bytes;
  }

  std::vector<Entry> entries_;
  std::size_t maxEntries_;
  qsizetype maxBytes_;
  qsizetype bytes_ = 0;
  quint64 clock_ = 0;
};

// Writes value's bytes at out and returns the end: the pieces of a cache key.
template <typename T>
char* putKeyBytes(char* out, const T& value) {
  std::memcpy(out, &value, sizeof value);
  return out + sizeof value;
}

// The bytes putPathElements writes for path.
inline qsizetype pathKeyBytes(const QPainterPath& path) {
  return qsizetype(path.elementCount()) * qsizetype(1 + 2 * sizeof(double));
}

// Writes each element's type and point (bit for bit) at out and returns the end.
inline char* putPathElements(char* out, const QPainterPath& path) {
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    out = putKeyBytes(out, char(e.type));
    out = putKeyBytes(out, e.x);
    out = putKeyBytes(out, e.y);
  }
  return out;
}

}  // namespace kd
