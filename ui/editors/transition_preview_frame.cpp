// The preview pictures of a transition.

#include "ui/editors/transition_preview_frame.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "model/transition.h"
#include "render/transitions/transition_renderer.h"

namespace kd {

namespace {

// Holds the one replacement slot shared by the setter and renderTransitionPreview. The local
// static is built on first use, so the slot is valid even when called during static
// initialisation, and it starts out empty, which means that the real renderer is used.
TransitionPreviewRenderer& renderer() {
  static TransitionPreviewRenderer stand;
  return stand;
}

// The outgoing picture: a small evening scene (sky, sun, two hills), so that motion is easy to read.
QImage outgoingPicture(QSize size) {
  // A QImage of a given size starts with undefined pixels; the sky fill over the whole rect is
  // what gives each pixel a value before the shapes are blended on top.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = size.width(), h = size.height();
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(0x2b4c7e));
  sky.setColorAt(1, QColor(0xf0a35e));
  p.fillRect(image.rect(), sky);
  // The gradient reaches a little past the disc (0.16 against 0.14 of the height), so the rim
  // stops at 87.5% of the way to the outer colour.
  QRadialGradient sun(QPointF(w * 0.68, h * 0.42), h * 0.16);
  sun.setColorAt(0, QColor(0xfff3c4));
  sun.setColorAt(1, QColor(0xffc35a));
  p.setPen(Qt::NoPen);
  p.setBrush(sun);
  p.drawEllipse(QPointF(w * 0.68, h * 0.42), h * 0.14, h * 0.14);
  QPainterPath far;
  far.moveTo(0, h * 0.7);
  far.cubicTo(w * 0.3, h * 0.5, w * 0.5, h * 0.8, w, h * 0.62);
  far.lineTo(w, h);
  far.lineTo(0, h);
  p.setBrush(QColor(0x3d5a4a));
  p.drawPath(far);
  // Drawn after the far hill, because the two overlap and the later path covers the earlier one.
  QPainterPath near;
  near.moveTo(0, h * 0.85);
  near.cubicTo(w * 0.4, h * 0.7, w * 0.7, h * 0.95, w, h * 0.82);
  near.lineTo(w, h);
  near.lineTo(0, h);
  p.setBrush(QColor(0x22352c));
  p.drawPath(near);
  return image;
}

// The incoming picture: a diagonal colour gradient.
QImage incomingPicture(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor(0x6a3fb5));
  g.setColorAt(0.5, QColor(0xd2527f));
  g.setColorAt(1, QColor(0x4fd1c5));
  p.fillRect(image.rect(), g);
  return image;
}

}  // namespace

QImage transitionPreviewFrame(const Transition& transition, QSize devicePixels, double progress) {
  // Must come before the pictures are made: an empty size gives a null QImage, on which QPainter
  // cannot paint.
  if (devicePixels.isEmpty()) return QImage();
  return renderTransition(outgoingPicture(devicePixels), incomingPicture(devicePixels), transition, 0, progress);
}

void setTransitionPreviewRenderer(TransitionPreviewRenderer stand) { renderer() = std::move(stand); }

QImage renderTransitionPreview(const Transition& transition, QSize devicePixels, double progress) {
  if (renderer()) return renderer()(transition, devicePixels, progress);
  return transitionPreviewFrame(transition, devicePixels, progress);
}

}  // namespace kd
