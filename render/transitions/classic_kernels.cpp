/*
 * Computes five kinds pixel by pixel. The remaps work out where each canvas pixel comes from and
 * read it through FadeSample; luma blends by a table built once a frame; ink draws a half-size
 * mask of blots, enlarges it and composites both pictures through it. Tables, blots and weights
 * are finished before the row bands start and are only read inside them, while a band writes just
 * the rows it was given, so no locks are needed. Rows are read as quint32, so the pictures and the
 * canvas must have 32-bit pixels.
 */
#include "render/transitions/classic_kernels.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/image_geometry.h"
#include "render/row_bands.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_rows.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

// Reads F and T at clamped integer coordinates, blended with weight K on T. The bits are taken once:
// this runs for every pixel.
struct FadeSample {
  // Keeps raw pointers and no reference to the pictures, so both must outlive the sampler and stay
  // unmodified while it is used.
  FadeSample(const QImage& f, const QImage& t, int weight)
      : from(f.constBits()),
        to(t.constBits()),
        fromStride(f.bytesPerLine()),
        toStride(t.bytesPerLine()),
        K(weight),
        lastX(f.width() - 1),
        lastY(f.height() - 1) {}
  quint32 operator()(int x, int y) const {
    // The limits come from F and serve T too, so T must be at least as large. With lastX = 1919, x
    // = -3 reads column 0 and x = 2000 reads column 1919.
    x = x < 0 ? 0 : x > lastX ? lastX : x;
    y = y < 0 ? 0 : y > lastY ? lastY : y;
    // T is read only when it has weight and F only when T has not taken over, so outside the fade
    // one picture is touched.
    const quint32 t = K > 0 ? reinterpret_cast<const quint32*>(to + y * toStride)[x] : 0u;
    if (K >= 256) return t;
    const quint32 f = reinterpret_cast<const quint32*>(from + y * fromStride)[x];
    return K <= 0 ? f : laneBlend(f, t, K);
  }
  const uchar* from;
  const uchar* to;
  qsizetype fromStride, toStride;
  int K;
  int lastX, lastY;
};

// Truncation towards zero, held inside the int range.
int truncated(double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); }

// Linear interpolation between entries half a pixel apart: r = 10.3 gives k = 20.6, so 0.4 of
// entry 20 and 0.6 of entry 21. The cap at size - 2 keeps i + 1 inside the table, which therefore
// needs two entries.
float lookup(const std::vector<float>& table, double r) {
  const double k = std::min(static_cast<double>(table.size()) - 2.0, 2.0 * r);
  const auto i = static_cast<size_t>(k);
  const float q0 = table[i], q1 = table[i + 1];
  return q0 + (q1 - q0) * static_cast<float>(k - static_cast<double>(i));
}

// Enough entries for radii up to D / 2. D = 2202.9 gives 2205 entries, and lookup's cap at 2203
// stands for radius 1101.5, just past 1101.45.
size_t radialTableLength(const ClassicFrame& f) { return static_cast<size_t>(std::floor(f.D)) + 3; }

void ripple(const ClassicFrame& f) {
  const double a = std::sin(kPi * f.p);
  const double A = std::min(f.W, f.H) * a * 0.035;
  const double kappa = 18.0 / f.D;
  const double phase = 12.0 * f.p;
  std::vector<float> table(radialTableLength(f));
  for (size_t i = 0; i < table.size(); ++i) {
    const double rho = static_cast<double>(i) / 2.0;
    // The displacement is stored divided by the radius because rippleRemap multiplies it by dx and
    // dy. Up to radius 1 the value for radius 1 is held, which avoids a division by zero at the
    // centre and joins the other branch without a step.
    table[i] = static_cast<float>(rho > 1.0 ? A * std::sin(2 * kPi * kappa * rho - phase) / rho
                                            : A * std::sin(2 * kPi * kappa - phase));
  }
  rippleRemap(f.canvas, A, remapFadeWeight(QStringLiteral("ripple"), f.p), f.from, f.to, f.cx, f.cy, table);
}

