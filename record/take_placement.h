#pragma once

// Where a recorded take goes on the timeline: the value the recording windows hand to the main window
// with a finished file.
//
// Thread: any (a plain value).

#include <QMetaType>
#include <QString>

namespace kd {

struct TakePlacement {
  qint64 frame = 0;            // timeline frame where the take starts
  bool addToTimeline = true;   // false: import the file only
  qint64 skipUs = 0;           // microseconds left out at the file's start (a punch-in's lead-in)
  qint64 maxFrames = 0;        // longest length of the placed clip; 0 = no limit
  bool removeNoise = false;    // add "audio.denoise" to the placed clip
  double gainDb = 0;           // added to the placed clip's gain
  QString origin;              // where the file came from; empty for recorded takes
};

}  // namespace kd

Q_DECLARE_METATYPE(kd::TakePlacement)
