/*
 * Plays sound either through Qt's QAudioSink on the system's default output or through a timer
 * that imitates such a device. The owner of a stream takes the current backend from the
 * mutex-guarded slot at the end, asks it for a supported format, opens a stream, sets its buffer
 * size and starts it on a source. The imitation derives what it reports from one steady clock and
 * one count of pulled frames, so start delay, stall and buffer fill agree with each other.
 */
#include "playback/audio_backend.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QMutex>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace kd {

AudioSinkStream::~AudioSinkStream() = default;
AudioBackend::~AudioBackend() = default;

namespace {

// --- Qt Multimedia ---

class QtSinkStream : public AudioSinkStream {
 public:
  QtSinkStream(const QAudioDevice& device, const QAudioFormat& format, QObject* parent)
      : sink_(new QAudioSink(device, format, parent)) {}
  // The sink also has a QObject parent. Deleting it here takes it off that parent's child list, so
  // the stream must go before the parent does.
  ~QtSinkStream() override { delete sink_; }
  void setBufferSize(qint64 bytes) override { sink_->setBufferSize(bytes); }
  qint64 bufferSize() const override { return sink_->bufferSize(); }
  bool start(QIODevice* source) override {
    sink_->start(source);
    return sink_->error() == QAudio::NoError;
  }
  void stop() override { sink_->stop(); }
  qint64 processedUSecs() const override { return sink_->processedUSecs(); }
  qint64 bytesFree() const override { return sink_->bytesFree(); }
  bool failed() const override { return sink_->error() != QAudio::NoError; }

 private:
  QAudioSink* sink_;
};

class QtAudioBackend : public AudioBackend {
 public:
  bool hasDevice() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }
  QString deviceDescription() const override { return QMediaDevices::defaultAudioOutput().description(); }
  QAudioFormat preferredFormat() const override { return QMediaDevices::defaultAudioOutput().preferredFormat(); }
  bool isFormatSupported(const QAudioFormat& format) const override {
    return QMediaDevices::defaultAudioOutput().isFormatSupported(format);
  }
  std::unique_ptr<AudioSinkStream> openStream(const QAudioFormat& format, QObject* parent) override {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    return std::make_unique<QtSinkStream>(device, format, parent);
  }
};

// --- Stand-in ---

