#include "render/transitions/pattern_transitions.h"

#include <QPainter>
#include <QTransform>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "model/transition.h"
#include "render/row_bands.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_rows.h"
#include "render/transitions/transition_settings.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

// Every pixel of a new picture from the pixel row of F and T: row(y, f, t, out).
using PatternRow = std::function<void(int y, const quint32* f, const quint32* t, quint32* out)>;

QImage maskKind(const QImage& from, const QImage& to, const PatternRow& row) {
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(out);
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) row(y, constRow(from, y), constRow(to, y), rows[y]);
  });
  return out;
}

// The columns [lo, hi) of a w-pixel row outside which a linear value a + b x (b != 0) lies below
// `below` on one side and above `above` on the other, with two columns of margin for rounding.
void columnsBetween(int w, double a, double b, double below, double above, int* lo, int* hi) {
  if (b == 0.0) {
    *lo = 0;
    *hi = w;
    return;
  }
  const double x0 = (below - a) / b, x1 = (above - a) / b;
  *lo = static_cast<int>(std::clamp(std::floor(std::min(x0, x1)) - 2.0, 0.0, static_cast<double>(w)));
  *hi = static_cast<int>(std::clamp(std::ceil(std::max(x0, x1)) + 2.0, 0.0, static_cast<double>(w)));
}

// One row of a soft edge whose weight on T, m(x), is linear in x (slope b): the columns outside the
// edge are copied from F or T whole, and only the edge's own columns are blended.
template <typename Weight>
void rampRow(int w, double a, double b, const Weight& m, const quint32* f, const quint32* t, quint32* out) {
  int lo, hi;
  columnsBetween(w, a, b, 0.0, 1.0, &lo, &hi);
  const auto side = [&](int x) { return m(x) > 0.0 ? t : f; };
  if (lo > 0) std::copy(side(lo - 1), side(lo - 1) + lo, out);
  for (int x = lo; x < hi; ++x) out[x] = fractionMix(f[x], t[x], m(x));
  if (hi < w) std::copy(side(hi) + hi, side(hi) + w, out + hi);
}

QImage tiles(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const QSize grid = tileGrid(W, H);
  const int R = grid.height();
  const double tw = W / 8.0, th = H / R;
  std::vector<double> growth(static_cast<size_t>(8 * R));
  for (int r = 0; r < R; ++r)
    for (int c = 0; c < 8; ++c)
      growth[static_cast<size_t>(r * 8 + c)] =
          smoothStep((p - 0.6 * cellHash(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(31 * r))) / 0.4);
  const int w = from.width();
  // Each column's tile and distance from its centre, once for all rows.
  std::vector<int> column(static_cast<size_t>(w));
  std::vector<double> columnDistance(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    const int c = std::min(7, static_cast<int>(x / tw));
    column[static_cast<size_t>(x)] = c;
    columnDistance[static_cast<size_t>(x)] = std::min(1.0, std::abs(x + 0.5 - (c + 0.5) * tw) / (0.5 * tw));
  }
  return maskKind(from, to, [&](int y, const quint32* f, const quint32* t, quint32* out) {
    const int r = std::min(static_cast<int>(y / th), R - 1);
    // Held at the tile's edge: where th is not whole a pixel centre can lie past it and would never
    // turn, leaving lines of F that pop at the cut. The same for the columns above.
    const double dy = std::min(1.0, std::abs(y + 0.5 - (r + 0.5) * th) / (0.5 * th));
    const double* g = &growth[static_cast<size_t>(r * 8)];
    for (int x = 0; x < w; ++x)
      out[x] = g[column[static_cast<size_t>(x)]] >= std::max(columnDistance[static_cast<size_t>(x)], dy) ? t[x] : f[x];
  });
}

QImage slices(const QImage& from, const QImage& to, double p) {
  const int w = from.width(), h = from.height();
  return maskKind(from, to, [&](int y, const quint32* f, const quint32* t, quint32* out) {
    const int k = static_cast<int>((10LL * y) / h);
    const double m = 1.0 - smoothStep(1.5 * p - 0.05 * k);
    long long o = std::llround(w * m);
    if (k % 2 == 0) o = -o;
    for (int x = 0; x < w; ++x) {
      const long long xs = x - o;
      out[x] = xs >= 0 && xs < w ? t[xs] : f[x];
    }
  });
}

