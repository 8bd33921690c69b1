// The impact pack's light kinds: "flash_stack" and "lightning".

#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "render/image_geometry.h"
#include "render/row_bands.h"
#include "render/transitions/impact_transitions.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_rows.h"

namespace kd {

namespace {

const QColor kFlashWhite(255, 252, 246);

// Each colour channel v becomes A - v; the alpha A is kept.
QImage negative(const QImage& picture) {
  QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(out);
  const int w = picture.width();
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const quint32* in = constRow(picture, y);
      quint32* row = rows[y];
      for (int x = 0; x < w; ++x) {
        const quint32 a = in[x] >> 24;
        const quint32 spread = a << 16 | a << 8 | a;
        row[x] = (in[x] & 0xff000000u) | (spread - (in[x] & 0x00ffffffu));
      }
    }
  });
  return out;
}

QTransform aboutCentre(double W, double H, double ox, double oy, double angle, double zoom) {
  QTransform m;
  m.translate(W / 2 + ox, H / 2 + oy);
  m.rotate(angle);
  m.scale(zoom, zoom);
  m.translate(-W / 2, -H / 2);
  return m;
}

// The painter's fill of the whole picture with colour, one painter a row band over the band's own
// rows: a solid fill of whole pixels blends every pixel alike wherever its band starts.
void fillInBands(QImage& image, const QColor& colour) {
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  runPaintingInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    QImage band(bits + begin * stride, image.width(), end - begin, stride, image.format());
    QPainter painter(&band);
    painter.fillRect(band.rect(), colour);
  });
}

void fill(QImage& image, QColor colour, int alpha) {
  if (alpha <= 0) return;
  colour.setAlpha(std::min(alpha, 255));
  fillInBands(image, colour);
}

void strokeBolt(QPainter& painter, const QList<QPointF>& points, int count) {
  QPolygonF line;
  for (int i = 0; i < std::min(count, int(points.size())); ++i) line << points[i];
  painter.drawPolyline(line);
}

// The bolt's main line and branches, each drawn up to its count of points, and the glow g.
struct Bolts {
  QList<QPointF> main;
  int mainCount = 0;
  QList<QList<QPointF>> branches;
  QList<int> branchCounts;
  double glow = 1.0, S = 1.0;
};

// The bolts stroked three times (wide blue, light blue, thin white) in Plus mode, one painter a row
// band: each painter has a picture over out's pixels at the frame's full size clipped to the band's
// rows, so the strokes rasterise as on one painter over out.
void strokeBoltsInBands(QImage& out, const Bolts& bolts) {
  const struct {
    QColor colour;
    double alpha, width;
  } pens[] = {{QColor(80, 110, 255), 70, 0.045}, {QColor(150, 180, 255), 170, 0.016}, {QColor(255, 255, 255), 255, 0.005}};
  uchar* bits = out.bits();
  runPaintingInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    QImage view(bits, out.width(), out.height(), out.bytesPerLine(), out.format());
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRect(0, begin, out.width(), end - begin));
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const auto& pen : pens) {
      QColor colour = pen.colour;
      colour.setAlpha(static_cast<int>(pen.alpha * bolts.glow));
      painter.setPen(QPen(QBrush(colour), std::max(1.0, pen.width * bolts.S), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      strokeBolt(painter, bolts.main, bolts.mainCount);
      for (qsizetype b = 0; b < bolts.branches.size(); ++b) strokeBolt(painter, bolts.branches[b], bolts.branchCounts[b]);
    }
  });
}

}  // namespace

QList<QPointF> lightningBoltPath(int seed, int passes, QPointF start, QPointF end, double amplitude) {
  QList<QPointF> points{start, end};
  auto k = static_cast<std::uint32_t>(seed);
  double a = amplitude;
  for (int pass = 0, n = std::clamp(passes, 1, 16); pass < n; ++pass) {
    QList<QPointF> next;
    next.reserve(points.size() * 2 - 1);
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
      const QPointF P = points[i], Q = points[i + 1];
      next.append(P);
      const QPointF v = Q - P;
      const double l = std::max(std::hypot(v.x(), v.y()), 1e-6);
      const QPointF normal(-v.y() / l, v.x() / l);
      const double r = cellHash(k, static_cast<std::uint32_t>(i));
      next.append((P + Q) / 2.0 + normal * ((r - 0.5) * 2.0 * a));
    }
    next.append(points.last());
    points = next;
    a *= 0.55;
    k += 977u;
  }
  return points;
}

