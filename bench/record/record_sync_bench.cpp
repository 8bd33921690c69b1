// Picture against sound in a screen recording: the flasher (sync_flasher.cpp) turns the screen white
// for about a frame every two seconds with a 10 ms click into a PulseAudio null sink, ten times, then
// plays a steady tone. The Record Screen window records the whole screen with the microphone on the
// sink's "virtmic"; the ffmpeg tool records the same with `-f x11grab -framerate 30 -i :N -f pulse -i
// virtmic` (the pointer left out of both). For each file: the mean and the largest offset from a white
// frame's time to its click's, and the runs of more than 5 ms of zeros in the tone from half a second in.
// Goal: our offset within one frame (33 ms) of the tool's or better, and no such gap. The knob: the window's 7200-frame
// (150 ms) holdback against the input's buffer.
//
// Run by hand: bench_record_sync [folder to keep the recordings in].

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/shared_settings.h"
#include "bench/support/bench_timing.h"
#include "model/document/project_document.h"
#include "playback/null_sink.h"
#include "playback/playback_controller.h"
#include "record/capture_kit.h"
#include "record/ui/screen_record_dialog.h"

namespace {

constexpr int kRate = 48000;
constexpr int kRecordMs = 29000;

void wait(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

QByteArray run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(120000);
  return process.readAllStandardOutput();
}

double startTime(const QString& path, const char* stream) {
  return run("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries", "stream=start_time",
                         "-of", "csv=p=0", path})
      .trimmed()
      .toDouble();
}

struct SyncFacts {
  double meanMs = 0;
  double largestMs = 0;
  int flashes = 0;
  int gaps = 0;
  bool ok = false;
};

SyncFacts measure(const QString& path) {
  SyncFacts facts;
  // The picture: the time of every frame and whether it is white.
  const QList<QByteArray> times = run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                  "frame=pts_time", "-of", "csv=p=0", path})
                                      .split('\n');
  const std::vector<QColor> colours = kd::test::frameColours(path);
  std::vector<double> flashes;
  bool white = false;
  for (size_t i = 0; i < colours.size() && i < size_t(times.size()); ++i) {
    const bool now = colours[i].red() > 200 && colours[i].green() > 200 && colours[i].blue() > 200;
    if (now && !white) flashes.push_back(times[int(i)].trimmed().toDouble());
    white = now;
  }
  // The sound, placed by its own start time.
  const double soundStart = startTime(path, "a:0");
  const QByteArray bytes =
      run("ffmpeg", {"-v", "error", "-i", path, "-vn", "-ac", "1", "-ar", "48000", "-f", "f32le", "-"});
  std::vector<float> sound(size_t(bytes.size()) / sizeof(float));
  std::memcpy(sound.data(), bytes.constData(), sound.size() * sizeof(float));
  if (flashes.empty() || sound.empty()) return facts;
  std::vector<double> offsets;
  for (const double flash : flashes) {
    const qint64 from = std::max<qint64>(0, qint64((flash - soundStart - 0.5) * kRate));
    // Clicks are two seconds apart: the first within 1.5 s after a flash is its own.
    const qint64 to = std::min<qint64>(qint64(sound.size()), qint64((flash - soundStart + 1.5) * kRate));
    for (qint64 n = from; n < to; ++n)
      if (std::fabs(sound[size_t(n)]) > 0.3f) {
        offsets.push_back((soundStart + double(n) / kRate - flash) * 1000.0);
        break;
      }
  }
  facts.flashes = int(offsets.size());
  if (offsets.empty()) return facts;
  double sum = 0;
  for (const double o : offsets) {
    sum += o;
    facts.largestMs = std::max(facts.largestMs, std::fabs(o));
  }
  facts.meanMs = sum / double(offsets.size());
  // The tone begins where the next click would be (the clicks are louder than the tone); from half a
  // second into it.
  qint64 lastClick = 0;
  for (qint64 n = 0; n < qint64(sound.size()); ++n)
    if (std::fabs(sound[size_t(n)]) > 0.3f) lastClick = n;
  const qint64 toneFrom = lastClick + qint64(2.5 * kRate);
  const qint64 toneTo = std::min<qint64>(qint64(sound.size()), toneFrom + qint64(4.5 * kRate));
  qint64 run0 = 0;
  for (qint64 n = toneFrom; n < toneTo; ++n) {
    if (std::fabs(sound[size_t(n)]) < 1e-3f) {
      if (++run0 == kRate / 200 + 1) ++facts.gaps;
    } else {
      run0 = 0;
    }
  }
  facts.ok = true;
  return facts;
}

