// The impact pack's cartoon kinds: "comic_slam" with its halftone print, and "poof".

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "render/image_geometry.h"
#include "render/image_mix.h"
#include "render/row_bands.h"
#include "render/transitions/impact_transitions.h"
#include "render/transitions/picture_coverage.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_rows.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

constexpr quint32 kPaper = 0xfffff4e0u;  // a warm cream
constexpr quint32 kInk = 0xff1a1424u;

// c * A / 255 rounded, exact for A = 255.
quint32 scaled(quint32 c, quint32 A) { return (c * A + 127u) / 255u; }

struct Puff {
  QPointF centre;
  double radius;
};

}  // namespace

namespace {

// What the print of a w x h picture with cells c wide needs of every column: where its cell's sample
// lies and the squared distance of its centre from that sample, (x + 0.5 - cx)^2.
struct PrintColumns {
  std::vector<int> sample;
  std::vector<double> distance2;
};

PrintColumns printColumns(int w, double c) {
  PrintColumns columns;
  columns.sample.resize(static_cast<size_t>(w));
  columns.distance2.resize(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    const double cx = (std::trunc(x / c) + 0.5) * c;
    const double ex = x + 0.5 - cx;
    columns.sample[static_cast<size_t>(x)] = std::clamp(static_cast<int>(cx), 0, w - 1);
    columns.distance2[static_cast<size_t>(x)] = ex * ex;
  }
  return columns;
}

// The dot radius of a cell whose sample is q.
double dotRadius(quint32 q, double c) {
  const double l = (0.21 * ((q >> 16) & 255u) + 0.72 * ((q >> 8) & 255u) + 0.07 * (q & 255u)) / 255.0;
  return 0.62 * c * std::sqrt(std::max(0.0, 1.0 - l));
}

// The ink weight at squared distance d2 from a dot of radius r: 230 inside, 0 outside and
// trunc(230 m) on the edge, m = r - sqrt(d2) + 0.5. Away from the edge by more than a millionth of a
// pixel (far beyond the roundings of d2 and the bounds) the answer is known without the square root.
struct DotEdge {
  explicit DotEdge(double radius)
      : r(radius), outside(squared(radius + 0.5 + 1e-6)),
        inside(radius - 0.5 - 1e-6 > 0.0 ? squared(radius - 0.5 - 1e-6) : -1.0) {}
  static double squared(double v) { return v * v; }
  int weight(double d2) const {
    if (d2 >= outside) return 0;
    if (d2 <= inside) return 230;
    const double m = r - std::sqrt(d2) + 0.5;
    return m < 0.0 ? 0 : m > 1.0 ? 230 : static_cast<int>(230.0 * m);
  }
  double r, outside, inside;
};

}  // namespace

QImage comicPrint(const QImage& source) {
  const int w = source.width(), h = source.height();
  QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  const double c = std::max(4.0, 0.016 * std::min(w, h));
  const PrintColumns columns = printColumns(w, c);
  const PixelRows rows(out);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const quint32* in = constRow(source, y);
      quint32* row = rows[y];
      const double cy = (std::trunc(y / c) + 0.5) * c;
      const quint32* sampleRow = constRow(source, std::clamp(static_cast<int>(cy), 0, h - 1));
      const double ey = y + 0.5 - cy;
      const double ey2 = ey * ey;
      // The dot is the same along each cell of the row.
      int cell = -1;
      DotEdge dot(0.0);
      for (int x = 0; x < w; ++x) {
        const int at = columns.sample[static_cast<size_t>(x)];
        if (at != cell) {
          cell = at;
          dot = DotEdge(dotRadius(sampleRow[at], c));
        }
        const int k = dot.weight(columns.distance2[static_cast<size_t>(x)] + ey2);
        const quint32 P = in[x];
        const quint32 A = P >> 24;
        if (A == 0) {
          row[x] = 0;
          continue;
        }
        // The paper tone of an opaque pixel: 146 parts of it and 110 of the paper.
        const quint32 rb = ((((P & 0x00ff00ffu) * 146u + (kPaper & 0x00ff00ffu) * 110u) >> 8) & 0x00ff00ffu);
        const quint32 g = (((P >> 8) & 255u) * 146u + ((kPaper >> 8) & 255u) * 110u) >> 8;
        const quint32 inked = laneBlend(0xff000000u | rb | g << 8, kInk, k);
        // The print tones and inks the colour only; scaled by the source's alpha it stays a valid
        // premultiplied value and transparent areas stay transparent.
        row[x] = A == 255 ? inked
                          : A << 24 | scaled((inked >> 16) & 255u, A) << 16 | scaled((inked >> 8) & 255u, A) << 8 |
                                scaled(inked & 255u, A);
      }
    }
  });
  return out;
}

