#include "export/smart/camera_fixture.h"

#include <QDir>
#include <QFile>

#include "export/smart/h264_bitstream.h"
#include "support/test_support.h"

namespace kd::test {

namespace {

Camera makeCamera(bool cabac) {
    Camera c;
    const QString name = cabac ? QStringLiteral("smart-high") : QStringLiteral("smart-high-cavlc");
    c.mp4 = QDir(test::scratchDir()).filePath(name + QStringLiteral(".mp4"));
    const QString annexB = QDir(test::scratchDir()).filePath(name + QStringLiteral(".h264"));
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
  static const Camera made = makeCamera(true);
  return made;
}

const Camera& cavlcCamera() {
  static const Camera made = makeCamera(false);
  return made;
}

QString cameraVariant(const QString& name, const QStringList& extra, const QString& size, int seconds, bool tagged) {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("smart-") + name + QStringLiteral(".mp4"));
  if (QFile::exists(path)) return path;
  QStringList args = {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=30:duration=%2").arg(size).arg(seconds),
                      "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                      "-c:v", "libx264", "-profile:v", "high", "-g", "30", "-keyint_min", "30", "-sc_threshold", "0",
                      "-bf", "1", "-x264-params", "open-gop=0", "-pix_fmt", "yuv420p", "-c:a", "aac"};
  if (tagged) args << QStringList{"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
  args << extra << path;
  return test::runFfmpeg(args) ? path : QString();
}

QByteArray firstOfType(const QList<QByteArray>& units, int type) {
  for (const QByteArray& unit : units)
    if (nalType(unit) == type) return unit;
  return {};
}

}  // namespace kd::test
