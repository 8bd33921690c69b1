/*
 * Moves whole sounds between files and memory for the command-line tools, as interleaved stereo
 * floats. Decoding probes the file first, then reads fixed blocks at the file's own rate until the
 * decoder's reported end falls inside one. Writing assembles a complete WAV image in memory and
 * hands it to the atomic file writer.
 */
#include "audio/tools/tool_audio.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <limits>

#include "app/core/translation.h"
#include "media/audio_decoder.h"
#include "media/media_probe.h"
#include "model/io/atomic_file.h"

namespace kd::tools {

namespace {

constexpr int kBlock = 65536;
constexpr qint64 kMaxFrames = qint64(1) << 30;  // the float WAV's 4 GiB data limit

void appendLe32(QByteArray& out, quint32 v) {
  char bytes[4];
  qToLittleEndian(v, bytes);
  out.append(bytes, 4);
}

void appendLe16(QByteArray& out, quint16 v) {
  char bytes[2];
  qToLittleEndian(v, bytes);
  out.append(bytes, 2);
}

}  // namespace

bool decodeWholeFile(const QString& path, DecodedSound* sound, QString* error) {
  const ProbeResult probe = probeMedia(path);
  if (!probe.ok) {
    *error = probe.error;
    return false;
  }
  if (!probe.info.hasAudio || probe.info.audioSampleRate <= 0) {
    *error = tr("%1 has no audio stream.").arg(path);
    return false;
  }
  AudioDecoder decoder;
  if (!decoder.open(path, probe.info.audioSampleRate, error)) return false;
  sound->sampleRate = probe.info.audioSampleRate;
  sound->sourceChannels = decoder.sourceChannelCount();
  sound->samples.clear();
  // Read on until the decoder has seen the real end, trusting no stated duration.
  std::vector<float> block(size_t(kBlock) * 2);
  for (qint64 frame = 0; frame < kMaxFrames; frame += kBlock) {
    // Derived afresh from the frame count, so truncation to microseconds does not build up over
    // the blocks.
    const qint64 startUs = frame * 1000000 / sound->sampleRate;
    if (!decoder.read(startUs, kBlock, block.data())) {
      *error = decoder.errorText();
      return false;
    }
    const qint64 endUs = decoder.decodedEndUs();
    qint64 keep = kBlock;
    // A negative end keeps the full block. At 48000 Hz an end of 2000000 us is frame 96000, so the
    // second block, from 65536, keeps 30464. An end exactly on a block boundary is noticed one
    // block later, which then keeps 0.
    if (endUs >= 0) keep = std::clamp<qint64>(endUs * sound->sampleRate / 1000000 - frame, 0, kBlock);
    sound->samples.insert(sound->samples.end(), block.begin(), block.begin() + keep * 2);
    if (keep < kBlock) return true;
  }
  *error = tr("%1 is too long.").arg(path);
  return false;
}

bool writeFloatWav(const QString& path, const std::vector<float>& samples, int sampleRate, QString* error) {
  const quint32 dataBytes = quint32(samples.size() * sizeof(float));
  QByteArray out;
  out.reserve(int(44 + dataBytes));
  // The RIFF size covers what follows its own field: the remaining 36 header bytes plus the data.
  out.append("RIFF", 4);
  appendLe32(out, 36 + dataBytes);
  out.append("WAVEfmt ", 8);
  appendLe32(out, 16);
  appendLe16(out, 3);  // IEEE float
  appendLe16(out, 2);
  appendLe32(out, quint32(sampleRate));
  // Bytes per second: two channels of four bytes make 8 per frame, so 48000 Hz gives 384000.
  appendLe32(out, quint32(sampleRate) * 8);
  appendLe16(out, 8);
  appendLe16(out, 32);
  out.append("data", 4);
  appendLe32(out, dataBytes);
  for (const float v : samples) {
    char bytes[4];
    // WAV samples are little-endian, so the conversion keeps the file the same on a big-endian
    // host.
    qToLittleEndian(v, bytes);
    out.append(bytes, 4);
  }
  return writeFileAtomically(path, out, error);
}

}  // namespace kd::tools