namespace {

// The slammed panel: its shadow and its two borders, then T, all drawn with the panel's transform. The
// frame round the panel stays as drawn; inside the panel's rectangle the borders' fill shows only where
// the print or T covers the frame, so around a smaller clip on an upper track the tracks below stay
// visible. printed is the print before the rays, null when both pictures are opaque: then they cover
// everything and the plain path is taken.
void drawComicPanel(QImage& out, const QImage& printed, const QImage& to, const QTransform& panel) {
  const double W = out.width(), H = out.height(), S = std::min(W, H);
  const double b2 = 0.03 * S, b1 = 0.016 * S;
  const auto fill = [&](QImage& target) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(panel);
    painter.fillRect(QRectF(-b2 + 0.9 * b2, -b2 + 1.1 * b2, W + 2 * b2, H + 2 * b2), QColor(0, 0, 0, 200));
    painter.fillRect(QRectF(-b2, -b2, W + 2 * b2, H + 2 * b2), QColor(18, 14, 22));
    painter.fillRect(QRectF(-b1, -b1, W + 2 * b1, H + 2 * b1), QColor(255, 250, 240));
  };
  if (printed.isNull()) {
    fill(out);
    drawImageTransformed(out, to, panel, 0.0, 1.0);
    return;
  }
  QImage borders = transparentPicture(out.size());
  fill(borders);
  QImage inside = transparentPicture(out.size());
  {
    QPainter painter(&inside);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(panel);
    painter.fillRect(QRectF(0, 0, W, H), Qt::white);
  }
  QImage coverage = printed.copy();
  drawImageTransformed(coverage, to, panel, 0.0, 1.0);
  holdToCoverage(borders, coverage, &inside);
  {
    QPainter painter(&out);
    painter.drawImage(0, 0, borders);
  }
  drawImageTransformed(out, to, panel, 0.0, 1.0);
}

}  // namespace

QImage renderComicSlam(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height(), S = std::min(W, H), D = std::hypot(W, H);
  QImage out = mixImages(from, comicPrint(from), smoothStep(p / 0.3));
  const double e = (p - 0.18) / 0.24;
  if (e <= 0.0) return out;
  double f = 0.0, h = 0.0, g = 7.0;
  if (e <= 1.0) {
    f = 1.0 - e * e * e;
    h = 28.0 * f;
    g = 7.0 * e * e * e;
  }
  double s = 0.8;
  const double d = (p - 0.62) / 0.38;
  if (d > 1.0) {
    s = 1.0;
    g = 0.0;
  } else if (d >= 0.0) {
    s = 0.8 + 0.2 * smoothStep(d);
    g *= 1.0 - smoothStep(d);
  }
  const double theta = h - g;
  const double m = (p - 0.42) / 0.18;
  const double o = m > 0.0 && m < 1.0 ? 0.03 * S * (1.0 - m) * (1.0 - m) : 0.0;
  const auto n = static_cast<std::uint32_t>(std::floor(45.0 * p));
  const double dx = (cellHash(n, 5) - 0.5) * 2.0 * o + 0.75 * W * f;
  const double dy = (cellHash(n, 6) - 0.5) * 2.0 * o - 1.15 * H * f;

  QTransform panel;
  panel.translate(W / 2 + dx, H / 2 + dy);
  panel.rotate(theta);
  panel.scale(s, s);
  panel.translate(-W / 2, -H / 2);
  const QImage printed = isOpaquePicture(out) && isOpaquePicture(to) ? QImage() : out.copy();
  {
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = (p - 0.36) / 0.4;
    const double b = w >= 0.0 && w <= 1.0 ? std::sin(w * kPi) : 0.0;
    if (b > 0.01) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(255, 255, 255, static_cast<int>(200.0 * b)));
      const double R0 = 0.6 * D;
      const QPointF C(W / 2, H / 2);
      for (std::uint32_t i = 0; i < 30; ++i) {
        const double alpha = (0.6 * cellHash(i, 7) + i) * 2.0 * kPi / 30.0;
        const double z = 0.012 + 0.012 * cellHash(i, 9);
        const double ri = (0.55 + 0.25 * cellHash(i, 8)) * R0;
        QPolygonF ray;
        ray << C + ri * QPointF(std::cos(alpha), std::sin(alpha))
            << C + R0 * QPointF(std::cos(alpha - z), std::sin(alpha - z))
            << C + R0 * QPointF(std::cos(alpha + z), std::sin(alpha + z));
        painter.drawPolygon(ray);
      }
    }
  }
  drawComicPanel(out, printed, to, panel);
  return out;
}

