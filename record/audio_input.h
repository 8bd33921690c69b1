#pragma once

// Sound from the computer's inputs (a microphone, or a monitor of an output that carries the
// computer's own playback) through Qt Multimedia, handed on as raw PCM buffers, and the conversion of
// such buffers into interleaved stereo floats that every consumer of captured sound uses.
//
// Thread: GUI thread. QAudioSource delivers readyRead and stateChanged on the thread that owns the
// input, so nothing here takes a lock.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAudioSource;
class QIODevice;

namespace kd {

enum class PcmSampleFormat : qint32 { Int16 = 0, Int32 = 1, Float = 2 };

// Interleaved little-endian samples as QAudioSource delivers them.
struct PcmFormat {
  qint32 sampleRate = 48000;
  qint32 channels = 2;
  PcmSampleFormat sampleFormat = PcmSampleFormat::Int16;
};

// Bytes of one frame of the format; 0 when it has no channels.
int pcmBytesPerFrame(const PcmFormat& format);

// Interleaved stereo floats from the first two channels of each whole frame (mono gives equal left and
// right); a trailing partial frame is ignored; Int16 x 2^-15, Int32 x 2^-31, Float copied unclamped.
std::vector<float> toStereoFloat(const char* bytes, qint64 count, const PcmFormat& format);

struct AudioInputDevice {
  QByteArray id;
  QString name;
  bool isDefault = false;
};

// Every input the sound server lists, in its order; the default one flagged.
QList<AudioInputDevice> audioInputDevices();
// The inputs that carry the computer's own playback: ids ending ".monitor" or names starting
// "Monitor of" (that prefix dropped from the name); the first of them is the default.
QList<AudioInputDevice> systemSoundSources(const QList<AudioInputDevice>& inputs);
QList<AudioInputDevice> systemSoundSources();

class AudioInput : public QObject {
  Q_OBJECT
 public:
  explicit AudioInput(QObject* parent = nullptr);
  ~AudioInput() override;

  // Stops what runs, then opens the device with that id (an empty or unknown id: the default input).
  // False with a translated message in *error; format and deviceName change only on success.
  bool start(const QByteArray& deviceId, QString* error = nullptr);
  // Emits the sound still waiting in the device, then closes it; harmless when stopped.
  void stop();
  // Reads an already open device instead of a source (tests); false when it is null.
  bool attachDevice(QIODevice* device, const PcmFormat& format);
  bool isRunning() const { return !device_.isNull(); }

  const PcmFormat& format() const { return format_; }
  const QString& deviceName() const { return deviceName_; }

 Q_SIGNALS:
  // One captured buffer in format(); never empty.
  void pcmAvailable(const QByteArray& data);
  // The running input stopped with an error; the owner decides what to do.
  void failed(const QString& message);

 private:
  void readAvailable();

  QAudioSource* source_ = nullptr;  // owned, deleted by stop, never by Qt parenthood
  QPointer<QIODevice> device_;      // owned by the source
  PcmFormat format_;
  QString deviceName_;
};

// The computer's own sound from one monitor source, as stereo floats to a callback (called on the GUI
// thread, the data valid only during the call).
class SystemSoundCapture {
 public:
  using Callback = std::function<void(const float* frames, int count, int sampleRate)>;

  SystemSoundCapture() = default;
  ~SystemSoundCapture();
  SystemSoundCapture(const SystemSoundCapture&) = delete;
  SystemSoundCapture& operator=(const SystemSoundCapture&) = delete;

  // An empty id takes the first monitor source. Only a source the server lists as a monitor now is
  // opened, so a vanished monitor never falls back to the microphone. False with a message in *error.
  bool start(const QByteArray& sourceId, Callback callback, QString* error = nullptr);
  void stop();
  bool isRunning() const;

 private:
  AudioInput* input_ = nullptr;  // owned
};

}  // namespace kd
