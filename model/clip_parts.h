#pragma once

// The smaller value parts of a clip: sound settings, background removal and the animated element.

#include <QString>
#include <vector>

namespace kd {

struct ClipAudio {
  double gainDb = 0.0;  // fixed correction; the clip's volume works on top of it
  double pan = 0.0;     // -1 left .. 1 right
  qint64 fadeIn = 0;    // timeline frames, >= 0
  qint64 fadeOut = 0;   // timeline frames, >= 0
  double duckDb = 0.0;  // "Duck others": 0 = off, otherwise negative dB

  bool operator==(const ClipAudio&) const = default;
};

enum class CutoutBackground : int { Removed = 0, Blurred = 1 };
enum class CutoutSubject : int { People = 0, Object = 1 };

struct CutoutPoint {
  double x = 0.5;  // fraction of the picture
  double y = 0.5;
  bool keep = true;  // true: the point is on the object

  bool operator==(const CutoutPoint&) const = default;
};

struct CutoutSettings {
  bool enabled = false;
  CutoutBackground background = CutoutBackground::Removed;
  double edgeSoftness = 2.0;
  double edgeShift = 0.0;
  int steadiness = 1;  // 0 per frame, 1 normal, 2 strong
  double blur = 24.0;
  CutoutSubject subject = CutoutSubject::People;
  std::vector<CutoutPoint> points;  // picked points of an object cut-out
  qint64 objectAt = 0;              // source frame on which the points were picked

  bool operator==(const CutoutSettings&) const = default;
};

struct ClipElement {
  QString id;     // element catalogue id; "slot" marks a template placeholder
  QString color;  // "#rrggbb" override; empty = the element's own colour
  QString text;
  QString group;  // tag templates put on the clips they add together, e.g. "replay"
  bool silent = false;

  bool operator==(const ClipElement&) const = default;
};

}  // namespace kd