class StandInStream : public AudioSinkStream {
 public:
  StandInStream(const StandInAudioDevice& device, const QAudioFormat& format, QObject* parent)
      : device_(device), format_(format), timer_(new QTimer(parent)) {
    timer_->setInterval(10);
    timer_->setTimerType(Qt::PreciseTimer);
    // The timer is also the connection's context object: once it is deleted, the lambda can no
    // longer run with a dead this.
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { pull(); });
  }
  ~StandInStream() override {
    delete timer_;
    // Comes after the timer is gone, so the events run here cannot make it pull into a stream
    // being destroyed.
    if (device_.runsEventsWhenDestroyed) QCoreApplication::processEvents();
  }
  void setBufferSize(qint64 bytes) override { bufferBytes_ = std::max<qint64>(bytes, 1); }
  qint64 bufferSize() const override { return bufferBytes_; }
  bool start(QIODevice* source) override {
    if (device_.failToStart) {
      failed_ = true;
      return false;
    }
    source_ = source;
    pulledFrames_ = 0;
    clock_.start();
    timer_->start();
    // With buffering on, this first pull asks for a whole buffer at once; without, almost no time
    // has passed and it takes next to nothing.
    pull();
    return true;
  }
  void stop() override {
    timer_->stop();
    source_ = nullptr;
  }
  qint64 processedUSecs() const override {
    const int rate = std::max(1, format_.sampleRate());
    // Counts frames pulled, including those still held in the buffer; a caller that wants the
    // sound heard subtracts bufferSize() less bytesFree().
    return pulledFrames_ * 1000000 / rate;
  }
  qint64 bytesFree() const override {
    if (!buffers()) return bufferBytes_;
    const qint64 held = (pulledFrames_ - playedFrames()) * std::max(1, format_.bytesPerFrame());
    // Between two pulls playedFrames() can run past pulledFrames_ and make held negative, hence
    // the clamp.
    return std::clamp<qint64>(bufferBytes_ - held, 0, bufferBytes_);
  }
  bool failed() const override { return failed_; }

 private:
  bool buffers() const { return device_.startDelayMs > 0 || device_.stallAfterMs >= 0; }
  // Frames played by now: from the start delay on, less the stall.
  qint64 playedFrames() const {
    // With a delay of 100, a stall after 200 and a stall of 50 ms, 320 ms of clock give 220, held
    // at 200; 400 ms give 300, less the stall 250, or 12000 frames at 48000 Hz.
    qint64 ms = std::max<qint64>(0, clock_.elapsed() - device_.startDelayMs);
    if (device_.stallAfterMs >= 0 && ms > device_.stallAfterMs)
      ms = std::max<qint64>(device_.stallAfterMs, ms - device_.stallMs);
    return ms * format_.sampleRate() / 1000;
  }
  void pull() {
    if (!source_) return;
    const int bytesPerFrame = std::max(1, format_.bytesPerFrame());
    // Frames that should have been pulled by now. Buffered: those played plus one full buffer.
    // Otherwise those of the elapsed time, 480 after 10 ms at 48000 Hz. Because the target comes
    // from the clock, a late tick or a short read is made up by a later pull.
    const qint64 due = buffers() ? playedFrames() + bufferBytes_ / bytesPerFrame
                                 : clock_.nsecsElapsed() * format_.sampleRate() / 1000000000;
    qint64 wanted = (due - pulledFrames_) * bytesPerFrame;
    // source_ is tested again because a stop() during the read clears it.
    while (wanted > 0 && source_) {
      scratch_.resize(size_t(std::min<qint64>(wanted, 65536)));
      const qint64 got = source_->read(scratch_.data(), qint64(scratch_.size()));
      if (got <= 0) break;
      pulledFrames_ += got / bytesPerFrame;
      wanted -= got;
    }
  }

  StandInAudioDevice device_;
  QAudioFormat format_;
  QTimer* timer_;
  QIODevice* source_ = nullptr;
  QElapsedTimer clock_;
  qint64 pulledFrames_ = 0;
  qint64 bufferBytes_ = 0;
  bool failed_ = false;
  std::vector<char> scratch_;
};

class StandInBackend : public AudioBackend {
 public:
  explicit StandInBackend(const StandInAudioDevice& device) : device_(device) {}
  bool hasDevice() const override { return device_.present; }
  QString deviceDescription() const override { return device_.description; }
  QAudioFormat preferredFormat() const override {
    QAudioFormat format;
    format.setSampleRate(device_.sampleRate);
    format.setChannelCount(device_.channels);
    format.setSampleFormat(device_.sampleFormat);
    return format;
  }
  bool isFormatSupported(const QAudioFormat& format) const override {
    if (format.sampleFormat() != device_.sampleFormat) return false;
    if (format.channelCount() == 2 && device_.acceptAnyRate) return true;
    return format.channelCount() == device_.channels && format.sampleRate() == device_.sampleRate;
  }
  std::unique_ptr<AudioSinkStream> openStream(const QAudioFormat& format, QObject* parent) override {
    if (!device_.present) return nullptr;
    return std::make_unique<StandInStream>(device_, format, parent);
  }

 private:
  StandInAudioDevice device_;
};

QMutex& backendMutex() {
  static QMutex mutex;
  return mutex;
}

std::shared_ptr<AudioBackend>& backendSlot() {
  static std::shared_ptr<AudioBackend> backend;
  return backend;
}

}  // namespace

// The caller's shared_ptr keeps its backend alive even when another one replaces it meanwhile.
std::shared_ptr<AudioBackend> audioBackend() {
  QMutexLocker lock(&backendMutex());
  std::shared_ptr<AudioBackend>& slot = backendSlot();
  // Made on first use, and again after a null backend emptied the slot.
  if (!slot) slot = std::make_shared<QtAudioBackend>();
  return slot;
}

void setAudioBackend(std::shared_ptr<AudioBackend> backend) {
  QMutexLocker lock(&backendMutex());
  backendSlot() = std::move(backend);
}

std::shared_ptr<AudioBackend> makeStandInAudioBackend(const StandInAudioDevice& device) {
  return std::make_shared<StandInBackend>(device);
}

}  // namespace kd
