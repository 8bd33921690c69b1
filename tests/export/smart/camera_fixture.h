#pragma once

// H.264 camera files made by the ffmpeg tool for the smart-rendering tests, each made once per process.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kd::test {

struct Camera {
  QString mp4;
  QList<QByteArray> units;  // of its Annex-B stream, in order
};

// libx264 High profile, 640x360, 30 fps, 1 s, CABAC.
const Camera& camera();
// The same written with CAVLC, whose slices can have their PPS id renamed.
const Camera& cavlcCamera();
// The first unit of the NAL type, or an empty array.
QByteArray firstOfType(const QList<QByteArray>& units, int type);

}  // namespace kd::test
