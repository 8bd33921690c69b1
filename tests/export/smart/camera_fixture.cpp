/*
 * Makes short H.264 clips with ffmpeg and splits them into units for the tests. The picture is
 * encoded to MP4, then copied without re-encoding to an Annex-B file that is read back whole.
 */
#include "export/smart/camera_fixture.h"

#include <QDir>
#include <QFile>

#include "export/smart/h264_bitstream.h"
#include "support/test_support.h"

namespace kd::test {

namespace {

Camera makeCamera(bool cabac) {
    Camera c;
    const QString name = cabac ? QStringLiteral("high") : QStringLiteral("high-cavlc");
    c.mp4 = QDir(test::scratchDir()).filePath(name + QStringLiteral(".mp4"));
    const QString annexB = QDir(test::scratchDir()).filePath(name + QStringLiteral(".h264"));
    // The second command reads the MP4 of the first, so it runs only if that succeeded. On failure
    // units stays empty, which callers must check.
    if (!test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=1", "-c:v", "libx264",
                          "-profile:v", "high", "-coder", cabac ? "cabac" : "cavlc", "-pix_fmt", "yuv420p", c.mp4}) ||
        !test::runFfmpeg({"-i", c.mp4, "-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264", annexB}))
      return c;
    QFile file(annexB);
    if (file.open(QIODevice::ReadOnly)) c.units = splitAnnexB(file.readAll());
    return c;
}

}  // namespace

const Camera& camera() {
  // Built on the first call and kept until the process ends, so references stay valid.
  static const Camera made = makeCamera(true);
  return made;
}

const Camera& cavlcCamera() {
  static const Camera made = makeCamera(false);
  return made;
}

QByteArray firstOfType(const QList<QByteArray>& units, int type) {
  for (const QByteArray& unit : units)
    if (nalType(unit) == type) return unit;
  return {};
}

}  // namespace kd::test