void swirl(const ClassicFrame& f) {
  const double theta = 3.0 * kPi * std::sin(kPi * f.p);
  const double Rs = 0.55 * f.D;
  const size_t n = radialTableLength(f);
  std::vector<float> cosines(n), sines(n);
  for (size_t i = 0; i < n; ++i) {
    // g falls from 1 at the centre to 0 at Rs, and the angle goes with its square. At p = 0.5 the
    // centre turns by 3 pi, a point at half of Rs by 0.75 pi, and points beyond Rs stay still.
    const double g = 1.0 - (static_cast<double>(i) / 2.0) / Rs;
    const double phi = g < 0.0 ? 0.0 : theta * g * g;
    // Cosine and sine are tabulated by radius so that the pixel loop needs no trigonometry.
    cosines[i] = static_cast<float>(std::cos(phi));
    sines[i] = static_cast<float>(std::sin(phi));
  }
  const FadeSample fade(f.from, f.to, remapFadeWeight(QStringLiteral("swirl"), f.p));
  const PixelRows out(f.canvas);
  const double cx = f.cx, cy = f.cy;
  const int w = f.Wi;
  runInRowBands(f.Hi, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = out[y];
      const double dy = y - cy;
      for (int x = 0; x < w; ++x) {
        // Near both ends the pixel is read in place: a minute turn could leave a coordinate just
        // below a whole number, and truncation would then shift it by a pixel.
        if (theta < 1e-6) {
          row[x] = fade(x, y);
          continue;
        }
        const double dx = x - cx;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double c = lookup(cosines, r), s = lookup(sines, r);
        // The rotation finds the source of a canvas pixel, not its destination, so no canvas pixel
        // is left unwritten.
        row[x] = fade(truncated(cx + dx * c - dy * s), truncated(cy + dx * s + dy * c));
      }
    }
  });
}

// The red copy moves right and the blue copy left. The alpha is the largest of the three samples'
// (forcing it opaque made transparent areas black and hid the tracks below), so every channel stays
// within it.
void rgbSplit(const ClassicFrame& f) {
  // Whole pixels, so channels are copied without interpolation. A canvas 1920 wide splits by 115
  // pixels at p = 0.5 and by none at the ends.
  const int o = truncated(f.W * std::sin(kPi * f.p) * 0.06);
  const FadeSample fade(f.from, f.to, remapFadeWeight(QStringLiteral("rgb_split"), f.p));
  const PixelRows out(f.canvas);
  const int w = f.Wi;
  runInRowBands(f.Hi, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = out[y];
      for (int x = 0; x < w; ++x) {
        const quint32 r = fade(x - o, y), g = fade(x, y), b = fade(x + o, y);
        const quint32 a = std::max({r >> 24, g >> 24, b >> 24});
        row[x] = (a << 24) | (r & 0x00ff0000u) | (g & 0x0000ff00u) | (b & 0x000000ffu);
      }
    }
  });
}

int luma(quint32 px) {
  // The weights add up to 256, so white gives exactly 255 and the result can index a table of 256
  // entries.
  return static_cast<int>((((px >> 16) & 255u) * 54u + ((px >> 8) & 255u) * 183u + (px & 255u) * 19u) >> 8);
}

void lumaKind(const ClassicFrame& f) {
  int table[256];
  for (int i = 0; i < 256; ++i) {
    // Bright levels start first. At p = 0.4 level 255 has v = 1.5 and is past its fade, while
    // level 0 has v = -0.5 and has not begun.
    const double v = (1.5 * f.p - (1.0 - i / 255.0) * 0.8) / 0.4;
    table[i] = static_cast<int>(std::lround(256.0 * smoothStep(v)));
  }
  // T goes in as the first picture, so its own brightness decides where it appears.
  blendByLumaTable(f.canvas, f.to, f.from, table);
}

void ink(QPainter& painter, const ClassicFrame& f) {
  // The blots sit at hashed places and need not cover the whole canvas, so the last stretch draws
  // T outright.
  if (f.p > 0.97) {
    painter.drawImage(QPointF(0, 0), f.to);
    return;
  }
  QImage mask(inkMaskSize(f.canvas.size()), QImage::Format_ARGB32_Premultiplied);
  renderInkMask(mask, inkBlots(f.p, f.W, f.H));
  const QImage stretched = resizedImage(mask, f.canvas.size());
  int strength = 218;
  // The ink fades out over the last fifth. It starts from 217.6, which rounds to 218, so there is
  // no jump at p = 0.8.
  if (f.p >= 0.8) strength = static_cast<int>(std::lround(217.6 * (1.0 - smoothStep((f.p - 0.8) / 0.2))));
  compositeInk(f.canvas, stretched, strength, f.from, f.to);
}

}  // namespace

