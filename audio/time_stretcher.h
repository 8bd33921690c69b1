#pragma once

// Time stretching with the pitch kept, by waveform-similarity overlap-add: the output is built from
// Hann-windowed pieces of the source, half a window (25 ms) apart; each piece is taken from near the
// source position the time map asks for, moved by up to ±12 ms to where its waveform best continues
// the previous piece. Used for clips that keep their pitch at another speed or on a speed ramp, and
// for retiming synthesised speech. It sees only two callbacks and knows nothing of clips or files.
//
// Threads: one stretcher serves one stream and is used by one thread at a time; the callbacks run on
// that thread. Failures: a failed reader call makes render return false; output is still produced.

#include <QtGlobal>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace kd {

class TimeStretcher {
 public:
  // Fills frames stereo frames of the source from fromFrame on (interleaved); fromFrame may be
  // negative or past the end, where the reader must give silence. False on a read failure.
  using SourceReader = std::function<bool(qint64 fromFrame, int frames, float* interleavedStereo)>;
  // Output frame -> source frame (fractional) that should sound there; must be monotonic. Called for
  // piece centres in increasing order, also for negative output frames.
  using TimeMap = std::function<double(qint64 outputFrame)>;

  // Source and output share sampleRate (frames per second, at least 1).
  explicit TimeStretcher(int sampleRate);

  // Fills out with the count interleaved stereo output frames first .. first + count - 1. Consecutive
  // calls should ask for consecutive ranges: a piece that straddles two blocks is then taken from
  // the same source place in both, so block edges are seamless. Returns false when any reader call
  // of this render failed.
  bool render(qint64 first, int count, const TimeMap& timeMap, const SourceReader& reader, float* out);

  int sampleRate() const { return sampleRate_; }
  int windowLength() const { return windowLength_; }
  int hop() const { return hop_; }
  int searchRange() const { return searchRange_; }

 private:
  qint64 natural(qint64 piece, const TimeMap& timeMap) const;
  qint64 placement(qint64 piece, const TimeMap& timeMap, const SourceReader& reader);
  qint64 bestPosition(qint64 naturalFrame, qint64 continuation, const SourceReader& reader);
  void ensureSource(qint64 from, qint64 to, const SourceReader& reader);
  const float* sourceAt(qint64 frame) const { return source_.data() + size_t(frame - sourceStart_) * 2; }

  int sampleRate_;
  int windowLength_;
  int hop_;
  int searchRange_;
  std::vector<float> window_;
  std::deque<std::pair<qint64, qint64>> placements_;  // (piece, source frame), oldest first, at most 16
  std::vector<float> source_;                         // cached source frames, interleaved stereo
  qint64 sourceStart_ = 0;
  bool ok_ = true;
  // Scratch of the waveform search, kept to avoid an allocation per piece.
  std::vector<float> mono_;
  std::vector<float> reference_;
  std::vector<double> energy_;
  std::vector<float> refHalf_;
  std::vector<float> candHalf_;
};

}  // namespace kd
