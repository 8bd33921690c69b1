/*
 * Captures sound from an input device and passes it on as raw PCM, or as stereo floats for the
 * computer's own playback. AudioInput opens a device, and each readyRead leads through
 * readAvailable to pcmAvailable. SystemSoundCapture picks a monitor source, runs an AudioInput on
 * it and converts each buffer with toStereoFloat before calling its callback. Both start methods
 * stop a running capture first, and stopping still delivers the sound waiting in the device.
 */
#include "record/audio_input.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>

#include "app/core/translation.h"

namespace kd {

// Int32 and Float both take 4 bytes, so stereo Int16 gives 4 and stereo Float 8. Callers divide by
// the result and must check for 0 first.
int pcmBytesPerFrame(const PcmFormat& format) {
  if (format.channels <= 0) return 0;
  return (format.sampleFormat == PcmSampleFormat::Int16 ? 2 : 4) * format.channels;
}

std::vector<float> toStereoFloat(const char* bytes, qint64 count, const PcmFormat& format) {
  const int frameBytes = pcmBytesPerFrame(format);
  if (frameBytes <= 0 || !bytes || count <= 0) return {};
  // Integer division drops an incomplete frame: 10 bytes of stereo Int16 give 2 frames and leave 2
  // bytes unused.
  const qint64 frames = count / frameBytes;
  std::vector<float> out(size_t(frames) * 2);
  // For mono the second sample is read from channel 0 again; reading channel 1 would run into the
  // next frame.
  const int second = format.channels > 1 ? 1 : 0;
  for (qint64 i = 0; i < frames; ++i) {
    const char* frame = bytes + i * frameBytes;
    float left = 0;
    float right = 0;
    switch (format.sampleFormat) {
      case PcmSampleFormat::Int16: {
        qint16 a;
        qint16 b;
        // Copied and not cast, because a byte buffer need not be aligned for the sample type.
        std::memcpy(&a, frame, 2);
        std::memcpy(&b, frame + 2 * second, 2);
        left = float(a) / 32768.0f;
        right = float(b) / 32768.0f;
        break;
      }
      case PcmSampleFormat::Int32: {
        qint32 a;
        qint32 b;
        std::memcpy(&a, frame, 4);
        std::memcpy(&b, frame + 4 * second, 4);
        // A double holds every 32-bit integer exactly, so the value is rounded just once, on the
        // way to float.
        left = float(double(a) / 2147483648.0);
        right = float(double(b) / 2147483648.0);
        break;
      }
      case PcmSampleFormat::Float:
        std::memcpy(&left, frame, 4);
        std::memcpy(&right, frame + 4 * second, 4);
        break;
    }
    out[size_t(2 * i)] = left;
    out[size_t(2 * i + 1)] = right;
  }
  return out;
}

QList<AudioInputDevice> audioInputDevices() {
  QList<AudioInputDevice> list;
  const QByteArray defaultId = QMediaDevices::defaultAudioInput().id();
  for (const QAudioDevice& device : QMediaDevices::audioInputs())
    list.append({device.id(), device.description(), device.id() == defaultId});
  return list;
}

QList<AudioInputDevice> systemSoundSources(const QList<AudioInputDevice>& inputs) {
  static const QString prefix = QStringLiteral("Monitor of ");
  QList<AudioInputDevice> kept;
  // Taken by value because the name and the default flag change; the id stays as it is, since it
  // opens the device.
  for (AudioInputDevice entry : inputs) {
    if (!entry.id.endsWith(".monitor") && !entry.name.startsWith(QLatin1String("Monitor of"))) continue;
    if (entry.name.startsWith(prefix)) entry.name = entry.name.mid(prefix.size());
    // Replaces the system's default flag, which may belong to a microphone that was filtered out.
    entry.isDefault = kept.isEmpty();
    kept.append(entry);
  }
  return kept;
}

QList<AudioInputDevice> systemSoundSources() { return systemSoundSources(audioInputDevices()); }

AudioInput::AudioInput(QObject* parent) : QObject(parent) {}

AudioInput::~AudioInput() { stop(); }

bool AudioInput::start(const QByteArray& deviceId, QString* error) {
  stop();
  auto refuse = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  // Starts from the default input, which stays chosen when no listed device has the id.
  QAudioDevice device = QMediaDevices::defaultAudioInput();
  for (const QAudioDevice& candidate : QMediaDevices::audioInputs())
    if (candidate.id() == deviceId) device = candidate;
  if (device.isNull())
    return refuse(kd::tr("No microphone was found. Connect one and check the system's privacy settings for "
                         "microphone access."));

  QAudioFormat chosen = device.preferredFormat();
  QAudioFormat at48k = chosen;
  at48k.setSampleRate(48000);
  // Prefers 48 kHz and otherwise keeps the device's own rate, so consumers must take the rate from
  // format().
  if (device.isFormatSupported(at48k)) chosen = at48k;
  PcmSampleFormat code = PcmSampleFormat::Int16;
  switch (chosen.sampleFormat()) {
    case QAudioFormat::Int16: code = PcmSampleFormat::Int16; break;
    case QAudioFormat::Int32: code = PcmSampleFormat::Int32; break;
    case QAudioFormat::Float: code = PcmSampleFormat::Float; break;
    // Other sample types, such as 8-bit, have no PcmSampleFormat; the device is asked for Int16 at
    // the same rate and channel count instead.
    default: {
      QAudioFormat asInt16 = chosen;
      asInt16.setSampleFormat(QAudioFormat::Int16);
      if (!device.isFormatSupported(asInt16))
        return refuse(kd::tr("%1 uses a sample format Kadrelino cannot record.").arg(device.description()));
      chosen = asInt16;
      code = PcmSampleFormat::Int16;
    }
  }

  source_ = new QAudioSource(device, chosen);
  // 200 ms of buffer bounds both the latency and the size of one delivered buffer.
  source_->setBufferSize(int(chosen.bytesForDuration(200000)));
  QIODevice* opened = source_->start();
  if (!opened || source_->error() != QAudio::NoError) {
    delete source_;
    source_ = nullptr;
    return refuse(
        kd::tr("%1 could not be opened. It may be in use or blocked by privacy settings.").arg(device.description()));
  }
  deviceName_ = device.description();
  // Connected after the source has opened, so a failure to open is reported through *error and not
  // also by failed. The handler just reports; the source stays until stop is called.
  connect(source_, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
    if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError)
      Q_EMIT failed(kd::tr("The microphone stopped delivering audio (was it unplugged?)."));
  });
  device_ = opened;
  // At least one channel is recorded, so pcmBytesPerFrame does not return 0 for an opened device.
  format_ = {chosen.sampleRate(), chosen.channelCount() > 0 ? chosen.channelCount() : 1, code};
  connect(opened, &QIODevice::readyRead, this, &AudioInput::readAvailable);
  return true;
}