int remapFadeWeight(const QString& type, double p) {
  const double v = type == QLatin1String("rgb_split") ? (p - 0.45) / 0.1 : (p - 0.4) / 0.2;
  return static_cast<int>(std::lround(256.0 * smoothStep(v)));
}

void rippleRemap(QImage& canvas, double amplitude, int K, const QImage& from, const QImage& to, double cx,
                 double cy, const std::vector<float>& table) {
  // lookup reads two neighbouring entries; with a shorter table the canvas is left as it was.
  if (table.size() < 2) return;
  const FadeSample fade(from, to, K);
  const PixelRows out(canvas);
  const int w = canvas.width();
  runInRowBands(canvas.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = out[y];
      const double dy = y - cy;
      for (int x = 0; x < w; ++x) {
        // The amplitude only decides whether to displace. The entries ripple builds already
        // contain it, so multiplying by it here would apply it twice.
        if (amplitude < 1e-6) {
          row[x] = fade(x, y);
          continue;
        }
        const double dx = x - cx;
        const double v = lookup(table, std::sqrt(dx * dx + dy * dy));
        row[x] = fade(truncated(x + dx * v), truncated(y + dy * v));
      }
    }
  });
}

void blendByLumaTable(QImage& canvas, const QImage& a, const QImage& b, const int table[256]) {
  const PixelRows out(canvas);
  const int w = canvas.width();
  runInRowBands(canvas.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const quint32* ra = constRow(a, y);
      const quint32* rb = constRow(b, y);
      quint32* row = out[y];
      for (int x = 0; x < w; ++x) {
        const int k = table[luma(ra[x])];
        // Weights at either end copy a pixel whole; only those between are blended.
        row[x] = k <= 0 ? rb[x] : k >= 256 ? ra[x] : laneBlend(rb[x], ra[x], k);
      }
    }
  });
}

QSize inkMaskSize(QSize canvas) {
  // Rounds up, so 1919 gives 960, and keeps at least one pixel each way.
  return QSize(std::max(1, (canvas.width() + 1) / 2), std::max(1, (canvas.height() + 1) / 2));
}

std::vector<InkBlot> inkBlots(double p, double W, double H) {
  const double D = std::hypot(W, H);
  std::vector<InkBlot> blots;
  for (std::uint32_t i = 0; i < 14; ++i) {
    // Starts lie between 0.1 and 0.55 and growth takes 0.45, so even the latest blot is full grown
    // at p = 1. The different second keys keep start, place and size independent.
    const double d = 0.1 + 0.45 * cellHash(i, 11);
    const double u = (p - d) / 0.45;
    if (u < 0.0) continue;
    const double s = smoothStep(u);
    if (s <= 0.0) continue;
    blots.push_back({cellHash(i, 13) * W, cellHash(i, 17) * H, D * (0.22 + 0.25 * cellHash(i, 19)) * s});
  }
  return blots;
}

