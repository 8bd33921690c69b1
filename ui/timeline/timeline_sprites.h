#pragma once

// Small pictures the timeline stamps many times in one paint (transition boxes, subtitle boxes),
// drawn once per look and size and then copied. Zoomed far out a paint shows hundreds of identical
// boxes, and copying a picture costs a fraction of drawing antialiased rounded outlines and icons.
//
// Thread: GUI thread. Holds at most a few hundred small images; forgets them all when it grows past
// that or when clear() is called (font or theme change).

#include <QHash>
#include <QImage>
#include <QString>
#include <functional>

class QPainter;

namespace kd {

class TimelineSprites {
 public:
  // The picture stored under key, first drawn by draw() into an image of size logical pixels at the
  // device pixel ratio, transparent outside what draw() paints. The key names everything the look
  // depends on besides size and ratio, which are part of the key here.
  const QImage& sprite(const QString& key, QSize size, qreal ratio, const std::function<void(QPainter&)>& draw);
  void clear() { images_.clear(); }

  // Largest side worth keeping: wider boxes are few per paint and are drawn directly.
  static constexpr int kMaxSide = 320;

 private:
  struct Key {
    QString name;
    int width = 0;
    int height = 0;
    qreal ratio = 1.0;
    bool operator==(const Key&) const = default;
    friend size_t qHash(const Key& k, size_t seed = 0) noexcept { return qHashMulti(seed, k.name, k.width, k.height, k.ratio); }
  };
  QHash<Key, QImage> images_;
};

}  // namespace kd
