#pragma once

// Small pictures the timeline stamps many times in one paint (transition boxes, subtitle boxes,
// filmstrip tiles), drawn once per look and size and then copied. Zoomed far out a paint shows hundreds of identical
// boxes, and copying a picture costs a fraction of drawing antialiased rounded outlines and icons.
//
// Clip labels repeat as well (one name and length on many clips): their widths and elided forms are
// remembered the same way.
//
// Thread: GUI thread. Holds at most a few hundred small images (some 24 MB) and texts of each kind; forgets them
// all when one kind grows past that or when clear() is called (font or theme change).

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
  const QImage& sprite(const QString& key, QSize size, qreal ratio, const std::function<void(QPainter&)>& draw) {
    return sprite(key, 0, size, ratio, draw);
  }
  // The same with a number as part of the key (an image's cache key, a tile index).
  const QImage& sprite(const QString& key, quint64 number, QSize size, qreal ratio, const std::function<void(QPainter&)>& draw);

  // Draws a sprite made for a box of any width as three slices: its left and right `edge` columns
  // at origin and at origin + width - edge, and its middle column stretched in between. Exact for
  // pictures whose middle does not change along the width (a rounded box with a vertical gradient).
  static void drawThreeSlice(QPainter& painter, const QImage& sprite, int edge, QPoint origin, int width);

  // The advance of text in the painter's font, and text elided to width, remembered per font: font
  // names the font the painter holds (the caller's own numbering, e.g. point size and weight).
  int textWidth(const QPainter& painter, int font, const QString& text);
  QString elided(const QPainter& painter, int font, const QString& text, int width);

  void clear() {
    images_.clear();
    imageBytes_ = 0;
    widths_.clear();
    elided_.clear();
  }

  // Largest side worth keeping: wider boxes are few per paint and are drawn directly.
  static constexpr int kMaxSide = 320;

 private:
  struct Key {
    QString name;
    quint64 number = 0;
    int width = 0;
    int height = 0;
    qreal ratio = 1.0;
    bool operator==(const Key&) const = default;
    friend size_t qHash(const Key& k, size_t seed = 0) noexcept { return qHashMulti(seed, k.name, k.number, k.width, k.height, k.ratio); }
  };
  QHash<Key, QImage> images_;
  qint64 imageBytes_ = 0;
  struct TextKey {
    int font = 0;
    QString text;
    int width = 0;  // elided texts only
    bool operator==(const TextKey&) const = default;
    friend size_t qHash(const TextKey& k, size_t seed = 0) noexcept { return qHashMulti(seed, k.font, k.text, k.width); }
  };
  QHash<TextKey, int> widths_;
  QHash<TextKey, QString> elided_;
};

}  // namespace kd
