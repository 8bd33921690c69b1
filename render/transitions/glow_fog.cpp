// The glow pack's "fog_wipe" and its noise grids.

#include <algorithm>
#include <cmath>
#include <memory>

#include "render/transitions/glow_kernel.h"
#include "render/transitions/glow_transitions.h"
#include "render/transitions/transition_pixels.h"

namespace kd {

namespace {

using glow::S;

constexpr int kGridWidth = 96;
constexpr int kMaxGridRows = 4096;

// This thread's pair of grids, keyed by their row count alone.
struct FogCache {
  std::unique_ptr<FogNoiseGrid> shape, shade;
  int rows = 0;
  int builds = 0;
};

FogCache& fogCache() {
  thread_local FogCache cache;
  return cache;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

double octave(int row, int column, int size, int width, std::uint32_t seed) {
  const int n = std::max(1, width / size);
  const int ix = column / size, iy = row / size;
  const double fx = S(static_cast<double>(column % size) / size), fy = S(static_cast<double>(row % size) / size);
  const auto corner = [&](int X, int Y) {
    return cellHash(seed ^ (static_cast<std::uint32_t>(X % n) * 73856093u),
                    static_cast<std::uint32_t>(Y) * 19349663u + static_cast<std::uint32_t>(size));
  };
  return lerp(lerp(corner(ix, iy), corner(ix + 1, iy), fx), lerp(corner(ix, iy + 1), corner(ix + 1, iy + 1), fx), fy);
}

double gridSample(const FogNoiseGrid& g, double gx, double gy) {
  const double wrapped = gx - g.width * std::floor(gx / g.width);
  const int x0 = static_cast<int>(wrapped) % g.width, x1 = (x0 + 1) % g.width;
  const double fx = wrapped - static_cast<int>(wrapped);
  int y0, y1;
  double fy;
  if (!(gy <= g.rows - 1)) {
    y0 = y1 = g.rows - 1;
    fy = 0.0;
  } else {
    y0 = std::max(0, static_cast<int>(gy));
    fy = gy - y0;
    y1 = std::min(g.rows - 1, y0 + 1);
  }
  const float* top = &g.values[static_cast<size_t>(y0) * static_cast<size_t>(g.width)];
  const float* bottom = &g.values[static_cast<size_t>(y1) * static_cast<size_t>(g.width)];
  return ((top[x1] - top[x0]) * fx + top[x0]) * (1.0 - fy) + ((bottom[x1] - bottom[x0]) * fx + bottom[x0]) * fy;
}

}  // namespace

void buildFogNoiseGrid(FogNoiseGrid& grid, int width, int rows, std::uint32_t seed) {
  grid.width = std::clamp(width, 1, kMaxGridRows);
  grid.rows = std::clamp(rows, 1, kMaxGridRows);
  grid.values.assign(static_cast<size_t>(grid.width) * static_cast<size_t>(grid.rows), 0.0f);
  for (int i = 0; i < grid.rows; ++i)
    for (int e = 0; e < grid.width; ++e)
      grid.values[static_cast<size_t>(i) * static_cast<size_t>(grid.width) + static_cast<size_t>(e)] =
          static_cast<float>(0.5 * octave(i, e, 32, grid.width, seed) + 0.33 * octave(i, e, 12, grid.width, seed) +
                             0.17 * octave(i, e, 4, grid.width, seed));
}

int fogGridRows(QSize size) {
  const double rows = size.width() > 0 ? std::trunc(size.height() * 96.0 / size.width()) : 8.0;
  // Held at 4096 rows so a very tall sliver cannot ask for an unbounded grid.
  return static_cast<int>(std::clamp(rows, 8.0, static_cast<double>(kMaxGridRows)));
}

int fogGridCachedRows() { return fogCache().rows; }

int fogGridBuildCount() { return fogCache().builds; }

QImage renderFogWipe(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const int rows = fogGridRows(from.size());
  FogCache& cache = fogCache();
  if (!cache.shape || cache.rows != rows) {
    auto shape = std::make_unique<FogNoiseGrid>();
    auto shade = std::make_unique<FogNoiseGrid>();
    buildFogNoiseGrid(*shape, kGridWidth, rows, 11u);
    buildFogNoiseGrid(*shade, kGridWidth, rows, 29u);
    cache.shape = std::move(shape);
    cache.shade = std::move(shade);
    cache.rows = rows;
    ++cache.builds;
  }
  // The bands read the caller's grids through these references, never their own caches.
  const FogNoiseGrid& shapeGrid = *cache.shape;
  const FogNoiseGrid& shadeGrid = *cache.shade;
  const double D = 2.2 * p - 0.6, c = 96.0 * p * 0.6;
  return glow::perPixel(from, to, [&](int x, int y, quint32 f, quint32 t) {
    const double u = (x + 0.5) / W, gy = (y + 0.5) / H * rows;
    const double E = 0.5 * gridSample(shapeGrid, 96.0 * u - c, gy) + 0.7 * u;
    const quint32 base = fractionMix(f, t, S((D - E) / 0.14 + 0.5));
    const double F = 0.97 * S(1.0 - std::abs(E - D) / 0.36);
    if (F <= 0.0) return base;
    const double Nf = gridSample(shadeGrid, 1.7 * 96.0 * u - 2.2 * c, 1.7 * gy);
    const auto Y = static_cast<quint32>(Nf * 52.0 + 196.0);
    const quint32 fog = 0xff000000u | Y << 16 | std::min(255u, Y + 3) << 8 | std::min(255u, Y + 8);
    return fractionMix(base, fog, F);
  });
}

}  // namespace kd
