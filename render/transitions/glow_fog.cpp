// The glow pack's "fog_wipe" and its noise grids.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "render/transitions/glow_kernel.h"
#include "render/transitions/glow_transitions.h"
#include "render/transitions/transition_pixels.h"

namespace kd {

namespace {

using glow::S;

// Each octave size used below (32, 12 and 4) divides 96 evenly, which lets the noise wrap from the
// last column to the first without a seam. renderFogWipe and fogGridRows repeat the 96 as a
// literal, so they must change with it.
constexpr int kGridWidth = 96;
constexpr int kMaxGridRows = 4096;

// This thread's pair of grids, keyed by their row count alone.
struct FogCache {
  // Both stay null until the first build. The starting row count of 0 matches no request either,
  // since fogGridRows answers at least 8.
  std::unique_ptr<FogNoiseGrid> shape, shade;
  int rows = 0;
  int builds = 0;
};

FogCache& fogCache() {
  thread_local FogCache cache;
  return cache;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Value noise: hashed values on a lattice of size x size cells, blended with smoothed weights.
// Lattice columns wrap at n and rows do not. With size 32 and width 96, n is 3, so column 95
// blends lattice column 2 with column 3 % 3 = 0, the one column 0 starts from.
double octave(int row, int column, int size, int width, std::uint32_t seed) {
  const int n = std::max(1, width / size);
  const int ix = column / size, iy = row / size;
  const double fx = S(static_cast<double>(column % size) / size), fy = S(static_cast<double>(row % size) / size);
  // The octave's size is part of the key, so octaves sharing a seed do not hash the same keys at
  // the same corners.
  const auto corner = [&](int X, int Y) {
    return cellHash(seed ^ (static_cast<std::uint32_t>(X % n) * 73856093u),
                    static_cast<std::uint32_t>(Y) * 19349663u + static_cast<std::uint32_t>(size));
  };
  return lerp(lerp(corner(ix, iy), corner(ix + 1, iy), fx), lerp(corner(ix, iy + 1), corner(ix + 1, iy + 1), fx), fy);
}

// Where one column (x) or one row (y) reads a grid: its two cells and the weight of the second. The
// fog's grid coordinates depend on the column alone and on the row alone, so the pixel loop only
// combines a column's tap with a row's.
struct GridTap {
  int first = 0, second = 0;
  double weight = 0.0;
};

// Wraps a coordinate of either sign: -10 on 96 columns gives floor(-0.104) = -1 and so 86. A tiny
// negative gx can round up to exactly 96, which the remainder turns into column 0.
GridTap columnTap(const FogNoiseGrid& g, double gx) {
  const double wrapped = gx - g.width * std::floor(gx / g.width);
  const int x0 = static_cast<int>(wrapped) % g.width;
  return {x0, (x0 + 1) % g.width, wrapped - static_cast<int>(wrapped)};
}

// Rows clamp instead of wrapping. The negated test also sends NaN to the last row. The shade grid
// depends on this: with 54 rows, 1.7 · gy passes 53 a little below the middle of the picture, and
// the last row repeats from there on.
GridTap rowTap(const FogNoiseGrid& g, double gy) {
  if (!(gy <= g.rows - 1)) return {g.rows - 1, g.rows - 1, 0.0};
  const int y0 = std::max(0, static_cast<int>(gy));
  return {y0, std::min(g.rows - 1, y0 + 1), gy - y0};
}

double gridSample(const FogNoiseGrid& g, const GridTap& column, const GridTap& row) {
  const float* top = &g.values[static_cast<size_t>(row.first) * static_cast<size_t>(g.width)];
  const float* bottom = &g.values[static_cast<size_t>(row.second) * static_cast<size_t>(g.width)];
  const int x0 = column.first, x1 = column.second;
  const double fx = column.weight, fy = row.weight;
  return ((top[x1] - top[x0]) * fx + top[x0]) * (1.0 - fy) + ((bottom[x1] - bottom[x0]) * fx + bottom[x0]) * fy;
}

}  // namespace

// The three weights add up to 1, so the sum keeps to the range of cellHash. Coarse cells of 32
// dominate, and 12 and 4 add detail.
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

// Keeps grid cells about square on the picture: 1920 x 1080 gives 1080 · 96 / 1920 = 54 rows. A
// zero width gives 8.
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
  // Seeds and width are fixed, so the row count alone decides whether the pair can be reused. Both
  // grids are finished before the cache takes them; if an allocation throws, the old pair still
  // matches its row count.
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
  // With noise in 0..1 the field E below lies in 0..1.2, while D runs from -0.6 to 1.6. Both ends
  // therefore leave more than the fog's reach of 0.36 between them, giving pure F at p = 0 and
  // pure T at p = 1. c is the drift in grid columns, 57.6 by the end.
  const double D = 2.2 * p - 0.6, c = 96.0 * p * 0.6;
  const int w = from.width(), h = from.height();
  std::vector<GridTap> shapeColumns(static_cast<size_t>(w)), shadeColumns(static_cast<size_t>(w));
  std::vector<double> ramp(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    const double u = (x + 0.5) / W;
    shapeColumns[static_cast<size_t>(x)] = columnTap(shapeGrid, 96.0 * u - c);
    // Finer and faster than the shape grid, so the shading slides against the fog's outline. The
    // coordinate runs past 96 columns and relies on columnTap's wrapping.
    shadeColumns[static_cast<size_t>(x)] = columnTap(shadeGrid, 1.7 * 96.0 * u - 2.2 * c);
    ramp[static_cast<size_t>(x)] = 0.7 * u;
  }
  std::vector<GridTap> shapeRows(static_cast<size_t>(h)), shadeRows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const double gy = (y + 0.5) / H * rows;
    shapeRows[static_cast<size_t>(y)] = rowTap(shapeGrid, gy);
    shadeRows[static_cast<size_t>(y)] = rowTap(shadeGrid, 1.7 * gy);
  }
  return glow::perPixel(from, to, [&](int x, int y, quint32 f, quint32 t) {
    const auto column = static_cast<size_t>(x), row = static_cast<size_t>(y);
    const double E = 0.5 * gridSample(shapeGrid, shapeColumns[column], shapeRows[row]) + ramp[column];
    // F turns into T over a band 0.14 wide centred on E = D, where the mix is one half.
    const quint32 base = fractionMix(f, t, S((D - E) * (1.0 / 0.14) + 0.5));
    const double F = 0.97 * S(1.0 - std::abs(E - D) * (1.0 / 0.36));
    if (F <= 0.0) return base;
    const double Nf = gridSample(shadeGrid, shadeColumns[column], shadeRows[row]);
    // The caps keep a channel from carrying into its neighbour: Y = 248 would make blue 256.
    const auto Y = static_cast<quint32>(Nf * 52.0 + 196.0);
    const quint32 fog = 0xff000000u | Y << 16 | std::min(255u, Y + 3) << 8 | std::min(255u, Y + 8);
    return fractionMix(base, fog, F);
  });
}

}  // namespace kd
