#pragma once

// A marker on a timeline. Plain value.

#include <QString>

namespace kd {

struct Marker {
  QString id;
  qint64 frame = 0;  // timeline frame
  QString name;
  QString note;
  QString color = QStringLiteral("#e0a33a");

  bool operator==(const Marker&) const = default;
};

}  // namespace kd
