// The real frame renderer and sound mixer of an export.
//
// The mixer here is the export's own stand-in for the timeline mixdown of the playback engine: it mixes
// the media clips of the audible audio tracks at their clip and track volume, with the clip's gain
// correction, fades and pan, for clips played forwards at any constant speed. Speed ramps, reversed
// clips, audio effects, ducking and audio transitions are the mixdown's and are left out here.

#include <QSet>

#include <cmath>

#include "export/export_hooks.h"
#include "media/audio_decoder.h"
#include "model/project.h"
#include "model/time_base.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"

namespace kd {

namespace {

class CompositorRenderer : public ExportFrameRenderer {
 public:
  CompositorRenderer() : pool_(12, 16), context_(&pool_) {}
  ~CompositorRenderer() override { context_.waitForWarmUp(); }

  QImage render(const Project& project, qint64 sequenceFrame, QSize size, const RenderOptions& options,
                QStringList* problems) override {
    return renderFrame(context_, project, sequenceFrame, size, 1, problems, options);
  }

 private:
  DecoderPool pool_;
  RenderContext context_;
};

class TimelineMixer : public ExportMixer {
 public:
  TimelineMixer() : pool_(12, 16) {}

  void mix(const Project& project, qint64 firstSample, int frames, float* out) override {
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    if (frames <= 0) return;
    const Sequence& sequence = project.sequence;
    const int rate = std::max(8000, sequence.sampleRate);
    const FrameRate& frameRate = sequence.frameRate;
    bool anySolo = false;
    for (const Track& track : sequence.audioTracks) anySolo |= track.solo;
    const qint64 blockEnd = firstSample + frames;

    for (size_t t = 0; t < sequence.audioTracks.size(); ++t) {
      const Track& track = sequence.audioTracks[t];
      if (track.muted || (anySolo && !track.solo)) continue;
      for (size_t c = 0; c < track.clips.size(); ++c) {
        const Clip& clip = track.clips[c];
        if (!clip.enabled || clip.kind != ClipKind::Media || clip.reverse || !clip.speedRamp.empty() || clip.speed <= 0)
          continue;
        const qint64 clipStart = framesToMicroseconds(frameRate, clip.start) * rate / 1000000;
        const qint64 clipEnd = framesToMicroseconds(frameRate, clip.end()) * rate / 1000000;
        const qint64 from = std::max(firstSample, clipStart);
        const qint64 to = std::min(blockEnd, clipEnd);
        if (from >= to) continue;
        const MediaItem* media = project.findMedia(clip.mediaId);
        if (!media || !media->info.hasAudio) continue;
        std::shared_ptr<AudioDecoder> decoder = pool_.audioDecoder(*media, int(1000 + 2 * t + c % 2), rate);
        if (!decoder) continue;
        const int count = int(to - from);
        const double sourceUs = double(clip.sourceInUs) + double(from - clipStart) * 1e6 / rate * clip.speed;
        // A sped-up or slowed clip reads its stretch of source and is resampled by nearest sample.
        const int sourceCount = std::max(1, int(std::lround(count * clip.speed)));
        source_.assign(size_t(sourceCount) * 2, 0.0f);
        decoder->read(qint64(sourceUs), sourceCount, source_.data());
        const double gain = clip.volume * track.volume * std::pow(10.0, clip.audio.gainDb / 20.0);
        const double pan = std::clamp(clip.audio.pan + track.pan, -1.0, 1.0);
        const double leftGain = pan > 0 ? 1.0 - pan : 1.0;
        const double rightGain = pan < 0 ? 1.0 + pan : 1.0;
        const qint64 fadeIn = framesToMicroseconds(frameRate, clip.audio.fadeIn) * rate / 1000000;
        const qint64 fadeOut = framesToMicroseconds(frameRate, clip.audio.fadeOut) * rate / 1000000;
        float* target = out + size_t(from - firstSample) * 2;
        for (int i = 0; i < count; ++i) {
          const qint64 position = from + i;
          double g = gain;
          if (fadeIn > 0 && position - clipStart < fadeIn) g *= double(position - clipStart) / double(fadeIn);
          if (fadeOut > 0 && clipEnd - position < fadeOut) g *= double(clipEnd - position) / double(fadeOut);
          const size_t s = clip.speed == 1.0 ? size_t(i) : std::min(size_t(sourceCount - 1), size_t(i * clip.speed));
          target[size_t(i) * 2] += float(source_[s * 2] * g * leftGain);
          target[size_t(i) * 2 + 1] += float(source_[s * 2 + 1] * g * rightGain);
        }
      }
    }
  }

 private:
  DecoderPool pool_;
  std::vector<float> source_;
};

}  // namespace

std::unique_ptr<ExportFrameRenderer> makeCompositorRenderer() { return std::make_unique<CompositorRenderer>(); }

std::unique_ptr<ExportMixer> makeTimelineMixer() { return std::make_unique<TimelineMixer>(); }

}  // namespace kd