QImage polkaDots(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const double c = W / 12.0, rmax = 0.75 * c;
  const int w = from.width();
  return maskKind(from, to, [&](int y, const quint32* f, const quint32* t, quint32* out) {
    const int j = static_cast<int>(y / c);
    const double cy = (j + 0.5) * c;
    for (int x = 0; x < w; ++x) {
      const int i = static_cast<int>(x / c);
      const double delay = 0.25 * (i / 12.0 + c * j / H);
      const double r = rmax * smoothStep(2.0 * (p - delay));
      const double ex = x + 0.5 - (i + 0.5) * c, ey = y + 0.5 - cy;
      const double m = r - std::sqrt(ex * ex + ey * ey) + 0.5;
      out[x] = fractionMix(f[x], t[x], m);
    }
  });
}

QImage diagonalWipe(const QImage& from, const QImage& to, double p, int d) {
  const double W = from.width(), H = from.height();
  const double e = smoothStep(p) * 1.16 - 0.08;
  const bool mirrorX = d == 1 || d == 3;
  const bool mirrorY = d >= 2;
  const int w = from.width();
  return maskKind(from, to, [&](int y, const quint32* f, const quint32* t, quint32* out) {
    const double v = mirrorY ? 1.0 - y / H : y / H;
    const auto m = [&](int x) {
      const double u = mirrorX ? 1.0 - x / W : x / W;
      return (e - (u + v) * 0.5) / 0.08 + 0.5;
    };
    const double slope = (mirrorX ? 0.5 : -0.5) / (W * 0.08);
    rampRow(w, m(0), slope, m, f, t, out);
  });
}

QImage lightSweep(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const double e = smoothStep(p) * 1.3 - 0.15;
  const double strength = std::sin(p * kPi);
  const int w = from.width();
  const double slope = -0.85 / (W * 0.03);
  QImage out = maskKind(from, to, [&](int y, const quint32* f, const quint32* t, quint32* row) {
    const double lean = 0.15 * (1.0 - y / H);
    const auto m = [&](int x) { return (e - (0.85 * x / W + lean)) / 0.03 + 0.5; };
    rampRow(w, m(0), slope, m, f, t, row);
  });
  if (!(strength >= 0.01)) return out;
  // Light only where z = s exp(-((q - e) / 0.06)^2) can reach 0.01.
  const double reach = 0.06 * std::sqrt(std::max(0.0, std::log(strength / 0.01)));
  const PixelRows rows(out);
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = rows[y];
      const double lean = 0.15 * (1.0 - y / H);
      int lo, hi;
      columnsBetween(w, lean - e, 0.85 / W, -reach, reach, &lo, &hi);
      for (int x = lo; x < hi; ++x) {
        const double q = 0.85 * x / W + lean;
        const double z = strength * std::exp(-((q - e) / 0.06) * ((q - e) / 0.06));
        if (z < 0.01) continue;
        const quint32 px = row[x];
        const int A = static_cast<int>(px >> 24);
        const auto add = [&](int shift, double light) {
          const int v = static_cast<int>(((px >> shift) & 255u) + light * z);
          return static_cast<quint32>(std::min(A, v)) << shift;
        };
        row[x] = (px & 0xff000000u) | add(16, 240.0) | add(8, 228.0) | add(0, 204.0);
      }
    }
  });
  return out;
}

QImage noiseDissolve(const QImage& from, const QImage& to, double p) {
  const int b = noiseBlockSize(from.width(), from.height());
  const int w = from.width();
  const int columns = (w + b - 1) / b;
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(out);
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    // Each pixel's weight, built once for each row of blocks; weight 0 gives F's pixel and 256 T's
    // through the blend itself.
    std::vector<int> weights(static_cast<size_t>(w));
    std::uint32_t built = 0;
    bool any = false;
    for (int y = begin; y < end; ++y) {
      const auto j = static_cast<std::uint32_t>(y / b);
      if (!any || j != built) {
        for (int i = 0; i < columns; ++i) {
          const double m = (1.12 * p - cellHash(static_cast<std::uint32_t>(i), 7919u * j)) / 0.12;
          // 0 at or below 0, 256 from 1 on, trunc(256 m + 0.5) between, clamped as a whole number so
          // that no pixel branches on a pattern that is random by design (m lies within -9..10).
          const int k = std::clamp(static_cast<int>(256.0 * m + 0.5), 0, 256);
          std::fill(weights.begin() + std::min(w, i * b), weights.begin() + std::min(w, (i + 1) * b), k);
        }
        built = j;
        any = true;
      }
      laneBlendRow(constRow(from, y), constRow(to, y), weights.data(), rows[y], w);
    }
  });
  return out;
}

