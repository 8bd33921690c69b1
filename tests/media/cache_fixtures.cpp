/*
 * Makes small media files with ffmpeg when they are first asked for, and reads facts about files
 * back with ffprobe. The fixture functions only give a file name and ffmpeg arguments; made runs
 * the command and remembers the path for the rest of the process. A fixture that could not be made
 * comes back as an empty path.
 */
#include "media/cache_fixtures.h"

#include <QDir>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include "media/media_import_queue.h"
#include "support/test_support.h"

namespace kd::test::media {

namespace {

// The name alone is the key: a second call with the same name gets the first file whatever its
// arguments, so each fixture needs its own name. A failure is remembered too, as an empty path,
// and ffmpeg is not run again. The map has no lock, so calls must not overlap between threads.
QString made(const QString& name, const QStringList& arguments) {
  static QMap<QString, QString> files;
  const auto found = files.constFind(name);
  if (found != files.constEnd()) return *found;
  const QString folder = scratchDir() + QStringLiteral("/cache-media");
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name;
  const QString result = runFfmpeg(QStringList(arguments) << path) ? path : QString();
  files.insert(name, result);
  return result;
}

// Empty when ffprobe can't start or takes over 30 s; the callers then see no value, no streams or
// no frames.
QString ffprobe(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments);
  if (!process.waitForFinished(30000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

// 0.16 s at 25 fps are 4 red frames, then 46 green ones. The colour changes at frame 4, while -g 5
// lets the second key frame come as late as frame 5.
QString colourSegments2s() {
  return made(QStringLiteral("segments2s.mp4"),
              {"-filter_complex",
               "color=c=red:s=320x180:r=25:d=0.16[a];color=c=0x00ff00:s=320x180:r=25:d=1.84[b];"
               "[a][b]concat=n=2:v=1:a=0,format=yuv420p",
               "-c:v", "libx264", "-preset", "ultrafast", "-g", "5"});
}

// At 5 fps: frames 0 to 23 are blue, 24 to 49 green, and 550 red ones follow from 10 s on, 600 in
// all.
QString colourSegments2min() {
  return made(QStringLiteral("segments2min.mp4"),
              {"-filter_complex",
               "color=c=blue:s=320x180:r=5:d=4.8[a];color=c=0x00ff00:s=320x180:r=5:d=5.2[b];"
               "color=c=red:s=320x180:r=5:d=110[c];[a][b][c]concat=n=3:v=1:a=0,format=yuv420p",
               "-c:v", "libx264", "-preset", "ultrafast", "-g", "10"});
}

QString stillPng() {
  return made(QStringLiteral("still.png"), {"-f", "lavfi", "-i", "color=c=0xff8000:s=160x90", "-frames:v", "1"});
}

QString wav1sStereo48k() {
  return made(QStringLiteral("tone1s.wav"),
              {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:d=1", "-c:a",
               "pcm_s16le"});
}

// 16-bit PCM has no exact +1.0, so the samples are stored as 32767.
QString wavFullScale() {
  return made(QStringLiteral("full.wav"), {"-f", "lavfi", "-i", "aevalsrc=1|1:s=48000:d=0.5", "-c:a", "pcm_s16le"});
}

// Float PCM, because 16-bit samples would clip 1.5 and -1.5 to full scale.
QString wavOverScale() {
  return made(QStringLiteral("over.wav"), {"-f", "lavfi", "-i", "aevalsrc=1.5|-1.5:s=48000:d=0.5", "-c:a", "pcm_f32le"});
}

// Both sources are endless; -t 1 ends them after 30 frames.
QString hd1080H264Aac() {
  return made(QStringLiteral("hd1080.mp4"),
              {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264", "-preset", "ultrafast",
               "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

QString portraitH264() {
  return made(QStringLiteral("portrait.mp4"), {"-f", "lavfi", "-i", "testsrc2=size=1080x1920:rate=30", "-t", "0.4",
                                               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// EXPECT_TRUE, as ASSERT_TRUE can't be used in a function that returns a value; after a failure
// the caller still gets the outcome's item.
MediaItem importItem(const QString& path) {
  const ImportOutcome outcome = checkImportFile(path);
  EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
  return outcome.item;
}

QString probeVideoEntry(const QString& path, const QString& entry) {
  return ffprobe({"-select_streams", "v:0", "-show_entries", "stream=" + entry, "-of", "default=nw=1:nk=1", path})
      .trimmed();
}

int audioStreamCount(const QString& path) {
  const QString out =
      ffprobe({"-select_streams", "a", "-show_entries", "stream=index", "-of", "csv=p=0", path}).trimmed();
  // Splitting an empty string gives one empty part, which would count as a stream.
  return out.isEmpty() ? 0 : int(out.split(QLatin1Char('\n')).size());
}

QList<int> keyFrameFlags(const QString& path) {
  const QString out =
      ffprobe({"-select_streams", "v:0", "-show_entries", "frame=key_frame", "-of", "csv=p=0", path});
  QList<int> flags;
  // Takes the first field only, so a line with a trailing comma, such as "1,", still gives 1.
  for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) flags << line.section(QLatin1Char(','), 0, 0).trimmed().toInt();
  return flags;
}

}  // namespace kd::test::media
