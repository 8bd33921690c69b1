#pragma once

// A transition at a cut between two clips of one track (kept in Track::transitions). Plain value.

#include <QString>
#include <map>

namespace kd {

struct Transition {
  QString id;
  QString type = QStringLiteral("crossfade");
  QString from;          // clip before the cut (the cut is its end)
  QString to;            // clip after the cut
  qint64 duration = 30;  // timeline frames
  // "align": 1 the span ends at the cut, 2 it starts at the cut, anything else centred on it.
  std::map<QString, double> params;
  QString color = QStringLiteral("#000000");

  bool operator==(const Transition&) const = default;
};

}  // namespace kd