// Where the painter's smooth stretch of a W x H picture onto the columns [left, left + w) of a frame
// of its size reads, for a stretch by at most two: the painter walks each drawn row in 16.16 fixed
// point from the first drawn column's centre, stepped by the scale, through the inverse of its map
// moved by 1/65536 (its rounding guard), and mixes with 8-bit weights, first the two source rows
// (the guard puts every row 1/256 of the way from the row above), then the two source columns.
// Wider squeezes take another walk and are left to the painter.
struct StretchWalk {
  int first = 0, end = 0;   // drawn columns [first, end)
  std::vector<int> lower, upper;  // per drawn column: its two source columns, clamped
  std::vector<int> weight;        // and the weight of the second, 0..255
  QTransform inverse;
};

constexpr int kFixed = 1 << 16;

bool stretchWalk(int width, double left, double w, StretchWalk* walk) {
  QTransform map;
  map.translate(left, 0);
  map.scale(w / width, 1.0);
  QTransform guard;
  guard.translate(1.0 / kFixed, 1.0 / kFixed);
  walk->inverse = (guard * map).inverted();
  const QTransform& m = walk->inverse;
  const int step = static_cast<int>(m.m11() * kFixed);
  if (step <= 0 || step > 2 * kFixed) return false;
  walk->first = std::clamp(static_cast<int>(std::floor(left + 0.5)), 0, width);
  walk->end = std::clamp(static_cast<int>(std::floor(left + w + 0.5)), walk->first, width);
  const int n = walk->end - walk->first;
  walk->lower.resize(static_cast<size_t>(n));
  walk->upper.resize(static_cast<size_t>(n));
  walk->weight.resize(static_cast<size_t>(n));
  // No shear: the walk along the columns is the same on every row.
  int fx = static_cast<int>((m.m11() * (walk->first + 0.5) + m.dx()) * kFixed) - kFixed / 2;
  for (int i = 0; i < n; ++i, fx += step) {
    walk->lower[static_cast<size_t>(i)] = std::clamp(fx >> 16, 0, width - 1);
    walk->upper[static_cast<size_t>(i)] = std::clamp((fx >> 16) + 1, 0, width - 1);
    walk->weight[static_cast<size_t>(i)] = (fx & 0xffff) >> 8;
  }
  return true;
}

// Row y of the stretch: each drawn column mixes the two source rows at its two source columns, then
// the two columns (the painter's order). Every source column's row mix is made once into `mixed`
// (a row of the picture's width; `weights` as long): neighbouring drawn columns share their source
// columns.
void stretchRow(const QImage& picture, const StretchWalk& walk, int y, quint32* row, quint32* mixed, int* weights) {
  const int width = picture.width(), height = picture.height();
  const double cy = y + 0.5;
  const QTransform& m = walk.inverse;
  const int fy = static_cast<int>((m.m22() * cy + m.dy()) * kFixed) - kFixed / 2;
  int y1 = fy >> 16, y2 = y1 + 1;
  if (y1 < 0) y1 = y2 = 0;
  if (y1 >= height - 1) y1 = y2 = height - 1;
  const int down = (fy & 0xffff) >> 8;
  std::fill(row, row + walk.first, 0u);
  const int n = walk.end - walk.first;
  if (n > 0) {
    const int lo = walk.lower.front(), hi = walk.upper.back() + 1;
    std::fill(weights, weights + (hi - lo), down);
    laneBlendRow(constRow(picture, y1) + lo, constRow(picture, y2) + lo, weights, mixed + lo, hi - lo);
    laneBlendGathered(mixed, walk.lower.data(), walk.upper.data(), walk.weight.data(), row + walk.first, n);
  }
  std::fill(row + walk.end, row + width, 0u);
}

