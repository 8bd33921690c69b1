/*
 * Turns one classic transition into pixels: renderClassicTransition checks the id, packs the
 * pictures and progress into a ClassicFrame, and offers that frame to the turn, shape, camera and
 * kernel drawers in order until one answers true. The rest are helpers shared with those drawers.
 * drawImageQuad maps a flat picture onto four corners and either samples straight into the target
 * image or goes through the painter, and revealThroughPath lays T over F inside a clip. No state
 * is kept between calls except the constant id list.
 */
#include "render/transitions/classic_transitions.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "model/transition.h"
#include "render/image_geometry.h"
#include "render/transitions/classic_camera.h"
#include "render/transitions/classic_kernels.h"
#include "render/transitions/classic_shapes.h"
#include "render/transitions/classic_turns.h"

namespace kd {

// Members are initialised in the order the struct declares them, so Wi and Hi must stay ahead of W
// and H, and those ahead of cx, cy and D. Only e clamps the progress; p is stored as given. At p =
// 0.25, e = 0.0625 · 2.5 = 0.15625. The images are held by reference and must outlive the frame.
ClassicFrame::ClassicFrame(QImage& canvasImage, const QImage& fromImage, const QImage& toImage, double progress)
    : canvas(canvasImage),
      from(fromImage),
      to(toImage),
      p(progress),
      e(progress < 0.0 ? 0.0 : progress > 1.0 ? 1.0 : progress * progress * (3.0 - 2.0 * progress)),
      Wi(canvasImage.width()),
      Hi(canvasImage.height()),
      W(Wi),
      H(Hi),
      cx(W / 2.0),
      cy(H / 2.0),
      D(std::hypot(W, H)) {}

bool isClassicTransition(const QString& type) {
  static const QStringList ids = {
      QStringLiteral("cube"),    QStringLiteral("doors"),      QStringLiteral("flip"),   QStringLiteral("fold"),
      QStringLiteral("star"),    QStringLiteral("checker"),    QStringLiteral("diamond"), QStringLiteral("bubbles"),
      QStringLiteral("ripple"),  QStringLiteral("swirl"),      QStringLiteral("blinds"), QStringLiteral("heart"),
      QStringLiteral("stretch"), QStringLiteral("shake"),      QStringLiteral("luma"),   QStringLiteral("rgb_split"),
      QStringLiteral("tv"),      QStringLiteral("light_leak"), QStringLiteral("ink")};
  return ids.contains(type);
}

bool renderClassicTransition(QPainter& painter, QImage& canvas, const QImage& from, const QImage& to,
                             const Transition& transition, double p) {
  if (!isClassicTransition(transition.type)) return false;
  const ClassicFrame frame(canvas, from, to, p);
  const QString& type = transition.type;
  // The chain stops at the first drawer that answers true, so a drawer must draw nothing when it
  // answers false.
  return drawClassicTurn(painter, type, frame) || drawClassicShape(painter, type, frame) ||
         drawClassicCamera(painter, type, frame) || drawClassicKernel(painter, type, frame);
}

void drawImageQuad(QPainter& painter, const QImage& image, const QPolygonF& quad, QRect source, double shade) {
  if (image.isNull() || quad.size() < 4) return;
  if (!source.isValid()) source = image.rect();
  // Inclusive edges: right() is left() + width() - 1, hence the + 1.
  const int w = source.right() - source.left() + 1;
  const int h = source.bottom() - source.top() + 1;
  if (w <= 0 || h <= 0) return;
  QPolygonF rect;
  rect << QPointF(0, 0) << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h);
  QTransform map;
  if (!QTransform::quadToQuad(rect, quad, map)) return;
  // The copy moves the part's top-left to (0, 0), where the map expects it.
  const QImage part = source == image.rect() ? image : image.copy(source);
  // std::clamp would let a NaN through, so NaN becomes no shade.
  const double amount = std::isnan(shade) ? 0.0 : std::clamp(shade, 0.0, 1.0);

  QPaintDevice* device = painter.device();
  if (device && device->devType() == QInternal::Image && painter.worldTransform().isIdentity()) {
    // The raster painter writes straight into the image, so sampling into it in place is safe.
    drawImageTransformed(*static_cast<QImage*>(device), part, map, amount, painter.opacity());
    return;
  }
  painter.save();
  // Combining with true applies map first and the painter's own transform after it.
  painter.setTransform(map, true);
  painter.drawImage(QPointF(0, 0), part);
  if (shade > 0.0) {
    const int alpha = shade > 1.0 ? 255 : static_cast<int>(std::floor(255.0 * shade));
    painter.fillRect(QRectF(0, 0, w, h), QColor(0, 0, 0, alpha));
  }
  painter.restore();
}

void revealThroughPath(QPainter& painter, const QImage& from, const QImage& to, const QPainterPath& path) {
  painter.drawImage(QPointF(0, 0), from);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // ReplaceClip sets aside a clip the painter already had; restore brings it back along with the
  // old render hints.
  painter.setClipPath(path, Qt::ReplaceClip);
  painter.drawImage(QPointF(0, 0), to);
  painter.restore();
}

}  // namespace kd
