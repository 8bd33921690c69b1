#pragma once

// Media and helpers of the first-video test: a 10 s clip with its frame number burnt in and a 440 Hz
// tone, a still picture, the artefact folder, waiting on the event loop.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTimer>
#include <functional>

#include "support/wait_for.h"

class QPoint;

namespace kd {
class MainWindow;
}

namespace kd::test::first_video {

// 640x360 H.264 at 30 fps with the frame number drawn large at the top left, stereo AAC 48 kHz sine
// 440 Hz, 10 s; made once per process by the ffmpeg tool. Empty when the tool failed.
QString counterClip();
// A 640x360 PNG with a coloured square, made once per process.
QString stillPicture();
// A path in the test's artefact folder (KD_TEST_BINARY_DIR/first_video, else the scratch folder).
QString artefactPath(const QString& name);

// Drives the modal export windows while it runs: in the Export window it picks the target (YouTube
// unless another id is given; none for an empty id), lets `configure` set the rest as a person would,
// types the output file and presses Export; in the run window it notes the progress bar and the
// Cancel button and closes the window on its result page.
class ExportDrive {
 public:
  explicit ExportDrive(QString outputPath, QString targetId = QStringLiteral("youtube"),
                       std::function<void(QWidget*)> configure = {});
  void stop() { timer_.stop(); }
  bool sawDialog = false;
  bool sawProgressAndCancel = false;
  bool sawResult = false;

 private:
  void poll();
  QString outputPath_;
  QString targetId_;
  std::function<void(QWidget*)> configure_;
  QTimer timer_;
};

// What ffprobe says of a file's first video and audio streams.
struct Probe {
  QString videoCodec;
  int width = 0;
  int height = 0;
  QString audioCodec;
  int sampleRate = 0;
  double durationSeconds = 0.0;
  QString pixelFormat;  // of the video stream, as ffprobe names it
};
Probe probe(const QString& path);
// Frame number `frame` of a video file, decoded by the ffmpeg tool.
QImage frameOf(const QString& path, int frame);
// Mean absolute difference of two pictures per colour channel (0..255), both scaled to 160 x 90.
double meanDifference(const QImage& a, const QImage& b);

// Sends the drag of the media bin's row of mediaId to the timeline, entering at from and dropping at
// to (viewport coordinates), with the payload the bin itself makes for that row.
void dragFromBin(MainWindow& window, const QString& mediaId, QPoint from, QPoint to);

// Whether the machine has a sound output to play into (the with_sound runner's null sink counts).
bool soundOutputAvailable();

using kd::test::waitFor;

}  // namespace kd::test::first_video