// The old black ground is left out (here and in "shutter"): on an upper track it hid the tracks
// below; over the compositor's black canvas the look is the same.
QImage squeeze(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const QImage& picture = p < 0.5 ? from : to;
  const double w = std::max(1.0, p < 0.5 ? W * (1.0 - smoothStep(2.0 * p)) : W * smoothStep(2.0 * p - 1.0));
  const PixelRows rows(out);
  const int width = from.width();
  // Unstretched the painter copies the picture.
  if (w == W) {
    out = picture.copy();
    return out;
  }
  StretchWalk walk;
  if (stretchWalk(width, (W - w) / 2.0, w, &walk)) {
    runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
      std::vector<quint32> mixed(static_cast<size_t>(width));
      std::vector<int> weights(static_cast<size_t>(width));
      for (int y = begin; y < end; ++y) stretchRow(picture, walk, y, rows[y], mixed.data(), weights.data());
    });
    return out;
  }
  // The painter's smooth draw, one painter a band on a picture over the band's own rows: the
  // painter is single-threaded, and moved up by whole rows it samples each row exactly as one
  // painter over the whole picture does.
  runPaintingInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    QImage band(reinterpret_cast<uchar*>(rows[begin]), width, end - begin, rows.stride, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    QPainter painter(&band);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(0, -begin);
    painter.drawImage(QRectF((W - w) / 2.0, 0, w, H), picture, QRectF(picture.rect()));
  });
  return out;
}

QImage shutter(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  QImage out = transparentPicture(from.size());
  const double a = p < 0.5 ? 1.0 - smoothStep(2.0 * p) : smoothStep(2.0 * p - 1.0);
  const double rho = std::hypot(W, H) * 0.5 / 0.8660254037844387 * 1.02 * a;
  const double phi = 0.8 * kPi * p;
  if (rho <= 0.0) return out;
  QPainterPath path;
  for (int i = 0; i < 6; ++i) {
    const double theta = i * kPi / 3.0 + phi;
    const QPointF corner(W / 2.0 + rho * std::cos(theta), H / 2.0 + rho * std::sin(theta));
    if (i == 0)
      path.moveTo(corner);
    else
      path.lineTo(corner);
  }
  path.closeSubpath();
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(path, Qt::ReplaceClip);
  painter.drawImage(QPointF(0, 0), p < 0.5 ? from : to);
  return out;
}

}  // namespace

bool isPatternTransition(const QString& type) {
  static const QStringList ids = {QStringLiteral("tiles"),         QStringLiteral("slices"),
                                  QStringLiteral("polka_dots"),    QStringLiteral("diagonal_wipe"),
                                  QStringLiteral("light_sweep"),   QStringLiteral("noise_dissolve"),
                                  QStringLiteral("squeeze"),       QStringLiteral("shutter")};
  return ids.contains(type);
}

QSize tileGrid(double W, double H) {
  const double rows = W > 0.0 ? std::round(8.0 * H / W) : 2.0;
  return QSize(8, static_cast<int>(std::max(rows, 2.0)));
}

int noiseBlockSize(double W, double H) {
  return std::max(1, static_cast<int>(std::lround(std::min(W, H) / 540.0)));
}

QImage renderPatternTransition(const QImage& from, const QImage& to, const Transition& transition, double p) {
  const QString& type = transition.type;
  if (type == QLatin1String("tiles")) return tiles(from, to, p);
  if (type == QLatin1String("slices")) return slices(from, to, p);
  if (type == QLatin1String("polka_dots")) return polkaDots(from, to, p);
  if (type == QLatin1String("diagonal_wipe")) return diagonalWipe(from, to, p, transitionDirection(transition));
  if (type == QLatin1String("light_sweep")) return lightSweep(from, to, p);
  if (type == QLatin1String("noise_dissolve")) return noiseDissolve(from, to, p);
  if (type == QLatin1String("squeeze")) return squeeze(from, to, p);
  if (type == QLatin1String("shutter")) return shutter(from, to, p);
  return QImage();
}

}  // namespace kd
