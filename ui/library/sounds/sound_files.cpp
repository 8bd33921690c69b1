// Samples and WAV files of the library's sounds. A sound's file is made once per folder and version
// and afterwards found by its name alone, so only the first use pays for the synthesis and the write.

#include "ui/library/sounds/sound_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "app/core/translation.h"
#include "media/audio_decoder.h"
#include "ui/library/sounds/sound_catalogue.h"

namespace kd {

namespace {

constexpr int kFadeInFrames = 96;
constexpr int kFadeOutFrames = 960;
constexpr double kPeak = 0.9;
// 12 bytes for RIFF and WAVE, 24 for the format and 8 for the head of the data. It is also the
// size a file must exceed to be reused by materializeSound().
constexpr int kWavHeaderBytes = 44;

const SoundDefinition* findDefinition(const QString& id) {
  for (const SoundDefinition& definition : soundDefinitions())
    if (definition.id == id) return &definition;
  return nullptr;
}

// FNV-1a over the id's UTF-16 code units, made odd so the xorshift never sees 0.
uint32_t noiseSeed(const QString& id) {
  // The same id gives the same seed, so a sound with noise comes out alike on each call.
  uint32_t state = 2166136261u;
  for (const QChar unit : id) {
    state ^= unit.unicode();
    state *= 16777619u;
  }
  return state | 1u;
}

void putU32(char* at, uint32_t value) { qToLittleEndian(value, at); }
void putU16(char* at, uint16_t value) { qToLittleEndian(value, at); }

// NaN is caught first, since it fails both range tests and has no integer value. Both ends use
// 32767, so -32768 does not occur; 0.5 gives 16383.5, rounded away from zero to 16384.
int16_t toPcm16(float sample) {
  const double v = sample;
  if (std::isnan(v)) return 0;
  if (v < -1.0) return -32767;
  if (v > 1.0) return 32767;
  return int16_t(std::lround(v * 32767.0));
}

}  // namespace

std::vector<float> decodeSoundResource(const SoundDefinition& definition, QString* error) {
  // Formats come translated; the name and the reason are filled in afterwards.
  const auto fail = [&](const QString& format, const QString& reason) {
    if (error) *error = format.arg(definition.name, reason);
    return std::vector<float>();
  };
  // The decoder opens paths on disk only; the copy has a unique name and is removed when it goes out
  // of scope, whatever happens below.
  QFile resource(definition.resourcePath);
  // Declared before the decoder, so the decoder is destroyed before the file is deleted. The
  // pointer is also null when the path is already a file on disk, as Qt copies only files that are
  // not.
  const std::unique_ptr<QTemporaryFile> copy(QTemporaryFile::createNativeFile(resource));
  if (!copy) return fail(kd::tr("Cannot read the recording of \"%1\": %2"), kd::tr("missing"));
  AudioDecoder decoder;
  QString reason;
  if (!decoder.open(copy->fileName(), kSynthRate, &reason)) return fail(kd::tr("Cannot read the recording of \"%1\": %2"), reason);
  const int64_t frames = std::llround(definition.length * kSynthRate);
  if (frames < 1 || frames > std::numeric_limits<int>::max() / 2) return {};
  std::vector<float> samples(size_t(frames) * 2, 0.0f);
  if (!decoder.read(0, int(frames), samples.data()))
    return fail(kd::tr("Cannot decode the recording of \"%1\": %2"), decoder.errorText());
  // std::clamp would let NaN through, because comparisons with it are false.
  for (float& sample : samples) sample = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
  return samples;
}

// A sound with a resource path is decoded; any other is synthesised into doubles, faded, measured
// and then scaled into interleaved floats. The generator's overall level therefore does not
// matter, only the balance within the sound.
std::vector<float> soundSamples(const QString& id) {
  const SoundDefinition* definition = findDefinition(id);
  if (!definition) return {};
  if (!definition->resourcePath.isEmpty()) return decodeSoundResource(*definition);
  if (!definition->synthesize) return {};
  const int64_t frames = std::max<int64_t>(1, std::llround(definition->length * kSynthRate));
  SynthBuffer buffer;
  buffer.frames = int32_t(std::min<int64_t>(frames, std::numeric_limits<int32_t>::max()));
  buffer.left.assign(size_t(buffer.frames), 0.0);
  buffer.right.assign(size_t(buffer.frames), 0.0);
  uint32_t state = noiseSeed(id);
  definition->synthesize(buffer, state);

  const int64_t n = buffer.frames;
  double peak = 0.0;
  for (int64_t k = 0; k < n; ++k) {
    // The smallest value wins, so the ramps may overlap in a short sound. With 7200 frames the
    // gain is 0 at k = 0, 0.5 at 48, 1 from 96 to 6239, 0.5 at 6719 and 0 at 7199.
    const double gain = std::min({double(k) / kFadeInFrames, 1.0, double(n - 1 - k) / kFadeOutFrames});
    buffer.left[size_t(k)] *= gain;
    buffer.right[size_t(k)] *= gain;
    // Measured after the fade, and over both channels together so that the scaling keeps the
    // left-right balance.
    peak = std::max({peak, std::abs(buffer.left[size_t(k)]), std::abs(buffer.right[size_t(k)])});
  }
  // Near silence the scale is 0, which avoids a division by 0 and keeps rounding noise from being
  // blown up; a peak of 1.8 gives 0.5.
  const double scale = peak > 1e-9 ? kPeak / peak : 0.0;
  std::vector<float> samples(size_t(n) * 2);
  for (int64_t k = 0; k < n; ++k) {
    samples[size_t(2 * k)] = float(std::clamp(buffer.left[size_t(k)] * scale, -1.0, 1.0));
    samples[size_t(2 * k + 1)] = float(std::clamp(buffer.right[size_t(k)] * scale, -1.0, 1.0));
  }
  return samples;
}

bool writeWavFile(const QString& path, const std::vector<float>& samples, int sampleRate, QString* error) {
  QSaveFile file(path);
  const auto fail = [&]() {
    if (error) *error = kd::tr("Cannot write %1: %2").arg(path, file.errorString());
    return false;
  };
  const uint64_t frames = samples.size() / 2;
  // The RIFF sizes are 32-bit.
  if (frames * 4 + 36 > std::numeric_limits<uint32_t>::max()) {
    if (error) *error = kd::tr("Cannot write %1: %2").arg(path, kd::tr("the sound is too long"));
    return false;
  }
  if (!file.open(QIODevice::WriteOnly)) return fail();
  const uint32_t dataBytes = uint32_t(frames * 4);
  const uint32_t rate = uint32_t(std::max(0, sampleRate));
  // The bytes start unset, so the lines below must fill the whole header and every sample.
  QByteArray bytes(qsizetype(kWavHeaderBytes) + qsizetype(dataBytes), Qt::Uninitialized);
  char* h = bytes.data();
  std::copy_n("RIFF", 4, h);
  // Counts what follows the first 8 bytes: 36 more of header plus the data. 7200 frames make 28800
  // data bytes and 28836 here.
  putU32(h + 4, dataBytes + 36);
  std::copy_n("WAVEfmt ", 8, h + 8);
  putU32(h + 16, 16);
  putU16(h + 20, 1);
  putU16(h + 22, 2);
  putU32(h + 24, rate);
  putU32(h + 28, rate * 4);
  putU16(h + 32, 4);
  putU16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  putU32(h + 40, dataBytes);
  char* out = h + kWavHeaderBytes;
  for (uint64_t i = 0; i < frames * 2; ++i) qToLittleEndian(toPcm16(samples[size_t(i)]), out + 2 * i);
  // After a short write the save is cancelled, so a partial file cannot replace an earlier good
  // one.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return fail();
  }
  if (!file.commit()) return fail();
  return true;
}

