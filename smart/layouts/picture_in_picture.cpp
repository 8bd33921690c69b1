// Picture-in-picture placement.

#include "smart/layouts/picture_in_picture.h"

#include <QPainter>
#include <QPixmap>
#include <QSizeF>
#include <algorithm>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "model/ops/place_media.h"
#include "model/time_base.h"
#include "ui/kit/theme.h"

namespace kd {

const std::vector<PipCorner>& allPipCorners() {
  static const std::vector<PipCorner> corners{PipCorner::TopLeft, PipCorner::TopRight, PipCorner::BottomLeft,
                                              PipCorner::BottomRight, PipCorner::Centre};
  return corners;
}

QString pipCornerName(PipCorner corner) {
  switch (corner) {
    case PipCorner::TopLeft: return tr("Top Left");
    case PipCorner::TopRight: return tr("Top Right");
    case PipCorner::BottomLeft: return tr("Bottom Left");
    case PipCorner::BottomRight: return tr("Bottom Right");
    case PipCorner::Centre: return tr("Centre");
  }
  return QString();
}

QIcon pipCornerIcon(PipCorner corner, const QSize& size) {
  QPixmap pixmap = layoutIconCanvas(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = theme()[7];
  fill.setAlpha(60);
  p.setPen(QPen(theme()[7], 1.2));
  p.setBrush(fill);
  const QRectF frame(1.5, 1.5, size.width() - 3.0, size.height() - 3.0);
  p.drawRoundedRect(frame, 2, 2);
  // The window is 0.42 of the frame each way and keeps 2.5 from its edges. At 28 x 18 the frame is
  // 25 x 15 and the window 10.5 x 6.3, so a top-right one starts at x = 26.5 - 2.5 - 10.5 = 13.5.
  const double w = frame.width() * 0.42;
  const double h = frame.height() * 0.42;
  QPointF at(0, 0);
  switch (corner) {
    case PipCorner::TopLeft: at = {frame.x() + 2.5, frame.y() + 2.5}; break;
    case PipCorner::TopRight: at = {frame.right() - 2.5 - w, frame.y() + 2.5}; break;
    case PipCorner::BottomLeft: at = {frame.x() + 2.5, frame.bottom() - 2.5 - h}; break;
    case PipCorner::BottomRight: at = {frame.right() - 2.5 - w, frame.bottom() - 2.5 - h}; break;
    case PipCorner::Centre: at = {frame.center().x() - w / 2, frame.center().y() - h / 2}; break;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(theme()[9]);
  p.drawRoundedRect(QRectF(at, QSizeF(w, h)), 1.5, 1.5);
  p.end();
  return layoutIconFromPixmap(pixmap);
}

namespace {

// The border width grows with the picture scale, 5 at scale 1 and 10 at scale 2, while the corner
// radius is the same number at any scale.
PaneStyle windowStyle(double pictureScale) {
  PaneStyle style;
  style.cornerRadius = 0.06;
  style.borderWidth = 5 * pictureScale;
  style.borderColor = 0;
  style.shadow = true;
  return style;
}

}  // namespace

bool arrangePictureInPicture(Sequence& sequence, const QString& clipId, PipCorner corner, const PaneStyle& style,
                             const MediaSizeLookup& sizes, const LayoutEffectDefaults& defaults, double fraction,
                             double margin, QString* error) {
  Track* track = nullptr;
  Clip* clip = sequence.findClip(clipId, &track);
  // Both refusals come before the clip is touched, so a false return leaves the sequence as it
  // was.
  if (!clip || !track || track->kind != TrackKind::Video || clip->kind != ClipKind::Media) {
    if (error) *error = tr("Picture-in-picture needs a video or image clip.");
    return false;
  }
  if (track->locked) {
    if (error) *error = tr("Track %1 is locked.").arg(track->name);
    return false;
  }
  const double W = sequence.width;
  const double H = sequence.height;
  QSizeF source = sizes ? sizes(clip->mediaId) : QSizeF();
  // The negated test also catches empty, negative and NaN sizes; such a clip is treated as having
  // the picture's own shape.
  if (!(source.width() > 0 && source.height() > 0)) source = QSizeF(W, H);
  const QSizeF fitted = source.scaled(QSizeF(W, H), Qt::KeepAspectRatio);
  const double f = std::clamp(fraction, 0.05, 1.0);
  // Scale 1 is the clip fitted whole into the picture, so k is the wanted width over the fitted
  // one, cut back when the window would be too tall. In 1920 x 1080 with fraction 0.32 and margin
  // 48, a 1080 x 1920 source is fitted to 607.5 x 1080, and k = 614.4 / 607.5 = 1.011 drops to 984
  // / 1080 = 0.911. Margins that use up the whole height skip the cut, which would make k zero or
  // negative.
  double k = f * W / fitted.width();
  if (H - 2 * margin > 0) k = std::min(k, (H - 2 * margin) / fitted.height());
  // Positions are offsets from the picture's centre, x to the right and y downwards. The portrait
  // source above gets dx = 960 - 48 - 276.75 = 635.25 and dy = 540 - 48 - 492 = 0, so its top and
  // bottom corners coincide.
  const double dx = W / 2 - margin - fitted.width() * k / 2;
  const double dy = H / 2 - margin - fitted.height() * k / 2;
  double x = 0, y = 0;
  switch (corner) {
    case PipCorner::TopLeft: x = -dx; y = -dy; break;
    case PipCorner::TopRight: x = dx; y = -dy; break;
    case PipCorner::BottomLeft: x = -dx; y = dy; break;
    case PipCorner::BottomRight: x = dx; y = dy; break;
    case PipCorner::Centre: break;
  }
  clip->resetPlacement();
  clip->transform.positionX = x;
  clip->transform.positionY = y;
  clip->transform.scaleX = clip->transform.scaleY = k;
  applyPaneCrop(*clip, defaults.cropDefaults, 0, 0, 0, 0);
  applyPaneBorder(*clip, style, defaults.borderDefaults, k);
  applyPaneShadow(*clip, style, defaults.dropShadowDefaults);
  return true;
}

bool applyPictureInPicture(ProjectDocument* document, const QString& clipId, PipCorner corner, QString* error) {
  const Sequence& current = document->sequence();
  const double s = layoutPictureScale(current.width, current.height);
  const PaneStyle style = windowStyle(s);
  const MediaSizeLookup sizes = mediaSizeLookup(document->project().media);
  const LayoutEffectDefaults defaults;
  // The lambda holds the style, sizes and defaults by reference, so it must run before this
  // function returns.
  return document->edit(tr("Picture in Picture: %1").arg(pipCornerName(corner)), [&](Sequence& sequence) {
    return arrangePictureInPicture(sequence, clipId, corner, style, sizes, defaults, 0.32, 48 * s, error);
  });
}

QString arrangeCameraOverScreen(Sequence& sequence, const MediaItem& camera, const QString& screenClipId,
                                qint64 cameraSkipUs, const PaneStyle& style, double fraction, double margin,
                                const MediaSizeLookup& sizes, const LayoutEffectDefaults& defaults, QString* error) {
  int screenTrack = -1;
  for (size_t t = 0; t < sequence.videoTracks.size() && screenTrack < 0; ++t)
    for (const Clip& clip : sequence.videoTracks[t].clips)
      if (clip.id == screenClipId) screenTrack = int(t);
  if (screenTrack < 0) {
    if (error) *error = tr("The screen recording is not on the timeline.");
    return {};
  }
  Clip* screen = sequence.findClip(screenClipId);
  // An existing link id is reused, so clips already linked with the recording stay in one group
  // with the camera.
  if (screen->linkId.isEmpty()) screen->linkId = newId();
  const QString linkId = screen->linkId;
  const qint64 S = screen->start;
  const qint64 D = screen->duration;
  int target = -1;
  for (int t = screenTrack + 1; t < int(sequence.videoTracks.size()) && target < 0; ++t) {
    const Track& track = sequence.videoTracks[size_t(t)];
    if (track.locked) continue;
    bool free = true;
    // Spans are half-open: for a screen clip with S = 100 and D = 50, a clip that starts at 150,
    // or whose start plus duration is 100, leaves the track free.
    for (const Clip& other : track.clips) free = free && !(other.start < S + D && S < other.start + other.duration);
    if (free) target = t;
  }
  if (target < 0) {
    sequence.addTrack(TrackKind::Video);
    target = int(sequence.videoTracks.size()) - 1;
  }
  const QStringList made = ops::placeMedia(sequence, camera, S, target, -1, error, ops::kPlaceOverwrite);
  if (made.isEmpty()) return {};
  const QString cameraId = made.first();
  Clip* clip = sequence.findClip(cameraId);
  // The source offset is in microseconds but the duration in frames, hence the conversion. At 30
  // fps a skip of 500000 takes 15 frames: 100 become 85, while a 10-frame clip loses only 9 so
  // that one frame is left.
  if (cameraSkipUs > 0) {
    clip->sourceInUs += cameraSkipUs;
    clip->duration -= std::min(frameAtMicroseconds(sequence.frameRate, cameraSkipUs), clip->duration - 1);
  }
  // The cap must follow the skip: 120 camera frames less 15 give 105, cut to 100 for a 100-frame
  // screen clip, where capping first would leave only 85.
  clip->duration = std::min(clip->duration, D);
  clip->linkId = linkId;
  if (!arrangePictureInPicture(sequence, cameraId, PipCorner::BottomRight, style, sizes, defaults, fraction, margin,
                               error))
    return {};
  return cameraId;
}

QString placeCameraOverScreen(Sequence& sequence, const std::vector<MediaItem>& media, const MediaItem& camera,
                              const QString& screenClipId, qint64 cameraSkipUs, QString* error) {
  const double s = layoutPictureScale(sequence.width, sequence.height);
  const LayoutEffectDefaults defaults;
  const MediaSizeLookup sizes = mediaSizeLookup(media);
  return arrangeCameraOverScreen(sequence, camera, screenClipId, cameraSkipUs, windowStyle(s), 0.25, 48 * s, sizes,
                                 defaults, error);
}

}  // namespace kd
