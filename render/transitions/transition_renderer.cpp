#include "render/transitions/transition_renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "model/transition.h"

namespace kd {

QImage renderTransition(const QImage& from, const QImage& to, const Transition& /*transition*/, int /*fast*/,
                        double progress) {
  if (from.isNull()) return from;
  if (!std::isfinite(progress)) progress = 1.0;
  const QImage outgoing = from.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage incoming;
  if (to.isNull()) {
    incoming = QImage(outgoing.size(), QImage::Format_ARGB32_Premultiplied);
    incoming.fill(Qt::transparent);
  } else {
    incoming = to.size() == outgoing.size()
                   ? to
                   : to.scaled(outgoing.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    incoming = incoming.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const double p = std::clamp(progress, 0.0, 1.0);

  QImage canvas(outgoing.size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(0, 0, outgoing);
  painter.setOpacity(p);
  painter.drawImage(0, 0, incoming);
  painter.end();
  return canvas;
}

}  // namespace kd