QImage renderPoof(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height(), S = std::min(W, H), D = std::hypot(W, H);
  const QPointF C(W / 2, H / 2);
  QImage out = (p < 0.5 ? from : to).copy();
  const double q = std::clamp(2.0 * (p - 0.5), 0.0, 1.0);
  const double sigma = p < 0.5 ? 1.0 : 1.0 + 0.8 * q;
  std::vector<Puff> puffs;
  for (std::uint32_t i = 0; i < 22; ++i) {
    const double t = (p - 0.15 * cellHash(i, 32)) / 0.3;
    if (t < 0.0) continue;
    const double g = t > 1.0 ? 1.0 : 1.0 + 2.70158 * std::pow(t - 1.0, 3) + 1.70158 * (t - 1.0) * (t - 1.0);
    const double v = (q - 0.3 * cellHash(i, 34)) / 0.6;
    const double fade = v < 0.0 ? 1.0 : v > 1.0 ? 0.0 : 1.0 - smoothStep(v);
    const double r = (0.16 + 0.12 * cellHash(i, 35)) * S * std::max(g, 0.0) * fade;
    if (r <= 0.5) continue;
    const double angle = 2.0 * kPi * cellHash(i, 31);
    const double delta = (0.1 + 0.5 * cellHash(i, 33)) * 0.5 * D * g * sigma;
    puffs.push_back({C + delta * QPointF(std::cos(angle), std::sin(angle)), r});
  }
  double K = 0.55 * D * smoothStep((p - 0.3) / 0.2);
  if (p >= 0.5) K *= 1.0 - smoothStep((p - 0.5) / 0.32);
  if (K > 0.5) {
    puffs.push_back({C, 0.62 * K});
    for (int j = 0; j < 8; ++j) {
      const double a = j * kPi / 4.0 + 0.3;
      puffs.push_back({C + 0.5 * K * QPointF(std::cos(a), std::sin(a)), 0.55 * K});
    }
  }
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double m = (p - 0.05) / 0.35;
  const double o = m >= 0.0 && m <= 1.0 ? std::sin(m * kPi) : 0.0;
  if (o > 0.01) {
    painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(230.0 * o)), std::max(0.01 * S, 1.5), Qt::SolidLine,
                        Qt::RoundCap, Qt::BevelJoin));
    const double a = S * (0.25 + 0.3 * smoothStep(p / 0.4));
    for (int k = 0; k < 10; ++k) {
      const double angle = 0.2 + k * kPi / 5.0;
      const QPointF dir(std::cos(angle), std::sin(angle));
      painter.drawLine(C + a * dir, C + (a + 0.09 * S * o) * dir);
    }
    painter.setPen(Qt::NoPen);
  }
  const auto circle = [&](QPointF centre, double r) { painter.drawEllipse(centre, r, r); };
  painter.setBrush(QColor(52, 48, 64));
  for (const Puff& puff : puffs) circle(puff.centre, puff.radius + std::max(0.008 * S, 1.5));
  painter.setBrush(QColor(206, 210, 226));
  for (const Puff& puff : puffs) circle(puff.centre, puff.radius);
  painter.setBrush(QColor(248, 248, 255));
  for (const Puff& puff : puffs)
    circle(puff.centre + QPointF(-0.14 * puff.radius, -0.16 * puff.radius), 0.78 * puff.radius);
  return out;
}

}  // namespace kd
