#pragma once

// One capture (a screen, a region, a window or a camera) into an MP4 file: a capture thread reads
// pictures from the device, paces them to a constant frame rate by the wall clock, encodes them with
// H.264 and adds the sound pushed into it as AAC, keeps a small preview and the device's real picture
// rate, and can pause. The file is fragmented MP4 with a key frame every second, so a recording whose
// process dies keeps everything up to its last fragment; stop finishes it.
//
// Thread: every public call on the GUI thread; one capture thread per running engine. The lock guards
// the pause fields, the frame times, the preview, the error and the sound queue; the flags and the
// frame counter are atomics.

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

#include "record/capture_source.h"

namespace kd {

class CaptureEngine {
 public:
  CaptureEngine();
  ~CaptureEngine();
  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

  // Opens the source and the encoder and starts the capture thread. False with a translated message:
  // "A recording is already running.", a source's or the encoder's message.
  bool start(const CaptureSettings& settings, QString* error = nullptr);
  // Ends the recording. True when a finished file exists: also after an error in mid-recording once
  // frames were written (lastError() keeps that error). False with "No frames were captured." or the
  // encoder's message, and no file; false without a message when idle.
  bool stop(QString* error = nullptr);
  void setPaused(bool paused);
  bool isPaused() const;
  bool isRunning() const;

  // Recorded time without pauses, in seconds; 0 when not running.
  double recordedSeconds() const;
  qint64 framesWritten() const;
  // The monotonic time (QElapsedTimer::msecsSinceReference) at which the file's time 0 lies.
  qint64 clockStartMs() const;
  QSize videoSize() const;
  // "X11" for the screen kinds, the translated "Camera" for a camera.
  QString sourceName() const;
  // The FFmpeg video encoder in use while recording ("libx264", ...); empty otherwise.
  QString encoderName() const;
  // Pictures read in the second before the latest picture.
  int capturedFps() const;
  QImage preview() const;
  QString lastError() const;
  // Interleaved stereo floats at the request's rate; only while running with sound. Keeps the newest
  // ten seconds when the capture thread falls behind.
  void pushAudio(const float* frames, int count);

 private:
  struct State;
  std::unique_ptr<State> d;
};

}  // namespace kd