QString materializeSound(const QString& id, const QString& folder, QString* error) {
  const SoundDefinition* sound = findDefinition(id);
  if (!sound) {
    if (error) *error = kd::tr("Unknown sound \"%1\".").arg(id);
    return {};
  }
  if (!QDir().mkpath(folder)) {
    if (error) *error = kd::tr("Cannot create %1.").arg(QDir::toNativeSeparators(folder));
    return {};
  }
  // The version is part of the name, so raising kSoundFileVersion is what gets changed sounds
  // written again; a file under the current name is returned without a look at its content. The
  // format is translated, so the name can differ between languages.
  const QString path =
      QDir(folder).filePath(kd::tr("%1 (Kadrelino v%2).wav").arg(sound->name, QString::number(kSoundFileVersion)));
  // A file with samples is taken as it is; one of a bare header (or less) was cut short and is made again.
  const QFileInfo existing(path);
  if (existing.isFile() && existing.size() > kWavHeaderBytes) return path;
  // A file sound is decoded directly, as soundSamples() has no way to pass on the error text.
  const std::vector<float> samples =
      sound->resourcePath.isEmpty() ? soundSamples(id) : decodeSoundResource(*sound, error);
  if (samples.empty()) return {};
  if (!writeWavFile(path, samples, kSynthRate, error)) return {};
  return path;
}

QString soundsFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
      .filePath(QStringLiteral("sounds"));
}

}  // namespace kd