// On a transparent ground: the old black one hid the tracks below wherever the pictures are
// transparent. The white phases are painted as before.
QImage renderFlashStack(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height(), S = std::min(W, H);
  QImage out = transparentPicture(from.size());
  if (p < 0.3) {
    const double u = p / 0.3;
    drawImageTransformed(out, from, aboutCentre(W, H, 0, 0, 0, 1.0 + 0.07 * u * u * u), 0.0, 1.0);
    fill(out, kFlashWhite, static_cast<int>(235.0 * smoothStep((p - 0.16) / 0.14)));
  } else if (p < 0.37) {
    fill(out, kFlashWhite, 255);
  } else if (p < 0.55) {
    const bool first = p < 0.46;
    const QImage n = negative(first ? from : to);
    const double ox = first ? -0.012 * S : 0.012 * S, oy = first ? 0.006 * S : -0.008 * S;
    drawImageTransformed(out, n, aboutCentre(W, H, ox, oy, 0, 1.07), 0.0, 1.0);
  } else {
    const double w = (p - 0.55) / 0.45;
    const double kappa = (1 - w) * (1 - w) * (1 - w);
    const double a = 0.036 * S * kappa;
    const auto n = static_cast<std::uint32_t>(std::floor(40.0 * p));
    const double dx = (cellHash(n, 1) - 0.5) * 2 * a, dy = (cellHash(n, 2) - 0.5) * 2 * a;
    const double angle = (cellHash(n, 3) - 0.5) * 3 * kappa;
    drawImageTransformed(out, to, aboutCentre(W, H, dx, dy, angle, 1.0 + 0.08 * kappa), 0.0, 1.0);
    fill(out, kFlashWhite, static_cast<int>(220.0 * (1.0 - smoothStep(4.0 * w))));
  }
  return out;
}

QImage renderLightningStrike(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height(), S = std::min(W, H);
  QImage out = (p < 0.5 ? from : to).copy();
  if (p < 0.5) {
    const int alpha = static_cast<int>(110.0 * smoothStep(p / 0.35));
    if (alpha > 0) fillInBands(out, QColor(8, 10, 30, alpha));
  }
  const auto step = static_cast<std::uint32_t>(std::floor(40.0 * p));
  const bool bolt = p > 0.3 && p < 0.72 && (p < 0.5 || cellHash(step, 51) > 0.3);
  if (bolt) {
    Bolts bolts;
    const double R = smoothStep((p - 0.3) / 0.15);
    bolts.main = lightningBoltPath(7, 6, QPointF(0.42 * W, -0.05 * S), QPointF(0.58 * W, H + 0.05 * S), 0.16 * W);
    bolts.mainCount = std::max(2, static_cast<int>(std::ceil(65.0 * R)));
    for (int i = 0; i < 3; ++i) {
      const int j = static_cast<int>((0.3 + 0.2 * i) * 65);
      if (!(j < 65.0 * R)) continue;
      const QPointF reach((i == 1 ? -0.18 : 0.18) * W, 0.22 * H);
      bolts.branches.append(lightningBoltPath(100 + i, 4, bolts.main[j], bolts.main[j] + reach, 0.05 * W));
      bolts.branchCounts.append(std::max(2, static_cast<int>(std::ceil(17.0 * smoothStep((65.0 * R - j) / 12.0)))));
    }
    bolts.glow = p < 0.5 ? 1.0 : 1.0 - smoothStep((p - 0.5) / 0.22);
    bolts.S = S;
    strokeBoltsInBands(out, bolts);
  }
  double h = 0.0;
  if (p >= 0.43 && p < 0.47)
    h = smoothStep((p - 0.43) / 0.04);
  else if (p >= 0.47 && p < 0.53)
    h = 1.0;
  else if (p >= 0.53)
    h = std::exp(-(p - 0.53) / 0.05);
  if (h > 0.004) fillInBands(out, QColor(228, 236, 255, static_cast<int>(245.0 * h)));
  return out;
}

}  // namespace kd
