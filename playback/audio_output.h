#pragma once

// The preview's sound. AudioOutput lives on the playback controller's audio thread "Kadrelino Audio".
// start() opens the default output (through the audio backend seam, audio_backend.h) in pull mode on
// a MixerDevice, which mixes the timeline on demand (TimelineAudio), resamples the mix to the device
// rate, applies the monitor volume and writes the device's sample format. The output keeps a clock
// of what has really been heard (heardSamples), which the controller's play clock follows, reports
// levels for the meter and status texts for the status bar.
//
// Threads: start, stop, the sink and the mixer device run on the audio thread; heardSamples is
// called from the GUI thread and reads the heard position without a lock. monitorVolume is one
// atomic for all threads.

#include <QIODevice>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "playback/heard_position.h"
#include "playback/steady_clock.h"

class QTimer;

namespace kd {

class AudioSinkStream;
class DecoderPool;
class TimelineAudio;
struct AudioPeaks;
struct Project;
struct SnapshotBlock;

// True when the system (the audio backend) reports a default output device. No other effect; on a
// machine without a sound server this is false and playback runs silent.
bool hasAudioOutput();

// The process-wide preview volume 0..1 (1 at start): what is heard now, never the project or export.
float monitorVolume();
// Stores the value clamped to 0..1.
void setMonitorVolume(float volume);

// A QIODevice the sink pulls: the timeline's stereo mix converted to the device's rate, channel
// count and sample format. Sequential; always "has" 1 MiB available.
class MixerDevice : public QIODevice {
  Q_OBJECT
 public:
  // shared: the controller's snapshot block (not owned). int16Output: signed 16-bit samples, else
  // float. channels >= 1. Rates in Hz.
  MixerDevice(SnapshotBlock* shared, bool int16Output, int channels, int deviceRate, int mixRate,
              QObject* parent = nullptr);
  ~MixerDevice() override;

  // Starts reading at this mix sample with an empty buffer.
  void setStartSample(qint64 sample);
  double readPosition() const { return readPosition_; }
  qint64 bufferStart() const { return bufferStart_; }

  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return 1048576; }

 Q_SIGNALS:
  // Peaks of the mix (before the monitor volume), every second read.
  void levels(float left, float right, bool clipped);

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  // Mixes blocks into the buffer as the read position needs them, then resamples frames of it into
  // frames_ (stereo); the mixed blocks' peaks go to callPeaks. A null snapshot mixes silence.
  void resampleMix(int frames, const Project* snapshot, AudioPeaks& callPeaks);

  SnapshotBlock* shared_;
  std::unique_ptr<DecoderPool> decoders_;
  std::unique_ptr<TimelineAudio> timeline_;
  bool int16Output_;
  int channels_;
  double step_;
  double readPosition_ = 0;
  std::vector<float> buffer_;  // stereo frames from bufferStart_
  qint64 bufferStart_ = 0;
  std::vector<float> block_;
  std::vector<float> frames_;
  int readsSinceReport_ = 0;
  float peakLeft_ = 0;
  float peakRight_ = 0;
  bool clipped_ = false;
};

class AudioOutput : public QObject {
  Q_OBJECT
 public:
  // shared: the controller's snapshot block, not owned.
  explicit AudioOutput(SnapshotBlock* shared, QObject* parent = nullptr);
  // Stops the sound.
  ~AudioOutput() override;

  // The mix sample being heard now, or -1 (stopped, a start on its way, or nothing played yet). It
  // never steps back within one start. Any thread.
  qint64 heardSamples() const;
  // Incremented by the controller each time it posts start (the start generation).
  void noteStartRequested() { startRequests_.fetch_add(1); }
  // Replaces the steady clock of the heard position (tests).
  void setClock(SteadyClock clock) { clock_ = std::move(clock); }
  // The running mixer device, null while stopped (audio thread only).
  MixerDevice* mixerDevice() const { return mixer_; }

 public Q_SLOTS:
  // Starts the sound at that mix sample of the timeline, mixing at sampleRate.
  void start(qlonglong startSample, int sampleRate);
  void stop();

 Q_SIGNALS:
  void levels(float left, float right, bool clipped);
  void status(QString message);

 private:
  void updatePosition();

  SnapshotBlock* shared_;
  std::unique_ptr<AudioSinkStream> sink_;
  MixerDevice* mixer_ = nullptr;
  QTimer* positionTimer_ = nullptr;
  qint64 startSample_ = 0;
  std::atomic<int> mixRate_{48000};
  int deviceRate_ = 48000;
  int deviceBytesPerFrame_ = 8;
  std::atomic<qint64> startRequests_{0};
  std::atomic<qint64> startedRequest_{0};
  HeardPosition heard_;
  bool noDeviceReported_ = false;
  quint64 startCalls_ = 0;
  SteadyClock clock_;
};

}  // namespace kd
