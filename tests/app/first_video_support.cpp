#include "first_video_support.h"

#include <QDir>
#include <QFileInfo>

#include "support/test_support.h"

namespace kd::test::first_video {

namespace {

QString made(const QString& name, const QStringList& arguments) {
  const QString path = QDir(scratchDir()).filePath(name);
  if (QFileInfo::exists(path)) return path;
  return runFfmpeg(arguments + QStringList{path}) ? path : QString();
}

}  // namespace

QString counterClip() {
  const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  return made(QStringLiteral("counter.mp4"),
              {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("testsrc2=size=640x360:rate=30:duration=10"), QStringLiteral("-f"), QStringLiteral("lavfi"),
               QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=10"),
               QStringLiteral("-vf"),
               QStringLiteral("drawtext=fontfile=%1:text='%{frame_num}':fontsize=96:fontcolor=white:box=1:"
                              "boxcolor=black:x=16:y=16")
                   .arg(font),
               QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
               QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"),
               QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")});
}

QString stillPicture() {
  return made(QStringLiteral("still.png"),
              {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("color=c=0x3060c0:size=640x360,drawbox=x=220:y=80:w=200:h=200:color=yellow:t=fill"),
               QStringLiteral("-frames:v"), QStringLiteral("1")});
}

QString artefactPath(const QString& name) {
  const QString base = qEnvironmentVariable("KD_TEST_BINARY_DIR");
  const QString folder = QDir(base.isEmpty() ? scratchDir() : base).filePath(QStringLiteral("first_video"));
  QDir().mkpath(folder);
  return QDir(folder).filePath(name);
}

}  // namespace kd::test::first_video
