// Picture-in-picture placement.

#include "smart/picture_in_picture.h"

#include <QPainter>
#include <QPixmap>
#include <QSizeF>
#include <algorithm>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/kit/theme.h"

namespace kd {

// Turns a chosen window position into a static scale and offset on one clip. applyPictureInPicture
// reads the picture and media sizes from the document and passes them to arrangePictureInPicture
// inside a document edit, where the clip is checked, the window computed and the transform
// written. The position's name goes into the edit's title, and the icon sketches the same layout
// in small.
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
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = theme()[7];
  fill.setAlpha(60);
  p.setPen(QPen(theme()[7], 1.2));
  p.setBrush(fill);
  // The inset of 0.6 is half the 1.2 pen width, so the outline is not cut off at the pixmap's
  // edge.
  const QRectF frame(0.6, 0.6, size.width() - 1.2, size.height() - 1.2);
  p.drawRoundedRect(frame, 2, 2);
  const double w = frame.width() * 0.42;
  const double h = frame.height() * 0.42;
  const bool right = corner == PipCorner::TopRight || corner == PipCorner::BottomRight;
  const bool bottom = corner == PipCorner::BottomLeft || corner == PipCorner::BottomRight;
  double x = right ? frame.right() - 2.5 - w : frame.left() + 2.5;
  double y = bottom ? frame.bottom() - 2.5 - h : frame.top() + 2.5;
  if (corner == PipCorner::Centre) {
    x = frame.center().x() - w / 2;
    y = frame.center().y() - h / 2;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(theme()[9]);
  p.drawRoundedRect(QRectF(x, y, w, h), 1.5, 1.5);
  p.end();
  return QIcon(pm);
}

bool arrangePictureInPicture(Sequence& sequence, const QString& clipId, PipCorner corner, double sourceWidth,
                             double sourceHeight, double fraction, double margin, QString* error) {
  Track* track = nullptr;
  Clip* clip = sequence.findClip(clipId, &track);
  // Every refusal comes before the first write, which is what leaves the sequence untouched on
  // false.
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
  QSizeF source(sourceWidth, sourceHeight);
  // Written as a negated test so that a NaN size also falls back to the sequence's size, as does a
  // single zero side.
  if (!(source.width() > 0 && source.height() > 0)) source = QSizeF(W, H);
  const QSizeF fitted = source.scaled(QSizeF(W, H), Qt::KeepAspectRatio);
  const double f = std::clamp(fraction, 0.05, 1.0);
  // The scale is relative to the fitted picture: a 16:9 source in 1920x1080 at 0.32 gives k =
  // 0.32. The height limit matters for tall sources: 1080x1920 fits as 607.5x1080, the width asks
  // for 1.011, and a margin of 48 lowers that to 984 / 1080 = 0.911.
  double k = f * W / fitted.width();
  if (H - 2 * margin > 0) k = std::min(k, (H - 2 * margin) / fitted.height());
  // Offsets run from the picture's centre to the window's centre, with y growing downwards. For
  // the 16:9 case above, dx = 960 - 48 - 307.2 = 604.8.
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
  // Old position and scale keys go first, since they would compete with the static values set
  // below.
  eraseKeyframesWithPrefix(clip->keyframes, QStringLiteral("transform.position"));
  eraseKeyframesWithPrefix(clip->keyframes, QStringLiteral("transform.scale"));
  clip->transform.positionX = x;
  clip->transform.positionY = y;
  clip->transform.scaleX = clip->transform.scaleY = k;
  return true;
}

bool applyPictureInPicture(ProjectDocument* document, const QString& clipId, PipCorner corner, QString* error) {
  const Sequence& current = document->sequence();
  // The shorter side sets the margin: 2160 gives s = 2 and 96 pixels, while anything under 270
  // stays at 12.
  const double s = std::max(std::min(current.width, current.height) / 1080.0, 0.25);
  double sw = 0, sh = 0;
  if (const Clip* clip = current.findClip(clipId)) {
    if (const MediaItem* media = document->project().findMedia(clip->mediaId)) {
      sw = media->info.width;
      sh = media->info.height;
    }
  }
  return document->edit(tr("Picture in Picture: %1").arg(pipCornerName(corner)), [&](Sequence& sequence) {
    return arrangePictureInPicture(sequence, clipId, corner, sw, sh, 0.32, 48 * s, error);
  });
}

}  // namespace kd