// The flasher on the display, waiting for its start word.
bool startFlasher(QProcess& flasher, const QString& display, const QString& soundFile) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", display);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  flasher.setProcessEnvironment(environment);
  flasher.start(QStringLiteral(KD_SYNC_FLASHER_PATH), {soundFile});
  return flasher.waitForStarted(5000);
}

void go(QProcess& flasher) {
  flasher.write("go\n");
  flasher.waitForBytesWritten(1000);
}

// Ours: the Record Screen window, whole screen, microphone on virtmic, with the flasher going; *ours
// is the path the window reports. False when the flasher or the recording did not start.
bool recordOurs(const QString& display, const QString& flasherSound, QString* ours) {
  kd::ProjectDocument document;
  kd::PlaybackController playback(&document);
  kd::ScreenRecordDialog window(&document, &playback);
  window.setDisplay(display);
  window.setCountdownSeconds(0);
  window.setMinimizeWhileRecording(false);
  window.setSystemSoundOn(false);
  window.setMicrophoneOn(true);
  // No pointer in either recording: the frames are read at the centre.
  window.findChild<QCheckBox*>("recordCursor")->setChecked(false);
  window.show();
  QObject::connect(&window, &kd::ScreenRecordDialog::recordingFinished, [ours](const QString& path) { *ours = path; });
  QProcess flasher;
  if (!startFlasher(flasher, display, flasherSound)) return false;
  wait(2000);  // the input opens and delivers
  window.findChild<QPushButton*>("recordStart")->click();
  if (!window.isRecording()) {
    std::printf("bench_record_sync: the recording did not start\n");
    return false;
  }
  wait(500);
  go(flasher);
  wait(kRecordMs);
  window.stopRecording();
  flasher.waitForFinished(10000);
  return true;
}

// The tool: x11grab and pulse into peer; false when the flasher did not start.
bool recordPeer(const QString& display, const QString& flasherSound, const QString& peer) {
  QProcess flasher;
  if (!startFlasher(flasher, display, flasherSound)) return false;
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "x11grab", "-framerate", "30", "-draw_mouse", "0", "-i", display,
                          "-f", "pulse", "-i", "virtmic", "-t", QString::number((kRecordMs + 500) / 1000.0), "-c:v",
                          "libx264", "-preset", "veryfast", "-c:a", "aac", peer});
  wait(1000);
  go(flasher);
  ffmpeg.waitForFinished(120000);
  flasher.waitForFinished(10000);
  return true;
}

// Absolute figures include the flasher's own sound start-up; the comparison is what counts: no more
// than one frame worse than the tool (a smaller offset is better).
void printSyncFigures(const SyncFacts& a, const SyncFacts& b) {
  std::printf("ours: %d flashes found, peer: %d\n", a.flashes, b.flashes);
  const double frameMs = 1000.0 / 30.0;
  kd::bench::printFigure({"mean picture-to-sound offset", a.meanMs, "ms", "ffmpeg x11grab + pulse", b.meanMs,
                          "at most peer + 33 ms", a.ok && b.ok && std::fabs(a.meanMs) <= std::fabs(b.meanMs) + frameMs});
  kd::bench::printFigure({"largest picture-to-sound offset", a.largestMs, "ms", "ffmpeg x11grab + pulse",
                          b.largestMs, "at most peer + 33 ms", a.ok && b.ok && a.largestMs <= b.largestMs + frameMs});
  kd::bench::printFigure({"zero runs over 5 ms in the tone", double(a.gaps), "runs", "ffmpeg x11grab + pulse",
                          double(b.gaps), "0", a.ok && a.gaps == 0});
}

}  // namespace

int main(int argc, char** argv) {
  // A runtime folder of its own, so the sound server is this program's alone.
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName("KadrelinoBench");
  QApplication::setApplicationName("KadrelinoBench");
  kd::test::NullSink sink;
  QString why;
  if (!sink.start(&why)) {
    std::printf("bench_record_sync: %s\n", qPrintable(why));
    return 1;
  }
  kd::test::Xvfb xvfb;
  if (!xvfb.start(QSize(1280, 720), &why)) {
    std::printf("bench_record_sync: %s\n", qPrintable(why));
    return 1;
  }
  QTemporaryDir scratch;
  // A folder named on the command line keeps both recordings for a look.
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
  QDir().mkpath(folder);
  const QDir dir(folder);
  kd::setFolderSetting(kd::FolderKind::Recordings, folder);

  const QString flasherSound = scratch.filePath("flasher.wav");
  QString ours;
  if (!recordOurs(xvfb.display(), flasherSound, &ours)) return 1;
  const QString peer = dir.filePath("peer.mp4");
  if (!recordPeer(xvfb.display(), flasherSound, peer)) return 1;
  const SyncFacts a = measure(ours);
  const SyncFacts b = measure(peer);
  printSyncFigures(a, b);
  return 0;
}
