#pragma once

// The shared types of surface following: a four-cornered region and a followed surface.

#include <QPointF>
#include <QString>
#include <array>
#include <vector>

namespace kd {

// Corners in the order top left, top right, bottom right, bottom left: fractions of a picture with y
// down, or pixels where a function says so.
struct Quad {
  std::array<QPointF, 4> corners;

  QPointF& operator[](int i) { return corners[size_t(i)]; }
  const QPointF& operator[](int i) const { return corners[size_t(i)]; }
  bool operator==(const Quad&) const = default;
};

// A followed surface: ascending timeline frames, one quad each normalised to the followed picture.
struct SurfaceTrack {
  std::vector<qint64> frames;
  std::vector<Quad> corners;
  QString error;      // for the user; empty when there is nothing to say
  bool lost = false;  // following stopped early in some direction, or never started
};

}  // namespace kd
