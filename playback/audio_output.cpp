/*
 * Turns a project snapshot into sound for the device and works out which mix sample is being
 * heard. The sink pulls readData(), which mixes blocks, interpolates them to the device rate,
 * scales them by the volume and writes the device's samples. Beside that, a 10 ms timer compares
 * what the sink has processed with what it still holds and stores the result in heard_, from which
 * heardSamples() answers. start() begins with a full stop(), inside which another start() may run.
 */
#include "playback/audio_output.h"

#include <QTimer>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/core/translation.h"
#include "model/project.h"
#include "playback/audio_backend.h"
#include "playback/snapshot_block.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"

namespace kd {

namespace {

constexpr int kMixBlock = 1024;
// A larger request gets a short read of this many frames, which bounds frames_ and the work done
// in one read.
constexpr int kMaxDeviceFrames = 4096;
constexpr qint64 kSinkBufferUs = 80000;

std::atomic<float>& monitorVolumeValue() {
  static std::atomic<float> value{1.0f};
  return value;
}

int bytesPerSample(QAudioFormat::SampleFormat format) {
  switch (format) {
    case QAudioFormat::UInt8:
      return 1;
    case QAudioFormat::Int16:
      return 2;
    default:
      return 4;
  }
}

// The stereo mix into the device's format: its channels (one: both sides averaged; more than two:
// the others silent), as 16-bit integers clipped at full scale or as floats.
void writeDeviceSamples(const std::vector<float>& samples, int frames, int channels, bool int16Output, char* data) {
  for (int i = 0; i < frames; ++i) {
    const float left = samples[2 * i];
    const float right = samples[2 * i + 1];
    for (int c = 0; c < channels; ++c) {
      float value = 0.0f;
      if (channels == 1) {
        value = (left + right) * 0.5f;
      } else if (c == 0) {
        value = left;
      } else if (c == 1) {
        value = right;
      }
      const size_t index = size_t(i) * size_t(channels) + size_t(c);
      if (int16Output) {
        qint16 out;
        // Clipped before the cast, since converting a float outside the range of qint16 is
        // undefined. Full scale is 32767 both ways; 0.5 becomes 16383.
        if (value < -1.0f) {
          out = -32767;
        } else if (value > 1.0f) {
          out = 32767;
        } else {
          out = qint16(value * 32767.0f);
        }
        std::memcpy(data + index * 2, &out, 2);
      } else {
        std::memcpy(data + index * 4, &value, 4);
      }
    }
  }
}

}  // namespace

bool hasAudioOutput() { return audioBackend()->hasDevice(); }

float monitorVolume() { return monitorVolumeValue().load(); }

void setMonitorVolume(float volume) {
  if (!(volume >= 0.0f)) volume = 0.0f;  // NaN too
  monitorVolumeValue().exchange(std::min(volume, 1.0f));
}

// --- MixerDevice ---

MixerDevice::MixerDevice(SnapshotBlock* shared, bool int16Output, int channels, int deviceRate, int mixRate,
                         QObject* parent)
    : QIODevice(parent),
      shared_(shared),
      decoders_(std::make_unique<DecoderPool>(4, 16)),
      timeline_(std::make_unique<TimelineAudio>(decoders_.get())),
      int16Output_(int16Output),
      channels_(std::max(1, channels)),
      step_(double(std::max(1, mixRate)) / double(std::max(1, deviceRate))) {}

MixerDevice::~MixerDevice() {
  timeline_.reset();
  decoders_.reset();
}

void MixerDevice::setStartSample(qint64 sample) {
  readPosition_ = double(sample);
  bufferStart_ = sample;
  buffer_.clear();
}

qint64 MixerDevice::readData(char* data, qint64 maxSize) {
  const int bytesPerFrame = channels_ * (int16Output_ ? 2 : 4);
  const int frames = int(std::min<qint64>(maxSize / bytesPerFrame, kMaxDeviceFrames));
  if (frames <= 0) return 0;
  const std::shared_ptr<const Project> snapshot = shared_ ? shared_->read() : nullptr;

  AudioPeaks callPeaks;
  resampleMix(frames, snapshot.get(), callPeaks);

  const float volume = monitorVolume();
  // Scales only the frames of this read, not the mixed ones left in buffer_, so a new volume
  // applies from the next read on.
  if (volume < 1.0f) {
    for (float& sample : frames_) sample *= volume;
  }

  writeDeviceSamples(frames_, frames, channels_, int16Output_, data);

  peakLeft_ = std::max(peakLeft_, callPeaks.left);
  peakRight_ = std::max(peakRight_, callPeaks.right);
  clipped_ = clipped_ || callPeaks.clipped;
  // Peaks gather over two reads. A read served from leftover frames mixes no block and adds none.
  if (++readsSinceReport_ > 1) {
    Q_EMIT levels(peakLeft_, peakRight_, clipped_);
    peakLeft_ = peakRight_ = 0;
    clipped_ = false;
    readsSinceReport_ = 0;
  }
  return qint64(frames) * bytesPerFrame;
}

void MixerDevice::resampleMix(int frames, const Project* snapshot, AudioPeaks& callPeaks) {
  frames_.resize(size_t(frames) * 2);
  block_.resize(size_t(kMixBlock) * 2);
  for (int i = 0; i < frames; ++i) {
    const qint64 base = qint64(std::floor(readPosition_));
    // Interpolation needs the frames at base and base + 1, so blocks are appended, each from where
    // the buffer ends, until both are there.
    while (base + 1 >= bufferStart_ + qint64(buffer_.size() / 2)) {
      const qint64 start = bufferStart_ + qint64(buffer_.size() / 2);
      AudioPeaks peaks;
      if (snapshot) {
        timeline_->mix(*snapshot, start, kMixBlock, block_.data(), &peaks, nullptr);
      } else {
        std::fill(block_.begin(), block_.end(), 0.0f);
      }
      callPeaks.left = std::max(callPeaks.left, peaks.left);
      callPeaks.right = std::max(callPeaks.right, peaks.right);
      callPeaks.clipped = callPeaks.clipped || peaks.clipped;
      buffer_.insert(buffer_.end(), block_.begin(), block_.end());
    }
    const size_t at = size_t(std::max<qint64>(base - bufferStart_, 0)) * 2;
    // At read position 100.25 with neighbours 0.2 and 0.6 the result is 0.3.
    const float fraction = float(readPosition_ - double(base));
    frames_[2 * i] = buffer_[at] + (buffer_[at + 2] - buffer_[at]) * fraction;
    frames_[2 * i + 1] = buffer_[at + 1] + (buffer_[at + 3] - buffer_[at + 1]) * fraction;
    readPosition_ += step_;
  }
  // Drops the frames before the read position and keeps the one it stands on for the next read.
  // From sample 0 at equal rates, 480 frames mix one block of 1024, drop 480 and leave 544. The
  // drop is capped at the buffer's size, as a large step can carry the position past its end; the
  // next block still continues from the last one.
  const qint64 consumed = qint64(std::floor(readPosition_)) - bufferStart_;
  if (consumed > 0) {
    const qint64 drop = std::min<qint64>(consumed, qint64(buffer_.size() / 2));
    buffer_.erase(buffer_.begin(), buffer_.begin() + drop * 2);
    bufferStart_ += drop;
  }
}

// --- AudioOutput ---

AudioOutput::AudioOutput(SnapshotBlock* shared, QObject* parent)
    : QObject(parent), shared_(shared), clock_(systemSteadyClock()) {}

AudioOutput::~AudioOutput() { stop(); }

void AudioOutput::start(qlonglong startSample, int sampleRate) {
  // If a nested start() runs during call 5, it makes the count 6, and the outer call sees the
  // difference and leaves.
  const quint64 call = ++startCalls_;
  stop();
  // A later start ran inside stop() (see there) and holds the sound now.
  if (call != startCalls_) return;
  // Marks the posted starts as arrived, which lets heardSamples() answer again. stop() has cleared
  // the old position before this, so no sample of the previous sound shows.
  startedRequest_.exchange(startRequests_.load());
  const std::shared_ptr<AudioBackend> backend = audioBackend();
  if (!backend->hasDevice()) {
    if (!noDeviceReported_) {
      noDeviceReported_ = true;
      Q_EMIT status(tr("No audio output device was found. Playback is silent; export still includes audio."));
    }
    return;
  }
  const QAudioFormat preferred = backend->preferredFormat();
  // Tried in order, float before 16-bit each time. For a 48000 Hz mix on a six-channel 44100 Hz
  // device: stereo at 48000, stereo at 44100, then six channels at 44100.
  const int candidates[3][2] = {{2, sampleRate}, {2, preferred.sampleRate()},
                                {preferred.channelCount(), preferred.sampleRate()}};
  QAudioFormat chosen;
  bool found = false;
  for (const auto& candidate : candidates) {
    for (QAudioFormat::SampleFormat sampleFormat : {QAudioFormat::Float, QAudioFormat::Int16}) {
      QAudioFormat format;
      format.setChannelCount(candidate[0]);
      format.setSampleRate(candidate[1]);
      format.setSampleFormat(sampleFormat);
      if (candidate[0] > 0 && candidate[1] > 0 && backend->isFormatSupported(format)) {
        chosen = format;
        found = true;
        break;
      }
    }
    if (found) break;
  }
  const QString description = backend->deviceDescription();
  if (!found) {
    Q_EMIT status(tr("The audio device \"%1\" does not support %2 Hz stereo output. Playback is silent.")
                      .arg(description)
                      .arg(sampleRate));
    return;
  }
  if (chosen.sampleRate() != sampleRate || chosen.channelCount() != 2) {
    qInfo("audio: \"%s\" plays %d Hz with %d channel(s); the %d Hz stereo mix is converted",
          qUtf8Printable(description), chosen.sampleRate(), chosen.channelCount(), sampleRate);
  }
  const bool int16 = chosen.sampleFormat() == QAudioFormat::Int16;
  // If the sink fails below, mixer_ stays set until the next stop() deletes it.
  mixer_ = new MixerDevice(shared_, int16, chosen.channelCount(), chosen.sampleRate(), sampleRate, this);
  connect(mixer_, &MixerDevice::levels, this, &AudioOutput::levels);
  // Set before the sink starts, because a sink may pull within its own start().
  mixer_->setStartSample(startSample);
  // Unbuffered: every pull of the sink mixes exactly what it asks for, so nothing is mixed ahead.
  mixer_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);

