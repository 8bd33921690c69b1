// The real frame renderer and sound mixer of an export: the frame compositor and the timeline mixdown,
// each over a decoder pool of the export's own.

#include "export/export_hooks.h"
#include "model/project.h"
#include "playback/timeline_audio.h"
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
  TimelineMixer() : pool_(12, 16), audio_(&pool_) {}

  void mix(const Project& project, qint64 firstSample, int frames, float* out) override {
    audio_.mix(project, firstSample, frames, out, nullptr, nullptr);
  }

 private:
  DecoderPool pool_;  // before the mixer, which reads through it
  TimelineAudio audio_;
};

}  // namespace

std::unique_ptr<ExportFrameRenderer> makeCompositorRenderer() { return std::make_unique<CompositorRenderer>(); }

std::unique_ptr<ExportMixer> makeTimelineMixer() { return std::make_unique<TimelineMixer>(); }

}  // namespace kd
