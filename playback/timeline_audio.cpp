/*
 * Mixes a sequence's audio tracks into blocks of interleaved stereo samples. mixSequence runs two
 * passes, first over the clips that duck others and then over the rest, lowers the second sum by
 * the level of the first, and clips the total to -1..1. For one clip, mixClip finds the audible
 * part of the block, readClipBlock fetches the source and applies effects, fillGainCurve samples
 * the gain and addToMix adds the result. Compound clips are mixed by a child mixer of the same
 * class. Track, clip and ducking state remember the next expected sample, so blocks should follow
 * one another, and a gap or jump resets that state. The scratch buffers are members reused from
 * clip to clip, so a mixer can work on only one block at a time.
 */
#include "playback/timeline_audio.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/pan_law.h"
#include "audio/time_stretcher.h"
#include "media/audio_decoder.h"
#include "model/keyframes.h"
#include "model/multicam/multicam_angles.h"
#include "model/project.h"
#include "model/time_base.h"
#include "render/decoder_pool.h"
#include "render/render_context.h"

namespace kd {

namespace {

// Samples between two points of the gain curve, the keyed pan and the speed-ramp source times.
constexpr int kGainStep = 32;
// Bounds the recursion through compound clips, so a sequence that contains itself ends in silence
// instead of overflowing the stack.
constexpr int kMaxDepth = 15;
const QString kVolumeParam = QStringLiteral("audio.volume");
const QString kPanParam = QStringLiteral("audio.pan");

double fpsOf(const FrameRate& rate) {
  // An invalid rate falls back to 30, which keeps later divisions by the rate harmless.
  if (rate.num <= 0 || rate.den <= 0) return 30.0;
  return double(rate.num) / double(rate.den);
}

int alignOf(const Transition& transition) {
  const auto it = transition.params.find(QStringLiteral("align"));
  if (it == transition.params.end()) return 0;
  // Only exact 1 and 2 count; other values are treated as centred.
  if (it->second == 1.0) return 1;
  if (it->second == 2.0) return 2;
  return 0;
}

bool isCrossfadeOf(const Transition& transition, const Clip& clip) {
  return transition.type == QLatin1String("crossfade") && (transition.from == clip.id || transition.to == clip.id);
}

// The frame range [a, b) the clip is heard over: its own range, widened by its crossfades.
void audibleRange(const Track& track, const Clip& clip, qint64* a, qint64* b) {
  qint64 start = clip.start;
  qint64 end = clip.end();
  for (const Transition& transition : track.transitions) {
    if (!isCrossfadeOf(transition, clip)) continue;
    const qint64 d = transition.duration;
    const int align = alignOf(transition);
    // The incoming clip is heard earlier, but not when the crossfade starts at the cut (align 2),
    // because then its own start is early enough.
    if (transition.to == clip.id) {
      if (align == 1) {
        start = std::min(start, clip.start - d);
      } else if (align != 2) {
        start = std::min(start, clip.start - d / 2);
      }
    }
    if (transition.from == clip.id) {
      if (align == 2) {
        end = std::max(end, clip.end() + d);
      } else if (align != 1) {
        // The outgoing clip gets the other half, so that both halves add up to d. For d = 15 that
        // is 7 frames before the cut and 8 after, matching the begin computed in clipGain.
        end = std::max(end, clip.end() + d - d / 2);
      }
    }
  }
  *a = start;
  *b = end;
}

// The clip's gain at a fractional timeline frame: volume (keyframed, 0..4), gainDb, fades and
// equal-power crossfades; edge ramps are applied by the caller.
double clipGain(const Track& track, const Clip& clip, double x) {
  // Frames since the clip's start. It is negative in the lead-in of a crossfade and exceeds the
  // duration in the tail.
  const double local = x - double(clip.start);
  const double volume = std::clamp(evaluateAnimatedValue(clip.keyframes, kVolumeParam, clip.volume, local), 0.0, 4.0);
  // -96 dB and below is full silence; -20 dB gives a factor of 0.1.
  const double factor = clip.audio.gainDb <= -96.0 ? 0.0 : std::pow(10.0, clip.audio.gainDb / 20.0);
  double gain = volume * factor;
  if (clip.audio.fadeIn > 0) {
    const double f = local / double(clip.audio.fadeIn);
    // Before its own start a clip with a fade-in is silent, even where a crossfade makes it
    // audible earlier. The fade follows a quarter sine, so halfway through the gain is about
    // 0.707.
    if (f < 0) {
      gain = 0;
    } else if (f <= 1) {
      gain *= std::sin(f * std::numbers::pi / 2);
    }
  }
  if (clip.audio.fadeOut > 0) {
    // Counts down to the clip's end: 1 where the fade begins, 0 at the end, and negative, thus
    // silent, in a crossfade tail.
    const double f = (double(clip.duration) - local) / double(clip.audio.fadeOut);
    if (f < 0) {
      gain = 0;
    } else if (f <= 1) {
      gain *= std::sin(f * std::numbers::pi / 2);
    }
  }
  for (const Transition& transition : track.transitions) {
    // Skipping a duration of zero also avoids dividing by it below.
    if (!isCrossfadeOf(transition, clip) || transition.duration <= 0) continue;
    const bool isFrom = transition.from == clip.id;
    const qint64 cut = isFrom ? clip.end() : clip.start;
    const qint64 d = transition.duration;
    const int align = alignOf(transition);
    const qint64 begin = align == 1 ? cut - d : (align == 2 ? cut : cut - d / 2);
    const double p = (x - double(begin)) / double(d);
    // Outside the crossfade one side is silent: the incoming clip before it and the outgoing clip
    // after it. The other side keeps its gain.
    if (p < 0) {
      if (!isFrom) gain = 0;
    } else if (p >= 1) {
      if (isFrom) gain = 0;
    } else {
      // Sine and cosine squared add up to 1, so the combined power stays level. With the cut at
      // 100 and d = 10, centred, the fade starts at 95; at frame 100 p is 0.5 and both clips get
      // about 0.707.
      gain *= isFrom ? std::cos(p * std::numbers::pi / 2) : std::sin(p * std::numbers::pi / 2);
    }
  }
  return gain;
}

// Whether a plays on into b without a break: b starts where a ends with the same media, speed and
// direction, and the source times at the joint differ by at most a millisecond.
bool continuesInto(const Clip& a, const Clip& b, const FrameRate& rate) {
  // Tells mixClip where an edit splits one running sound, so that no edge ramp dips the level
  // there.
  if (b.start != a.end() || a.mediaId != b.mediaId) return false;
  if (a.kind == ClipKind::Compound || b.kind == ClipKind::Compound) return false;
  if (!a.enabled || a.reverse || b.reverse) return false;
  // Speed ramps rule out a join, even when both clips have equal ones.
  if (a.speed != b.speed || !a.speedRamp.empty() || !b.speedRamp.empty()) return false;
  return std::abs(a.sourceTimeAt(a.end(), rate) - b.sourceTimeAt(b.start, rate)) <= 1000;
}

}  // namespace

qint64 frameStartSample(const FrameRate& rate, qint64 frame, int sampleRate) {
  // Rounds up to the first sample not before the frame. A start of 33333 microseconds at 48000 Hz
  // is 1599.984 samples and becomes 1600. Neighbouring clips use the same rounding for a shared
  // edge, so they meet without a gap or overlap.
  return (framesToMicroseconds(rate, frame) * sampleRate + 999999) / 1000000;
}

TimelineAudio::TimelineAudio(DecoderPool* pool) : pool_(pool) {}

// Used for child mixers: slotBase is the slot of the compound clip, and the slots of the clips
// inside are derived from it.
TimelineAudio::TimelineAudio(DecoderPool* pool, const DecoderSlot& slotBase) : pool_(pool), slotBase_(slotBase) {}

TimelineAudio::~TimelineAudio() = default;

void TimelineAudio::mix(const Project& snapshot, qint64 startSample, int frames, float* out, AudioPeaks* peaks,
                        QStringList* problems) {
  mixSequence(snapshot, snapshot.sequence, startSample, frames, out, peaks, problems, 0);
}

void TimelineAudio::mixSequence(const Project& snapshot, const Sequence& sequence, qint64 startSample, int frames,
                                float* out, AudioPeaks* peaks, QStringList* problems, int depth) {
  // Returns before touching out or peaks.
  if (frames < 1) return;
  std::fill(out, out + size_t(frames) * 2, 0.0f);
  const int rate = std::max(1, sequence.sampleRate);
  bool anySolo = false;
  for (const Track& track : sequence.audioTracks) anySolo = anySolo || track.solo;

  const size_t samples = size_t(frames) * 2;
  // Only grown, so steady playback does not allocate for each block. readClipBlock may grow it
  // further.
  if (readBuffer_.size() < samples) readBuffer_.resize(samples);
  duckers_.assign(samples, 0.0f);
  others_.assign(samples, 0.0f);
  // A track volume change is spread over 20 ms, which is 960 samples at 48000 Hz, or over the
  // whole block if that is shorter.
  const double rampLength = double(std::min(frames, rate / 50));

  bool ducking = false;
  double duckTarget = 0.0;
  // The passes fill separate sums because ducking must lower only the clips that do not duck
  // others. Pass 0 takes clips with a negative duckDb.
  for (int pass = 0; pass < 2; ++pass) {
    float* sum = pass == 0 ? duckers_.data() : others_.data();
    for (int t = 0; t < int(sequence.audioTracks.size()); ++t) {
      const Track& track = sequence.audioTracks[size_t(t)];
      if (track.muted || (anySolo && !track.solo)) continue;
      double trackLeft = 1.0;
      double trackRight = 1.0;
      panGains(trackLeft, trackRight, track.pan);
      TrackAudioState& state = trackStates_[track.id];
      // Done in pass 0 only: in pass 1 next has already moved on, and the old volume would be
      // lost. When the block does not continue the last one, the ramp starts at the current
      // volume, so there is no glide after a jump.
      if (pass == 0) {
        const double fromVolume = state.next == startSample ? state.volume : track.volume;
        state = {track.volume, fromVolume, startSample + frames};
      }
      for (int c = 0; c < int(track.clips.size()); ++c) {
        const Clip& clip = track.clips[size_t(c)];
        const bool isDucker = clip.audio.duckDb < 0;
        if (isDucker != (pass == 0)) continue;
        const bool mixed = mixClip(snapshot, sequence, track, t, c, startSample, frames, sum, trackLeft, trackRight,
                                   state, rampLength, problems, depth);
        if (mixed && pass == 0) {
          ducking = true;
          // The most negative value wins: audible clips asking for -6 and -12 dB give -12.
          duckTarget = std::min(duckTarget, clip.audio.duckDb);
        }
      }
    }
  }
  // Called even when no clip ducks, so the gain can recover gradually and the position stays
  // current.
  duck(ducking ? duckTarget : 0.0, startSample, frames, rate);

  float peakLeft = 0;
  float peakRight = 0;
  bool clipped = false;
  for (size_t i = 0; i < samples; ++i) {
    // Peaks are measured after limiting, so they do not exceed 1; the clipped flag tells that the
    // sum went over.
    float v = duckers_[i] + others_[i];
    if (v > 1.0f) {
      v = 1.0f;
      clipped = true;
    } else if (v < -1.0f) {
      v = -1.0f;
      clipped = true;
    }
    out[i] = v;
    float& peak = (i % 2 == 0) ? peakLeft : peakRight;
    peak = std::max(peak, std::abs(v));
  }
  if (peaks) *peaks = {peakLeft, peakRight, clipped};
}

void TimelineAudio::duck(double targetDb, qint64 start, int frames, int rate) {
  // After a jump the follower starts afresh, since the level and hold belong to sound from another
  // place.
  if (start != duckNext_) {
    duckLevel_ = 0;
    duckHold_ = 0;
    duckGain_ = 1.0;
  }
  duckNext_ = start + frames;
  // Nothing asks for ducking and the gain has fully recovered, so the other clips pass unchanged.
  if (targetDb >= 0 && duckGain_ >= 1.0) return;
  const double target = targetDb <= -96 ? 0.0 : std::pow(10.0, targetDb / 20.0);
  // Per-sample factors for exponential curves: the tracked level decays with a time constant of 10
  // s, the gain falls with 60 ms and rises with 450 ms.
  const double decay = std::exp(-1.0 / (10.0 * rate));
  const double attack = std::exp(-1.0 / (0.06 * rate));
  const double release = std::exp(-1.0 / (0.45 * rate));
  double level = duckLevel_;
  qint64 hold = duckHold_;
  double gain = duckGain_;
  for (int i = 0; i < frames; ++i) {
    const double u = std::max(std::abs(duckers_[2 * size_t(i)]), std::abs(duckers_[2 * size_t(i) + 1]));
    // The level jumps up to a new peak at once and sinks slowly, so it follows how loud the
    // ducking sound has lately been.
    level = std::max(level * decay, u);
    // Sound counts as present above -30 dB relative to the tracked level, but at least above an
    // amplitude of -45 dB. Quiet noise between words therefore does not hold the others down.
    const double threshold = std::max(level * 0.03162277660168379, 0.005623413251903491);
    double aim = 1.0;
    if (u > threshold) {
      // Keeps the others lowered for one second of samples after the last sound above the
      // threshold, which bridges short pauses.
      hold = rate;
      aim = target;
    } else if (hold > 0) {
      --hold;
      aim = hold > 0 ? target : 1.0;
    }
    const double coefficient = aim < gain ? attack : release;
    // Moves a small part of the way to aim at each sample. Going from 1 to an aim of 0.5, the gain
    // is about 0.68 after 60 ms.
    gain = (1.0 - coefficient) * aim + coefficient * gain;
    others_[2 * size_t(i)] = float(others_[2 * size_t(i)] * gain);
    others_[2 * size_t(i) + 1] = float(others_[2 * size_t(i) + 1] * gain);
  }
  // Carried into the next block, so ducking runs on across block edges without a step.
  duckLevel_ = level;
  duckHold_ = hold;
  duckGain_ = gain;
}

// Adds one clip's share of the block to sum. True means that the clip was mixed, which mixSequence
// takes as a reason to duck; it does not mean that the samples are non-zero.
bool TimelineAudio::mixClip(const Project& snapshot, const Sequence& sequence, const Track& track, int trackIndex,
                            int clipIndex, qint64 blockStart, int frames, float* sum, double trackLeft,
                            double trackRight, const TrackAudioState& trackState, double rampLength,
                            QStringList* problems, int depth) {
  const Clip& clip = track.clips[size_t(clipIndex)];
  if (!clip.enabled) return false;
  const FrameRate& frameRate = sequence.frameRate;
  const int rate = std::max(1, sequence.sampleRate);

  qint64 a = 0;
  qint64 b = 0;
  audibleRange(track, clip, &a, &b);
  const qint64 audibleStart = frameStartSample(frameRate, a, rate);
  const qint64 audibleEnd = frameStartSample(frameRate, b, rate);
  // The part of the block the clip covers, as absolute timeline samples. From here on positions
  // count from `from`, not from the block's start.
  const qint64 from = std::max(audibleStart, blockStart);
  const qint64 to = std::min(audibleEnd, blockStart + frames);
  if (from >= to) return false;

  const DecoderSlot slot = decoderSlot(slotBase_, trackIndex, track, clip);
  std::shared_ptr<AudioDecoder> decoder;
  if (clip.kind != ClipKind::Compound) {
    const MediaItem* media = snapshot.findMedia(clip.mediaId);
    // Missing or silent media is skipped without a problem entry, while a decoder that cannot be
    // had is reported. The negated comparison also turns away a NaN speed.
    if (!media || media->missing || !media->info.hasAudio || !(clip.speed > 0)) return false;
    QString error;
    decoder = pool_->audioDecoder(*media, slot, rate, &error);
    if (!decoder) {
      if (problems) problems->append(error);
      return false;
    }
  }
  const int count = int(to - from);
  if (!readClipBlock(snapshot, sequence, clip, slot, decoder.get(), from, count, problems, depth)) return false;

  // Edge ramps of 3 ms where the sound would otherwise start or stop with a click.
  EdgeRamps ramps;
  ramps.length = double(rate * 3 / 1000);
  // 144 samples at 48000 Hz. At very low rates this is zero, and the check below then leaves the
  // ramps off, since fillGainCurve divides by the length.
  ramps.start = audibleStart;
  ramps.end = audibleEnd;
  if (ramps.length > 0) {
    // A ramp is needed only at the clip's bare edge. A crossfade that moved the edge or a fade-in
    // already shapes the start, and a clip that runs on from the one before must not dip.
    // Neighbours are taken by index, so this relies on the track's clips being in time order.
    ramps.in = a == clip.start && clip.audio.fadeIn == 0 &&
               (clipIndex == 0 || !continuesInto(track.clips[size_t(clipIndex - 1)], clip, frameRate));
    ramps.out = b == clip.end() && clip.audio.fadeOut == 0 &&
                (clipIndex + 1 >= int(track.clips.size()) ||
                 !continuesInto(clip, track.clips[size_t(clipIndex + 1)], frameRate));
  }
  fillGainCurve(track, clip, ramps, from, count, rate, fpsOf(frameRate));
  BlockPlacement place{from, blockStart, count, rate, fpsOf(frameRate)};
  // readBuffer_ and gainCurve_ hold this clip's data only until the next clip is mixed, so it must
  // be added now.
  addToMix(clip, place, readBuffer_.data(), sum, trackLeft, trackRight, trackState, rampLength);
  return true;
}

// Reads the clip's sound for [from, from + count) into readBuffer_ with its effects applied. After a
// jump the effect chain starts afresh, primed with a second before the block plus its look-ahead. False
// only when a compound clip's sequence cannot be read.
bool TimelineAudio::readClipBlock(const Project& snapshot, const Sequence& sequence, const Clip& clip,
                                  const DecoderSlot& slot, AudioDecoder* decoder, qint64 from, int count,
                                  QStringList* problems, int depth) {
  const int rate = std::max(1, sequence.sampleRate);
  const double fps = fpsOf(sequence.frameRate);
  ClipAudioState& state = clipStates_[clip.id];
  qint64 readAt = from;
  // An effect chain with look-ahead gives its output late by that many samples, so the source is
  // read that much ahead of the block and the sound stays in time.
  if (!clip.audioEffects.empty()) {
    const int lookAhead = audioLookahead(clip);
    if (state.next != from) {
      releaseAudioBuffers(state.chain);
      if (lookAhead > 0) {
        // Example with 48000 Hz and a look-ahead of 240: a jump to sample 96000 reads 48240
        // samples from 48000 up to 96240. The block is then read from 96240, so the chain sees
        // unbroken input.
        const int preRoll = lookAhead + rate;
        if (readBuffer_.size() < size_t(preRoll) * 2) readBuffer_.resize(size_t(preRoll) * 2);
        // Problems are not collected here, because the read of the block itself reports them. If
        // the read fails, the chain simply starts unprimed.
        if (readSource(snapshot, sequence, clip, slot, decoder, state, from - rate, preRoll, readBuffer_.data(),
                       nullptr, depth)) {
          // The effects get the clip-relative frame of the output, which lies the look-ahead
          // before the input just read, so keyframes stay aligned with what is heard.
          applyClipAudioEffects(state.chain, readBuffer_.data(), preRoll, rate, clip,
                                double(from - lookAhead - rate) * fps / rate - double(clip.start));
        }
      }
    }
    readAt = from + lookAhead;
  } else if (state.next != from) {
    releaseAudioBuffers(state.chain);
  }
  if (readBuffer_.size() < size_t(count) * 2) readBuffer_.resize(size_t(count) * 2);
  float* source = readBuffer_.data();
  const bool read = readSource(snapshot, sequence, clip, slot, decoder, state, readAt, count, source, problems, depth);
  // Other clips go on after a failed read, with the problem already noted. A compound clip returns
  // before next is updated, so a later block counts as a jump.
  if (!read && clip.kind == ClipKind::Compound) return false;
  // Holds the output position, not readAt, so the next block is recognised as a continuation
  // whatever the look-ahead is.
  state.next = from + count;
  if (!clip.audioEffects.empty()) {
    applyClipAudioEffects(state.chain, source, count, rate, clip, double(from) * fps / rate - double(clip.start));
  }
  return true;
}

// The clip's gain (volume, fades, keyframes, edge ramps) every kGainStep samples, and at the block's end.
void TimelineAudio::fillGainCurve(const Track& track, const Clip& clip, const EdgeRamps& ramps, qint64 from, int count,
                                  int rate, double fps) {
  const auto gainAt = [&](int k) {
    const qint64 sample = from + k;
    double g = clipGain(track, clip, double(sample) * fps / rate);
    // Rises from 0 at the first audible sample to 1 after ramps.length samples; the line below
    // mirrors it towards the end.
    if (ramps.in) g *= std::clamp(double(sample - ramps.start) / ramps.length, 0.0, 1.0);
    if (ramps.out) g *= std::clamp(double(ramps.end - sample) / ramps.length, 0.0, 1.0);
    return float(g);
  };
  gainCurve_.clear();
  // A count of 100 gives points at 0, 32, 64 and 96, plus one at 100. A count of 64 gives 0, 32
  // and 64 with no extra point. addToMix depends on this layout.
  for (int k = 0; k <= count; k += kGainStep) gainCurve_.push_back(gainAt(k));
  if (count % kGainStep != 0) gainCurve_.push_back(gainAt(count));
}

// Adds the block's samples to the mix: the gain curve interpolated between its steps, the clip's pan
// (keyframed or not) and the track's volume, ramped over rampLength after a volume change.
void TimelineAudio::addToMix(const Clip& clip, const BlockPlacement& place, const float* source, float* sum,
                             double trackLeft, double trackRight, const TrackAudioState& trackState,
                             double rampLength) const {
  const qint64 from = place.from;
  const int count = place.count;
  double panLeft = 1.0;
  double panRight = 1.0;
  panGains(panLeft, panRight, clip.audio.pan);
  const bool panKeyed = hasKeyframes(clip.keyframes, kPanParam);
  const qint64 offset = from - place.blockStart;
  for (int i = 0; i < count; ++i) {
    // The two curve points around sample i. With a count of 100 and i = 98, p is 96 and q is 100,
    // which picks entries 3 and 4 and a weight of 0.5. The last step may be shorter than
    // kGainStep, hence the division by q - p.
    const int p = (i / kGainStep) * kGainStep;
    const int q = std::min(p + kGainStep, count);
    const float gp = gainCurve_[size_t(p / kGainStep)];
    const float gq = gainCurve_[size_t((q + kGainStep - 1) / kGainStep)];
    const double g = gp + (gq - gp) * double(i - p) / double(q - p);
    // A keyed pan is evaluated once per step and held until the next one, not interpolated.
    if (panKeyed && i % kGainStep == 0) {
      const double pan = evaluateAnimatedValue(clip.keyframes, kPanParam, clip.audio.pan,
                                               double(from + i) * place.fps / place.rate - double(clip.start));
      panGains(panLeft, panRight, pan);
    }
    // Measured from the block's start, not the clip's, so all clips of a track follow the same
    // volume ramp. From 1 to 0.5 over 960 samples, sample 480 gets 0.75.
    const double u = double(from + i - place.blockStart);
    const double v = u < rampLength ? trackState.fromVolume + u * (trackState.volume - trackState.fromVolume) / rampLength
                                    : trackState.volume;
    const size_t at = size_t(offset + i) * 2;
    sum[at] += float(v * (panLeft * g * trackLeft)) * source[2 * size_t(i)];
    sum[at + 1] += float(v * (g * panRight * trackRight)) * source[2 * size_t(i) + 1];
  }
}

namespace {

// Passes ok through and records the decoder's error text. The decoder is used only after a failed
// read.
bool reportRead(bool ok, const AudioDecoder* decoder, QStringList* problems) {
  if (!ok && problems) problems->append(decoder->errorText());
  return ok;
}

// Linear interpolation between two stereo samples of `buffer`, at sample k plus f.
void interpolateStereo(const std::vector<float>& buffer, int k, float f, float* out) {
  // Reads sample k + 1 as well, so the buffer must hold one sample beyond the largest k. The
  // callers read n + 2 samples and keep k at n or below for this.
  const size_t s0 = size_t(k) * 2;
  const size_t s1 = size_t(k + 1) * 2;
  out[0] = buffer[s0] + (buffer[s1] - buffer[s0]) * f;
  out[1] = buffer[s0 + 1] + (buffer[s1 + 1] - buffer[s0 + 1]) * f;
}

}  // namespace

bool TimelineAudio::readSource(const Project& snapshot, const Sequence& sequence, const Clip& clip,
                               const DecoderSlot& slot, AudioDecoder* decoder, ClipAudioState& state,
                               qint64 position, int count, float* output, QStringList* problems, int depth) {
  // Picks one of five ways to produce count stereo samples: a child mix, a plain read, a ramped
  // read, the time stretcher, or resampling at one speed. The order of the tests matters, since
  // each later branch relies on the earlier ones having taken their cases.
  const FrameRate& frameRate = sequence.frameRate;
  const int rate = std::max(1, sequence.sampleRate);
  const double fps = fpsOf(frameRate);
  if (clip.kind == ClipKind::Compound)
    return readCompound(snapshot, sequence, clip, slot, position, count, output, problems, depth);

  // Source time in microseconds at the block's first sample. The position is turned into a
  // fractional frame first, so blocks need not start on a frame edge.
  const double t0 = clip.sourceTimeAtExact(double(position) * fps / rate, frameRate);
  const bool ramped = !clip.speedRamp.empty();
  if (clip.speed == 1.0 && !clip.reverse && !ramped) {
    return reportRead(decoder->read(std::llround(t0), count, output), decoder, problems);
  }
  // A reversed clip does not keep its pitch: keepPitch counts only forwards.
  if (ramped && !(clip.keepPitch && !clip.reverse))
    return reportRead(readRamped(clip, frameRate, rate, decoder, position, count, output), decoder, problems);

  if (clip.keepPitch && !clip.reverse) {
    const Clip& built = state.stretcherClip;
    // The stretcher carries state from block to block, so it is kept while the clip maps time in
    // the same way. A change to start, source in, speed or ramp makes the old state wrong, and a
    // new stretcher is built.
    if (!state.stretcher || built.start != clip.start || built.sourceInUs != clip.sourceInUs ||
        built.speed != clip.speed || !(built.speedRamp == clip.speedRamp)) {
      state.stretcher = std::make_shared<TimeStretcher>(rate);
      state.stretcherClip = clip;
    }
    // Gives the fractional source sample for a timeline sample. The reader below goes from a
    // source sample back to the microseconds that the decoder takes.
    const auto timeMap = [&](qint64 index) {
      return clip.sourceTimeAtExact(double(index) * fps / rate, frameRate) * rate / 1000000.0;
    };
    const auto reader = [&](qint64 sourceFrame, int frames, float* out) {
      return decoder->read(std::llround(double(sourceFrame) * 1000000.0 / rate), frames, out);
    };
    return reportRead(state.stretcher->render(position, count, timeMap, reader, output), decoder, problems);
  }

  // One speed without keeping the pitch, forwards or backwards: read the stretch and resample it.
  const double speed = clip.speed;
  // Source samples the block spans. A count of 512 at speed 1.5 gives 768, and 770 are read; the
  // last output sample sits at 766.5, halfway between samples 766 and 767.
  const int n = int(std::ceil(count * speed));
  sourceBuffer_.resize(size_t(n + 2) * 2);
  double readUs = t0;
  if (clip.reverse) {
    // Backwards, the block begins one timeline frame's worth of source after t0 and runs down from
    // there. The decoder reads forwards, so the read starts at the low end of that stretch.
    readUs = t0 + double(framesToMicroseconds(frameRate, 1)) * speed - double(count) * 1000000.0 / rate * speed;
  }
  const bool ok = reportRead(decoder->read(std::llround(readUs), n + 2, sourceBuffer_.data()), decoder, problems);
  for (int i = 0; i < count; ++i) {
    // A reversed clip walks the buffer from its end: with a count of 480 at speed 2, x goes from
    // 960 down to 2.
    const double x = clip.reverse ? count * speed - i * speed : i * speed;
    const int k = std::clamp(int(x), 0, n);
    interpolateStereo(sourceBuffer_, k, float(std::clamp(x - k, 0.0, 1.0)), output + 2 * i);
  }
  return ok;
}

// A compound clip's sound is its sequence's mix (a multicam clip's: its chosen angle's), by a child mixer.
bool TimelineAudio::readCompound(const Project& snapshot, const Sequence& sequence, const Clip& clip,
                                 const DecoderSlot& slot, qint64 position, int count, float* output,
                                 QStringList* problems, int depth) {
  const FrameRate& frameRate = sequence.frameRate;
  const int rate = std::max(1, sequence.sampleRate);
  // Cleared first, so a missing nested sequence or too deep a nesting leaves silence rather than
  // old buffer contents.
  std::fill(output, output + size_t(count) * 2, 0.0f);
  const Sequence* nested = sequence.findCompoundConst(clip.compound);
  if (!nested || depth > kMaxDepth) return false;
  // One child for each compound clip, kept between blocks so that its ducking, effect chains and
  // stretchers run on.
  std::shared_ptr<TimelineAudio>& child = children_[clip.id];
  if (!child) child = std::make_shared<TimelineAudio>(pool_, slot);
  // Moves the position from the parent's timeline into the nested one: samples since the clip's
  // start, plus the start of its source in. With the clip at sample 96000 and source in at 24000,
  // position 100000 becomes 28000.
  const qint64 nestedStart = position + frameStartSample(frameRate, sequence.frameAtSourceIn(clip), rate) -
                             frameStartSample(frameRate, clip.start, rate);
  if (nested->multicam) {
    const Sequence angle = multicamAngleSequence(*nested, -1, clip.angle);
    // Peaks are not asked for, since only the outermost mix reports them.
    child->mixSequence(snapshot, angle, nestedStart, count, output, nullptr, problems, depth + 1);
  } else {
    child->mixSequence(snapshot, *nested, nestedStart, count, output, nullptr, problems, depth + 1);
  }
  return true;
}

// A speed ramp without kept pitch: the source times every kGainStep samples, the stretch between the
// earliest and latest read once, each sample interpolated from it.
bool TimelineAudio::readRamped(const Clip& clip, const FrameRate& frameRate, int rate, AudioDecoder* decoder,
                               qint64 position, int count, float* output) {
  const double fps = fpsOf(frameRate);
  // One knot beyond the last step, so that j + 1 exists for every sample. A count of 100 gives
  // knots at 0, 32, 64, 96 and 128, and sample 99 lies between the last two.
  const int knotCount = count / kGainStep + 2;
  knots_.resize(size_t(knotCount));
  for (int j = 0; j < knotCount; ++j) {
    knots_[size_t(j)] = clip.sourceTimeAtExact(double(position + qint64(j) * kGainStep) * fps / rate, frameRate);
  }
  // The smallest and largest knots are used instead of the first and last, because source time
  // runs downwards in a reversed clip.
  const double lo = *std::min_element(knots_.begin(), knots_.end());
  const double hi = *std::max_element(knots_.begin(), knots_.end());
  const int n = int(std::ceil((hi - lo) * rate / 1000000.0));
  sourceBuffer_.resize(size_t(n + 2) * 2);
  const bool ok = decoder->read(std::llround(lo), n + 2, sourceBuffer_.data());
  for (int i = 0; i < count; ++i) {
    const int j = i / kGainStep;
    const double t = knots_[size_t(j)] + (knots_[size_t(j + 1)] - knots_[size_t(j)]) * double(i % kGainStep) / kGainStep;
    // Distance from the start of the read in source samples: 10000 microseconds after lo at 48000
    // Hz is sample 480. The clamp keeps rounding from leading outside the buffer.
    const double x = std::clamp((t - lo) * rate / 1000000.0, 0.0, double(n));
    const int k = int(x);
    interpolateStereo(sourceBuffer_, k, float(std::clamp(x - k, 0.0, 1.0)), output + 2 * i);
  }
  return ok;
}

}  // namespace kd