  sink_ = backend->openStream(chosen, this);
  if (!sink_) {
    Q_EMIT status(tr("Audio output could not start on \"%1\".").arg(description));
    return;
  }
  // 80 ms is 3840 frames at 48000 Hz, or 30720 bytes of stereo float.
  sink_->setBufferSize(chosen.bytesForDuration(kSinkBufferUs));
  startSample_ = startSample;
  mixRate_.exchange(sampleRate);
  deviceRate_ = chosen.sampleRate();
  deviceBytesPerFrame_ = chosen.channelCount() * bytesPerSample(chosen.sampleFormat());
  if (!sink_->start(mixer_) || sink_->failed()) {
    Q_EMIT status(tr("Audio output could not start on \"%1\".").arg(description));
    return;
  }
  if (!positionTimer_) {
    positionTimer_ = new QTimer(this);
    positionTimer_->setInterval(10);
    positionTimer_->setTimerType(Qt::PreciseTimer);
    connect(positionTimer_, &QTimer::timeout, this, &AudioOutput::updatePosition);
  }
  positionTimer_->start();
}

void AudioOutput::updatePosition() {
  if (!sink_) return;
  const qint64 processed = sink_->processedUSecs();
  if (processed <= 0) return;
  const int mixRate = mixRate_.load();
  // The processed time includes sound the device has taken but not played, so that part is
  // converted to the mix rate and subtracted. With 200000 us processed, a 48000 Hz mix and 1764
  // frames queued at 44100 Hz, 9600 less 1920 gives 7680 played.
  const qint64 queuedDevice = std::max<qint64>(0, sink_->bufferSize() - sink_->bytesFree()) / deviceBytesPerFrame_;
  const qint64 queued = queuedDevice * mixRate / std::max(1, deviceRate_);
  const qint64 played = processed * mixRate / 1000000 - queued;
  // Nothing played yet: a sound server fills its buffer first, and a clock started now would run
  // ahead of the sound.
  if (played <= 0) return;
  const qint64 now = clock_();
  const qint64 heard = startSample_ + played;
  // Behind the clock already given out (the device stalled, or began later than its first reports
  // said): the clock holds there until the sound catches up, so the picture waits and never steps back.
  const qint64 given = heard_.read().sampleAt(now, mixRate);
  // With 10000 stored 10 ms ago at 48000 Hz, given is 10480. A heard of 10300 holds the clock at
  // 10480, not moving, until heard reaches it.
  if (heard < given)
    heard_.set(given, now, false);
  else
    heard_.set(heard, now);
}