void renderInkMask(QImage& mask, const std::vector<InkBlot>& blots) {
  struct Reach {
    double x, y, outer2, invRadius, invOuter;
  };
  std::vector<Reach> reaches;
  for (const InkBlot& b : blots) {
    // The ink reaches 12% past the reveal radius, which leaves a dark rim around the revealed
    // area. Blots without a radius are dropped before the reciprocals are taken.
    const double outer = 1.12 * b.radius;
    if (outer > 0.0) reaches.push_back({b.x, b.y, outer * outer, 1.0 / b.radius, 1.0 / outer});
  }
  const PixelRows out(mask);
  const int w = mask.width();
  runInRowBands(mask.height(), 4, [&](int begin, int end) {
    // Declared inside the band, so bands running at once do not share the list and its memory is
    // reused from row to row.
    std::vector<const Reach*> onRow;
    for (int i = begin; i < end; ++i) {
      quint32* row = out[i];
      const double Y = 2.0 * (i + 0.5);
      // Only the blots that reach this row, in list order.
      onRow.clear();
      for (const Reach& r : reaches)
        if ((Y - r.y) * (Y - r.y) < r.outer2) onRow.push_back(&r);
      for (int j = 0; j < w; ++j) {
        const double X = 2.0 * (j + 0.5);
        // h is the part still hidden and o the part still free of ink. Blots multiply into them,
        // so two that each reveal half leave a quarter hidden, whatever their order.
        double h = 1.0, o = 1.0;
        for (const Reach* blot : onRow) {
          const double d2 = (X - blot->x) * (X - blot->x) + (Y - blot->y) * (Y - blot->y);
          if (!(d2 < blot->outer2)) continue;
          const double delta = std::sqrt(d2);
          const double q = delta * blot->invRadius;
          // Fully revealed up to 0.9 of the radius, then a linear edge: q = 0.95 halves h.
          if (q <= 0.9)
            h = 0.0;
          else if (q < 1.0)
            h *= 1.0 - (1.0 - q) / 0.1;
          const double wr = delta * blot->invOuter;
          // Ink is full at the centre and thins outwards. Both pieces give 55 / 255 at wr = 0.85,
          // so they join without a step, and the second reaches 1 at the outer radius.
          if (wr < 1.0) o *= wr <= 0.85 ? (wr * 55.0 / 0.85) / 255.0 : 1.0 - (200.0 / 255.0) * (1.0 - wr) / 0.15;
        }
        const auto red = static_cast<quint32>((1.0 - h) * 255.0 + 0.5);
        const auto green = static_cast<quint32>((1.0 - o) * 255.0 + 0.5);
        row[j] = 0xff000000u | red << 16 | green << 8;
      }
    }
  });
}

void compositeInk(QImage& canvas, const QImage& mask, int strength, const QImage& from, const QImage& to) {
  const int k = std::clamp(strength, 0, 218);
  const PixelRows out(canvas);
  const int w = canvas.width();
  const int lastX = mask.width() - 1, lastY = mask.height() - 1;
  const int fromX = from.width() - 1, fromY = from.height() - 1, toX = to.width() - 1, toY = to.height() - 1;
  // A null picture has width 0 and so a last index of -1; the canvas is then left untouched.
  if (lastX < 0 || lastY < 0 || fromX < 0 || toX < 0) return;
  runInRowBands(canvas.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const quint32* m = constRow(mask, std::min(y, lastY));
      const quint32* rf = constRow(from, std::min(y, fromY));
      const quint32* rt = constRow(to, std::min(y, toY));
      quint32* row = out[y];
      for (int x = 0; x < w; ++x) {
        const quint32 mp = m[std::min(x, lastX)];
        const int G = static_cast<int>((mp >> 8) & 255u), R = static_cast<int>((mp >> 16) & 255u);
        // The small first term makes up for the division by 256: G = 255 and k = 218 give 1 + 217
        // = 218, so full ink reaches the full strength.
        const int g = G * k / 32768 + G * k / 256;
        quint32 f = rf[std::min(x, fromX)];
        if (g > 0) {
          // Colour only: the ink darkens what is there and keeps its coverage.
          f = scaledColour(f, static_cast<quint32>(256 - g));
        }
        // Stretches 0..255 to 0..256, so a fully revealed pixel gets weight 256.
        const int r = R + (R >> 7);
        row[x] = r <= 0 ? f : laneBlend(f, rt[std::min(x, toX)], r);
      }
    }
  });
}

bool drawClassicKernel(QPainter& painter, const QString& type, const ClassicFrame& frame) {
  if (type == QLatin1String("ripple"))
    ripple(frame);
  else if (type == QLatin1String("swirl"))
    swirl(frame);
  else if (type == QLatin1String("rgb_split"))
    rgbSplit(frame);
  else if (type == QLatin1String("luma"))
    lumaKind(frame);
  else if (type == QLatin1String("ink"))
    ink(painter, frame);
  else
    return false;
  return true;
}

}  // namespace kd
