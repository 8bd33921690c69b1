#pragma once

// The small seam between the preview's sound and the system's audio output, so that playback, its
// clock and its tests run on machines without a sound server. The real backend wraps QMediaDevices
// and QAudioSink (pull mode); the stand-in pulls the source on a timer at the device rate and reports
// the time of what it pulled, and can act as a device that fails to start.
//
// Threads: the process-wide backend is set before playback starts (tests) and read from the audio
// thread and the GUI thread; a sink is created, used and destroyed on one thread (the audio thread).

#include <QAudioFormat>
#include <QString>
#include <memory>

class QIODevice;
class QObject;

namespace kd {

// One open output stream in pull mode.
class AudioSinkStream {
 public:
  virtual ~AudioSinkStream();
  // Buffer size in bytes; set before start.
  virtual void setBufferSize(qint64 bytes) = 0;
  virtual qint64 bufferSize() const = 0;
  // Starts pulling from source; false when the device reports an error.
  virtual bool start(QIODevice* source) = 0;
  virtual void stop() = 0;
  // Microseconds of sound the device has processed since start.
  virtual qint64 processedUSecs() const = 0;
  // Free bytes in the device buffer.
  virtual qint64 bytesFree() const = 0;
  // True once the stream is in an error state.
  virtual bool failed() const = 0;
};

// The default output device and how to open it.
class AudioBackend {
 public:
  virtual ~AudioBackend();
  // Whether there is a default output device.
  virtual bool hasDevice() const = 0;
  virtual QString deviceDescription() const = 0;
  virtual QAudioFormat preferredFormat() const = 0;
  virtual bool isFormatSupported(const QAudioFormat& format) const = 0;
  // A stream on the default device, parented to parent (its QObject parts); null when none.
  virtual std::unique_ptr<AudioSinkStream> openStream(const QAudioFormat& format, QObject* parent) = 0;
};

// The backend in use: Qt Multimedia's unless replaced.
std::shared_ptr<AudioBackend> audioBackend();
// Replaces the backend (null restores Qt Multimedia's). Call while no sound plays.
void setAudioBackend(std::shared_ptr<AudioBackend> backend);

// The stand-in device: formats with the given rate, channels and sample format are supported (and
// stereo at any rate when acceptAnyRate); the stream pulls bufferSize bytes' worth every 10 ms of
// steady time. failToStart: every stream fails at start.
struct StandInAudioDevice {
  QString description = QStringLiteral("Stand-in output");
  int sampleRate = 48000;
  int channels = 2;
  QAudioFormat::SampleFormat sampleFormat = QAudioFormat::Float;
  bool acceptAnyRate = true;
  bool failToStart = false;
  // Runs the event loop while the stream is destroyed, as Qt's PulseAudio sink does.
  bool runsEventsWhenDestroyed = false;
  bool present = true;
  // Plays only from this long after its stream starts, as a sound server that fills its buffer
  // first does; meanwhile it takes a buffer's worth and holds it. 0: plays what it pulls at once.
  int startDelayMs = 0;
  // Once it plays: after stallAfterMs of sound it stops for stallMs, then plays on.
  int stallAfterMs = -1;
  int stallMs = 0;
};
std::shared_ptr<AudioBackend> makeStandInAudioBackend(const StandInAudioDevice& device);

}  // namespace kd