qint64 AudioOutput::heardSamples() const {
  const HeardPosition::Reading heard = heard_.read();
  // A start that was posted but has not run makes the counts differ, so the old sound's position
  // is not given out for the new one.
  if (heard.sample < 0 || startedRequest_.load() != startRequests_.load()) return -1;
  return heard.sampleAt(clock_(), mixRate_.load());
}

void AudioOutput::stop() {
  // Cleared first: readers get -1 while the sink goes down, and a position set by a nested start
  // is not wiped afterwards.
  heard_.clear();
  if (positionTimer_) positionTimer_->stop();
  // Qt's PulseAudio sink runs the event loop while it is destroyed, so a start queued meanwhile can
  // run inside this call: take the stream and its mixer out first, so that such a start keeps its own
  // (deleting its mixer under its running stream crashed the next pull).
  std::unique_ptr<AudioSinkStream> sink = std::move(sink_);
  MixerDevice* mixer = std::exchange(mixer_, nullptr);
  // The sink pulls from the mixer by plain pointer, so it is stopped and destroyed before the
  // mixer is deleted.
  if (sink) {
    sink->stop();
    sink.reset();
  }
  if (mixer) {
    mixer->close();
    delete mixer;
  }
  Q_EMIT levels(0, 0, false);
}

}  // namespace kd

#include "moc_audio_output.cpp"
