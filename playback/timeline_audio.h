#pragma once

// The one mixer of the timeline's sound. Given an immutable project snapshot it renders any range of
// samples of the main sequence into interleaved stereo float: every audible clip of every audio track
// is read from its media (or mixed from its nested sequence for a compound clip), sped up, slowed,
// reversed or time-stretched, passed through the clip's audio effects, shaped by volume, gain, fades,
// crossfades and pan, weighted by its track's volume and pan, summed, ducked under the clips marked
// to duck the others, and clipped to -1..1 with the peaks reported.
//
// Each caller (the playback mixer device, an export run, speech recognition, cutting by speaker) owns
// its own mixer and decoder pool and uses them from one thread at a time. The mixer keeps state
// between consecutive blocks (effect states, volume ramps, ducking, stretchers), so a stream of
// adjacent ranges sounds continuous; a block that does not continue the last one resets that state.
//
// Sample positions are at the sequence's sample rate; frame f starts at sample
// (framesToMicroseconds(f) x rate + 999999) / 1000000. Decoder slots follow DecoderSlot: track t's
// alternating clips read through children 2t and 2t + 1 of the mixer's base, and a compound clip's
// nested mixer takes that clip's slot as its base, so no two clips ever share a decoder.
//
// Failures: a clip without usable media is silent; decoder open and read errors are appended to the
// optional problems list; nesting deeper than 16 levels is silent.

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "audio/clip_audio_chain.h"
#include "model/clip.h"
#include "render/decoder_slot.h"

namespace kd {

class AudioDecoder;
class DecoderPool;
class TimeStretcher;
struct Project;
struct Sequence;
struct Track;

struct AudioPeaks {
  float left = 0;
  float right = 0;
  bool clipped = false;
};

// Per-clip state between blocks.
struct ClipAudioState {
  AudioEffectStates chain;  // the clip audio chain's effect states
  qint64 next = -1;  // sample where this clip's last block ended
  std::shared_ptr<TimeStretcher> stretcher;
  Clip stretcherClip;  // the clip values the stretcher was built for
};

struct TrackAudioState {
  double volume = 1.0;
  double fromVolume = 1.0;
  qint64 next = -1;
};

class TimelineAudio {
 public:
  // A top-level mixer over the owner's pool (not owned; it outlives the mixer).
  explicit TimelineAudio(DecoderPool* pool);
  // A nested mixer whose clips take their decoder slots under slotBase.
  TimelineAudio(DecoderPool* pool, const DecoderSlot& slotBase);
  ~TimelineAudio();
  TimelineAudio(const TimelineAudio&) = delete;
  TimelineAudio& operator=(const TimelineAudio&) = delete;

  // out[0 .. 2 x frames): the stereo mix of the main sequence for samples
  // [startSample, startSample + frames). peaks and problems may be null.
  void mix(const Project& snapshot, qint64 startSample, int frames, float* out, AudioPeaks* peaks,
           QStringList* problems);
  // The same for any sequence of the project; depth 0 for the main sequence.
  void mixSequence(const Project& snapshot, const Sequence& sequence, qint64 startSample, int frames, float* out,
                   AudioPeaks* peaks, QStringList* problems, int depth);

 private:
  struct ClipContext;

  bool mixClip(const Project& snapshot, const Sequence& sequence, const Track& track, int trackIndex,
               int clipIndex, qint64 blockStart, int frames, float* sum, double trackLeft, double trackRight,
               const TrackAudioState& trackState, double rampLength, QStringList* problems, int depth);
  bool readSource(const Project& snapshot, const Sequence& sequence, const Clip& clip, const DecoderSlot& slot,
                  AudioDecoder* decoder, ClipAudioState& state, qint64 position, int count, float* output,
                  QStringList* problems, int depth);
  // Where a block of sound lies: its first sample, the mix block's first sample, its length.
  struct BlockPlacement {
    qint64 from = 0;
    qint64 blockStart = 0;
    int count = 0;
    int rate = 1;
    double fps = 1.0;
  };
  struct EdgeRamps {
    double length = 0.0;  // samples
    qint64 start = 0;     // the audible range's first sample
    qint64 end = 0;       // and its end
    bool in = false;
    bool out = false;
  };
  bool readClipBlock(const Project& snapshot, const Sequence& sequence, const Clip& clip, const DecoderSlot& slot,
                     AudioDecoder* decoder, qint64 from, int count, QStringList* problems, int depth);
  void fillGainCurve(const Track& track, const Clip& clip, const EdgeRamps& ramps, qint64 from, int count, int rate,
                     double fps);
  void addToMix(const Clip& clip, const BlockPlacement& place, const float* source, float* sum, double trackLeft,
                double trackRight, const TrackAudioState& trackState, double rampLength) const;
  bool readCompound(const Project& snapshot, const Sequence& sequence, const Clip& clip, const DecoderSlot& slot,
                    qint64 position, int count, float* output, QStringList* problems, int depth);
  bool readRamped(const Clip& clip, const FrameRate& frameRate, int rate, AudioDecoder* decoder, qint64 position,
                  int count, float* output);
  void duck(double targetDb, qint64 start, int frames, int rate);

  DecoderPool* pool_;
  DecoderSlot slotBase_;
  QHash<QString, std::shared_ptr<TimelineAudio>> children_;
  std::vector<float> readBuffer_;
  std::vector<float> sourceBuffer_;
  std::vector<double> knots_;
  std::vector<float> gainCurve_;
  std::vector<float> duckers_;
  std::vector<float> others_;
  double duckLevel_ = 0;
  qint64 duckHold_ = 0;
  double duckGain_ = 1.0;
  qint64 duckNext_ = -1;
  QHash<QString, ClipAudioState> clipStates_;
  QHash<QString, TrackAudioState> trackStates_;
};

// The sample at which timeline frame `frame` starts at `sampleRate`.
qint64 frameStartSample(const FrameRate& rate, qint64 frame, int sampleRate);

}  // namespace kd
