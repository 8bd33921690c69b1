#pragma once

// The sound of one file as interleaved stereo 32-bit float at a sample rate the caller chooses, a block
// of sample frames at a time from any source time. Built for the mixdown's pattern: consecutive blocks
// decode on from a buffer, jumps seek a little before the time and decode forward.
//
// Times are int64 microseconds from the start of the stream. Threads: none of its own and no locks; one
// thread at a time uses a decoder. Failures: false plus a translated errorText; nothing throws.

#include <QString>
#include <memory>

namespace kd {

class AudioDecoder {
 public:
  AudioDecoder();
  ~AudioDecoder();
  AudioDecoder(AudioDecoder&& other) noexcept;
  AudioDecoder& operator=(AudioDecoder&& other) noexcept;
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // Opens the best audio stream of path afresh, resampled to sampleRate (Hz, clamped to 1000..768000).
  // On failure the decoder stays unusable and *error (when given) receives the reason.
  bool open(const QString& path, int sampleRate, QString* error = nullptr);

  // Writes count sample frames (count x 2 floats: left, right, ...) for the time range starting at
  // startUs; stretches with no decoded sound are silence. The result and errorText speak for this read
  // alone: false when the decoder is not open, count < 1, or decoding failed in the stretch asked for
  // (what was decoded is still delivered). A read past the end is silence and true.
  bool read(qint64 startUs, int count, float* output);

  QString errorText() const;
  // Where the sound really ends (µs from the stream's start), once a read has reached it; -1 before
  // that. Readers that trust no stated duration stop there.
  qint64 decodedEndUs() const;
  // Channels of the file's stream; 0 when not open.
  int sourceChannelCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kd
