#include "render/frame_compositor.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

#include "captions/caption_drawing.h"
#include "model/project.h"
#include "render/clip_geometry.h"
#include "render/clip_picture.h"
#include "render/effect_clip.h"
#include "render/layer_drawing.h"
#include "render/point_operations.h"
#include "render/render_context.h"
#include "render/transitions/transition_renderer.h"

namespace kd {

namespace {

struct PictureResult {
  ClipPicture picture;
  QStringList problems;
};

// One visible track's contribution at a frame: a transition, an effect clip or a clip picture.
struct TrackLayer {
  int trackIndex = 0;
  const Track* track = nullptr;
  const Transition* transition = nullptr;
  qint64 spanStart = 0;
  const Clip* from = nullptr;
  const Clip* to = nullptr;
  const Clip* clip = nullptr;
  DecoderSlot slot;
  QFuture<PictureResult> job;
  bool started = false;

  bool isPicture() const { return !transition && clip && clip->kind != ClipKind::Adjustment; }
};

ClipPicture pictureOrEmpty(RenderContext& context, const Project& project, const Sequence& sequence,
                           const Clip& clip, qint64 frame, double scale, const DecoderSlot& slot, int quality,
                           QStringList* problems, const RenderOptions& options, int depth) {
  if (!clip.enabled) return ClipPicture();
  return renderClipPicture(context, project, sequence, clip, frame, scale, slot, quality, problems, options,
                           depth);
}

void drawTransition(RenderContext& context, QPainter& canvas, QImage& canvasImage, const Project& project,
                    const Sequence& sequence, int trackIndex, const Track& track,
                    const Transition& transition, qint64 spanStart, const Clip& from, const Clip& to,
                    qint64 frame, double scale, const DecoderSlot& slotBase, int quality,
                    QStringList* problems, const RenderOptions& options, int depth) {
  QImage fromLayer(canvasImage.size(), QImage::Format_ARGB32_Premultiplied);
  fromLayer.fill(Qt::transparent);
  QImage toLayer(canvasImage.size(), QImage::Format_ARGB32_Premultiplied);
  toLayer.fill(Qt::transparent);

  const DecoderSlot fromSlot = decoderSlot(slotBase, trackIndex, track, from);
  const DecoderSlot toSlot = decoderSlot(slotBase, trackIndex, track, to);
  // The incoming clip renders on the global pool while this thread renders the outgoing one; it
  // writes its problems into a list of its own, which only this thread merges. Everything it
  // references outlives the wait below.
  QFuture<PictureResult> incoming = QtConcurrent::run(QThreadPool::globalInstance(), [&, toSlot]() {
    PictureResult result;
    result.picture = pictureOrEmpty(context, project, sequence, to, frame, scale, toSlot, quality,
                                    problems ? &result.problems : nullptr, options, depth);
    return result;
  });
  const ClipPicture fromPicture = pictureOrEmpty(context, project, sequence, from, frame, scale, fromSlot,
                                                 quality, problems, options, depth);
  // Waiting runs the job here when every pool thread is busy, so nesting never deadlocks.
  const PictureResult toResult = incoming.result();
  if (problems) problems->append(toResult.problems);

  const auto drawOn = [&](QImage& layer, const Clip& clip, const ClipPicture& picture) {
    if (!picture.visible || picture.image.isNull()) return;
    QPainter painter(&layer);
    painter.setRenderHints(canvas.renderHints());
    drawLayer(context, painter, sequence, clip, picture, frame, scale);
  };
  drawOn(fromLayer, from, fromPicture);
  drawOn(toLayer, to, toResult.picture);

  const double progress =
      (double(frame - spanStart) + 0.5) / double(std::max<qint64>(transition.duration, 1));
  QImage result = renderTransition(fromLayer, toLayer, transition, quality == 0 ? 1 : 0, progress);
  if (options.gainMap) {
    // Whatever colour the transition paints by itself appears in both runs and cancels out.
    fillKeepingAlpha(fromLayer, 0xff000000u);
    fillKeepingAlpha(toLayer, 0xff000000u);
    const QImage painted = renderTransition(fromLayer, toLayer, transition, 0, progress);
    if (painted.size() == result.size() && painted.format() == result.format())
      redDifferenceToGrey(result, painted);
  }
  canvas.drawImage(QPointF(0, 0), result);
}

// What each visible track contributes at the frame, in drawing order. A transition whose clips
// cannot both be found falls back to the clip under the frame.
std::vector<TrackLayer> collectTrackLayers(const Sequence& sequence, qint64 frame, const DecoderSlot& slotBase) {
  std::vector<TrackLayer> layers;
  layers.reserve(sequence.videoTracks.size());
  for (int t = 0; t < int(sequence.videoTracks.size()); ++t) {
    const Track& track = sequence.videoTracks[size_t(t)];
    if (track.hidden) continue;
    TrackLayer layer;
    layer.trackIndex = t;
    layer.track = &track;
    if (const Transition* transition = track.transitionAt(frame, &layer.spanStart)) {
      const Track* owner = nullptr;
      layer.from = sequence.findClipAndTrack(transition->from, &owner);
      layer.to = sequence.findClipAndTrack(transition->to, &owner);
      if (layer.from && layer.to) {
        layer.transition = transition;
        layers.push_back(layer);
        continue;
      }
      layer.from = layer.to = nullptr;
    }
    layer.clip = track.clipAt(frame);
    if (!layer.clip || (layer.clip->kind != ClipKind::Adjustment && !layer.clip->enabled)) continue;
    if (layer.clip->kind != ClipKind::Adjustment) layer.slot = decoderSlot(slotBase, t, track, *layer.clip);
    layers.push_back(layer);
  }
  return layers;
}

// Draws one clip layer: its picture comes from the job launched ahead of it, or is made here when
// none was launched. The job's problems are merged on this thread, in track order.
void drawPictureLayer(RenderContext& context, QPainter& painter, const Project& project, const Sequence& sequence,
                      TrackLayer& layer, qint64 frame, double scale, int quality, QStringList* problems,
                      const RenderOptions& options, int depth) {
  ClipPicture picture;
  if (layer.started) {
    // Waiting runs the job here when no pool thread has taken it yet.
    PictureResult result = layer.job.result();
    if (problems) problems->append(result.problems);
    picture = std::move(result.picture);
  } else {
    picture = renderClipPicture(context, project, sequence, *layer.clip, frame, scale, layer.slot, quality,
                                problems, options, depth);
  }
  if (picture.visible && !picture.image.isNull()) {
    drawLayer(context, painter, sequence, *layer.clip, picture, frame, scale);
  }
}

// Draws the subtitles over the composed frame.
void drawSequenceSubtitles(QPainter& painter, QSize canvasSize, QPainter::RenderHints hints,
                           const Sequence& sequence, qint64 frame, double scale, bool gainMap) {
  if (!gainMap) {
    drawSubtitles(&painter, sequence, frame, scale);
    return;
  }
  // The gain map takes the subtitles' coverage with no highlight gain.
  QImage subtitles(canvasSize, QImage::Format_ARGB32_Premultiplied);
  subtitles.fill(Qt::transparent);
  {
    QPainter subtitlePainter(&subtitles);
    subtitlePainter.setRenderHints(hints);
    drawSubtitles(&subtitlePainter, sequence, frame, scale);
  }
  fillKeepingAlpha(subtitles, 0xff000000u);
  painter.drawImage(0, 0, subtitles);
}

}  // namespace

QImage renderFrame(RenderContext& context, const Project& project, qint64 frame, QSize size, int quality,
                   QStringList* problems, const RenderOptions& options) {
  context.prepareFrame(project, frame, options);
  return renderSequence(context, project, project.sequence, frame, size, quality, problems, options,
                        DecoderSlot(), 0, options.transparentBackground);
}

QImage renderSequence(RenderContext& context, const Project& project, const Sequence& sequence, qint64 frame,
                      QSize size, int quality, QStringList* problems, const RenderOptions& options,
                      const DecoderSlot& slotBase, int depth, bool transparent) {
  const QSize canvasSize(std::max(0, size.width()), std::max(0, size.height()));
  QImage canvasImage =
      depth == 0 ? context.takeImage(canvasSize) : QImage(canvasSize, QImage::Format_ARGB32_Premultiplied);
  canvasImage.fill(transparent ? Qt::transparent : Qt::black);
  if (canvasSize.width() <= 0 || canvasSize.height() <= 0 || sequence.width <= 0 || sequence.height <= 0) {
    return canvasImage;
  }
  const double scale = double(canvasSize.width()) / sequence.width;
  QPainter::RenderHints hints = QPainter::SmoothPixmapTransform;
  if (quality == 1) hints |= QPainter::Antialiasing;
  QPainter painter(&canvasImage);
  painter.setRenderHints(hints);

  std::vector<TrackLayer> layers = collectTrackLayers(sequence, frame, slotBase);

  // The pictures of the next few clip layers are made on the global pool while this thread makes
  // and draws the current one; each has its own decoder slot and problems list, and the layers are
  // still drawn (and their problems merged) strictly in track order.
  const size_t lookahead = size_t(std::max(1, QThread::idealThreadCount()) - 1);
  size_t launched = 0;
  const auto launchUpTo = [&](size_t end) {
    for (; launched < std::min(end, layers.size()); ++launched) {
      TrackLayer& ahead = layers[launched];
      if (!ahead.isPicture()) continue;
      ahead.job =
          QtConcurrent::run(QThreadPool::globalInstance(), [&, clip = ahead.clip, slot = ahead.slot]() {
            PictureResult result;
            result.picture = renderClipPicture(context, project, sequence, *clip, frame, scale, slot, quality,
                                               problems ? &result.problems : nullptr, options, depth);
            return result;
          });
      ahead.started = true;
    }
  };
  for (size_t i = 0; i < layers.size(); ++i) {
    TrackLayer& layer = layers[i];
    if (launched <= i) launched = i + 1;  // this one is made here, on the calling thread
    launchUpTo(i + 1 + lookahead);
    if (layer.transition) {
      drawTransition(context, painter, canvasImage, project, sequence, layer.trackIndex, *layer.track,
                     *layer.transition, layer.spanStart, *layer.from, *layer.to, frame, scale, slotBase,
                     quality, problems, options, depth);
    } else if (layer.clip->kind == ClipKind::Adjustment) {
      painter.end();
      applyEffectClip(canvasImage, *layer.clip, frame, problems, sequence.frameRate, options.gainMap, scale);
      painter.begin(&canvasImage);
      painter.setRenderHints(hints);
    } else {
      drawPictureLayer(context, painter, project, sequence, layer, frame, scale, quality, problems, options,
                       depth);
    }
  }

  if (options.showSubtitles && !sequence.subtitleTracks.empty()) {
    drawSequenceSubtitles(painter, canvasImage.size(), hints, sequence, frame, scale, options.gainMap);
  }
  painter.end();
  if (depth == 0) context.recycleImage(canvasImage);
  return canvasImage;
}

void renderClipLayer(RenderContext& context, QPainter& canvas, const Project& project,
                     const Sequence& sequence, const Clip& clip, qint64 frame, double scale,
                     const DecoderSlot& slot, int quality, QStringList* problems,
                     const RenderOptions& options, int depth) {
  if (!clip.enabled) return;
  const ClipPicture picture = renderClipPicture(context, project, sequence, clip, frame, scale, slot, quality,
                                                problems, options, depth);
  if (picture.visible && !picture.image.isNull())
    drawLayer(context, canvas, sequence, clip, picture, frame, scale);
}

}  // namespace kd
