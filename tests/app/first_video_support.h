#pragma once

// Media and helpers of the first-video test: a 10 s clip with its frame number burnt in and a 440 Hz
// tone, a still picture, the artefact folder, waiting on the event loop.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

namespace kd::test::first_video {

// 640x360 H.264 at 30 fps with the frame number drawn large at the top left, stereo AAC 48 kHz sine
// 440 Hz, 10 s; made once per process by the ffmpeg tool. Empty when the tool failed.
QString counterClip();
// A 640x360 PNG with a coloured square, made once per process.
QString stillPicture();
// A path in the test's artefact folder (KD_TEST_BINARY_DIR/first_video, else the scratch folder).
QString artefactPath(const QString& name);

// Runs the event loop until done() holds or timeoutMs passed; returns done().
template <typename Done>
bool waitFor(Done done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return done();
}

}  // namespace kd::test::first_video
