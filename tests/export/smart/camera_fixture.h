#pragma once

// H.264 camera files made by the ffmpeg tool for the smart-rendering tests, each made once per process.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kd::test {

struct Camera {
  QString mp4;
  QList<QByteArray> units;  // of its Annex-B stream, in order
};

// libx264 High profile, 640x360, 30 fps, 1 s, CABAC.
const Camera& camera();
// The same written with CAVLC, whose slices can have their PPS id renamed.
const Camera& cavlcCamera();
// A camera-like file: testsrc2 at 30 fps for `seconds`, libx264 High with closed groups of 30 and one
// B-frame, BT.709 tags unless untagged, AAC sound; the extra arguments come last before the output.
// Made once per name and process; empty when the tool failed.
QString cameraVariant(const QString& name, const QStringList& extra, const QString& size = QStringLiteral("640x360"),
                      int seconds = 10, bool tagged = true);

// The first unit of the NAL type, or an empty array.
QByteArray firstOfType(const QList<QByteArray>& units, int type);

}  // namespace kd::test