bool AudioInput::attachDevice(QIODevice* device, const PcmFormat& format) {
  // Tested before stop, so a null device leaves a running capture alone.
  if (!device) return false;
  stop();
  device_ = device;
  format_ = format;
  connect(device, &QIODevice::readyRead, this, &AudioInput::readAvailable);
  return true;
}

void AudioInput::readAvailable() {
  if (device_.isNull()) return;
  const QByteArray data = device_->readAll();
  if (!data.isEmpty()) Q_EMIT pcmAvailable(data);
}

void AudioInput::stop() {
  if (!device_.isNull()) {
    // Must come before the disconnect and the deletion of the source, or the last buffered sound
    // would be lost.
    readAvailable();
    // A slot of pcmAvailable may itself call stop and clear device_, hence the second test. An
    // attached device belongs to its caller and is merely disconnected.
    if (!device_.isNull()) device_->disconnect(this);
  }
  device_.clear();
  if (source_) {
    QAudioSource* source = source_;
    source_ = nullptr;  // the stop below announces StoppedState without an error worth reporting
    source->disconnect(this);
    source->stop();
    delete source;
  }
}

SystemSoundCapture::~SystemSoundCapture() { stop(); }

bool SystemSoundCapture::start(const QByteArray& sourceId, Callback callback, QString* error) {
  stop();
  const QString none = kd::tr("This computer offers no way to record its own sound.");
  const QList<AudioInputDevice> sources = systemSoundSources();
  QByteArray id = sourceId;
  bool listed = false;
  // AudioInput::start would open the default input for an unknown id, so the id is checked against
  // the current monitors here.
  for (const AudioInputDevice& source : sources) listed = listed || source.id == id;
  if (id.isEmpty() && !sources.isEmpty()) {
    id = sources.first().id;
    listed = true;
  }
  // A monitor that went away must not fall back to the default input: that would record the
  // microphone in the place of the computer's sound.
  if (!listed || !callback) {
    if (error) *error = none;
    return false;
  }
  input_ = new AudioInput();
  // Connected before start so that no early buffer is missed. The input is also the context
  // object, so the connection ends with it and the captured pointer stays valid.
  QObject::connect(input_, &AudioInput::pcmAvailable, input_, [input = input_, callback](const QByteArray& data) {
    const int frameBytes = pcmBytesPerFrame(input->format());
    if (frameBytes <= 0) return;
    const qint64 whole = data.size() / frameBytes * frameBytes;
    const std::vector<float> frames = toStereoFloat(data.constData(), whole, input->format());
    // The count is in frames, half the number of floats. The vector ends with this call, so the
    // callback must copy what it wants to keep.
    if (!frames.empty()) callback(frames.data(), int(frames.size() / 2), input->format().sampleRate);
  });
  if (!input_->start(id, error)) {
    delete input_;
    input_ = nullptr;
    return false;
  }
  return true;
}

void SystemSoundCapture::stop() {
  // The AudioInput destructor calls its stop, which can deliver one last buffer to the callback;
  // whatever the callback uses must still exist then.
  delete input_;
  input_ = nullptr;
}

bool SystemSoundCapture::isRunning() const { return input_ && input_->isRunning(); }

}  // namespace kd

#include "moc_audio_input.cpp"
