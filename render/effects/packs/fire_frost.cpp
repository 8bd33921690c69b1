/*
 * Draws flames along the bottom edge and ice growing in from all edges. Both effects work out
 * smooth noise on a reduced grid in parallel bands, then stretch that grid over the picture with
 * precomputed column and row steps while changing the pixels in place. The flames depend on time
 * and are redone for each call, whereas the ice depends on grid size and amount alone and is kept
 * between calls. Frost also needs a blurred copy of the picture, taken before any pixel is
 * changed. Its inner loops exist for one float and for four lanes, and the two forms must keep the
 * same arithmetic, or the last columns of a row would differ from the rest.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/effects/packs/kept_fields.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// Rows the flames cover, rounded up and never below 1, because applyFireEdge divides by the
// result. A height of 0 still gives one row.
int flameHeight(int pictureHeight, double height) {
  const double f = std::ceil(double(pictureHeight) * clampFinite(height, 0.0, 1.0));
  return std::clamp(int(f), 1, std::max(pictureHeight, 1));
}

// Per-column steps of a grid stretched over the picture's width.
std::vector<GridStep> columnSteps(int pictureWidth, int gridWidth) {
  // A negative width would turn into a huge unsigned size without the clamp.
  std::vector<GridStep> steps(std::size_t(std::max(pictureWidth, 0)));
  for (int x = 0; x < pictureWidth; ++x) {
    // Maps pixel centres to grid coordinates in which cell centres are whole numbers, hence the
    // half added and the half taken off. With 1920 pixels over 420 cells, pixel 960 lands at 960.5
    // / 1920 * 420 - 0.5, about 209.6.
    steps[std::size_t(x)] = gridStep((float(x) + 0.5f) / float(pictureWidth) * float(gridWidth) - 0.5f, gridWidth);
  }
  return steps;
}

}  // namespace

// Uses the same flameHeight as applyFireEdge, so the grid has the proportions of the band it is
// stretched over.
QSize fireGridSize(QSize picture, double height) {
  return reducedSize(QSize(picture.width(), flameHeight(picture.height(), height)), 420);
}

QSize frostGridSize(QSize picture) {
  return reducedSize(picture, 900);
}

// Fills a grid with flame strength for the bottom band, then adds flame and glow light to the rows
// from glowTop down. The format conversion comes before the early returns because callers are
// promised premultiplied ARGB32 even when nothing is drawn.
void applyFireEdge(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const float intensity = float(clampFinite(packNumber(values, "intensity"), 0.0, 1.5));
  if (!(intensity > 0.0f)) return;  // the flames and the glow both scale with it
  const int W = picture.width(), H = picture.height();
  const double height = packNumber(values, "height");
  // Speed scales the whole elapsed time, so a speed of 2 at 3 seconds shows the flames of T = 6.
  const float T = float(clampFinite(packNumber(values, "speed"), 0.0, 3.0) * packSeconds(context));
  const int F = flameHeight(H, height), flameTop = H - F;
  // The glow reaches 2.2 flame heights up from the bottom, cut off at the top of the picture. With
  // H = 1080 and F = 378 the flames start at row 702 and the glow at row 249.
  const int glowTop = std::max(0, H - int(2.2 * double(F)));
  const QSize grid = fireGridSize(picture.size(), height);
  const int gw = grid.width(), gh = grid.height();
  // Measures horizontal positions in flame heights, so tongues keep their proportions on wide and
  // narrow pictures alike.
  const float aspect = float(W) / float(F);
  std::vector<float> field(std::size_t(gw) * std::size_t(gh));
  runGridBands(gh, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      // Height within the band, from near 1 in the top grid row to near 0 in the bottom one.
      const float c = 1.0f - (float(r) + 0.5f) / float(gh);
      // The noise caches live for one row and belong to one thread, so bands share nothing but
      // separate parts of field.
      FbmNoiseCache body(0xD5CE40E4u, 4);
      ValueNoiseCache detail(0x48EEA524u);
      float* out = field.data() + std::size_t(r) * std::size_t(gw);
      for (int i = 0; i < gw; ++i) {
        const float e = (float(i) + 0.5f) / float(gw) * aspect;
        const float wave = std::sin(1.7f * T + 3.0f * c + 2.0f * e);
        // Taking 2.2 * T off the vertical position makes the pattern climb: at speed 1 it rises
        // 2.2 / 3, about 0.73 of the band, each second. The wave sways it sideways.
        const float b = body(5.0f * e + 0.25f * wave, 3.0f * c - 2.2f * T);
        const float d = detail(9.0f * e, 1.3f * T);
        // With both noises at 0.5 the strength falls from 0.9 at the bottom to 0 at c = 2/3. The
        // broad noise tears that limit up and down, and the fine noise counts more towards the
        // tips because it is weighted by c.
        const float v = (d - 0.5f) * 0.5f * c + (1.0f - c) * 1.35f - 0.45f + (b - 0.5f) * 1.5f;
        // Negative strengths are cut here, before interpolation, so empty cells do not eat into
        // the flames beside them.
        out[i] = std::max(v, 0.0f);
      }
    }
  });
  // One value for the whole frame, so the glow brightens and dims as a whole.
  const float flicker = 0.85f + 0.15f * valueNoise(6.0f * T, 0.5f, 0xF54BDB2Fu);
  const float glowShare = float(clampFinite(packNumber(values, "glow"), 0.0, 1.0)) * intensity * flicker;
  const std::vector<GridStep> columns = columnSteps(W, gw);
  const PixelRows rows(picture);
  runInRowBands(H - glowTop, kRowsPerBand, [&](int begin, int end) {
    for (int j = glowTop + begin; j < glowTop + end; ++j) {
      quint32* line = rows[j];
      // Runs from just above 0 at glowTop to just below 1 in the last row: with 831 glow rows,
      // from 1/832 to 831/832. Squaring it below lets the glow begin without a visible edge.
      const float ramp = 1.0f - float(H - j) / float(H - glowTop + 1);
      const float m = glowShare * ramp * ramp;
      // Rows above the band get the glow alone; they have no position in the flame grid.
      if (j < flameTop) {
        for (int x = 0; x < W; ++x) line[x] = addLightToPixel(line[x], 0.35f * m, 0.12f * m, 0.0f);
        continue;
      }
      const float o = (float(j - flameTop) + 0.5f) / float(F);
      const GridStep row = gridStep(o * float(gh) - 0.5f, gh);
      for (int x = 0; x < W; ++x) {
        const float l = sampleGridAt(field.data(), gw, columns[std::size_t(x)], row);
        // The channels set in one after another, so weak flame is red, stronger flame turns yellow
        // and the core nears white. A strength of 0.3 gives full red, about 0.16 green and no
        // blue.
        const float red = smoothStep(0.0f, 0.3f, l), green = 0.85f * smoothStep(0.15f, 0.7f, l),
                    blue = 0.7f * smoothStep(0.55f, 1.0f, l);
        // m already contains intensity through glowShare, so only the flame colours are multiplied
        // by it here.
        line[x] = addLightToPixel(line[x], red * intensity + 0.35f * m, green * intensity + 0.12f * m, blue * intensity);
      }
    }
  });
}

namespace {

// Thins a soft ridge into a narrow line: 1 stays 1, 0.9 drops to about 0.23 and 0.5 to almost
// nothing.
template <class T>
T power14(T v) {
  const T v2 = v * v, v4 = v2 * v2, v8 = v4 * v4;
  return v8 * v4 * v2;
}

// std::min, std::abs and smoothStep (procedural.h) for a float or four float lanes.
template <class T>
Q_ALWAYS_INLINE T smaller(T a, T b) {
  return pick(b < a, b, a);
}
Q_ALWAYS_INLINE float magnitude(float v) {
  return std::abs(v);
}
Q_ALWAYS_INLINE Lanes4f magnitude(Lanes4f v) {
  // Clears the sign bit of each lane; the casts reinterpret the bits and convert no values.
  return Lanes4f(Lanes4u(v) & 0x7FFFFFFFu);
}
// e0 may be larger than e1, which gives a falling step, as growFrost uses it. The two must differ,
// since their difference is the divisor.
template <class T>
Q_ALWAYS_INLINE T smoothStepOf(float e0, float e1, T x) {
  T t = (x - e0) / (e1 - e0);
  t = pick(t < 0.0f, splat<T>(0.0), pick(t > 1.0f, splat<T>(1.0), t));
  return t * t * (3.0f - 2.0f * t);
}
Q_ALWAYS_INLINE bool anyAbove(float v, float limit) {
  return v > limit;
}
Q_ALWAYS_INLINE bool anyAbove(Lanes4f v, float limit) {
  // A lane comparison gives all ones for true and 0 for false, so joining the lanes with or tells
  // whether one of them holds.
  const Lanes4i above = v > limit;
  return (above[0] | above[1] | above[2] | above[3]) != 0;
}

// The ice over a grid stretched across the picture: how much each cell is covered (0 to 1) and how
// bright its crystal veins are.
struct FrostField {
  std::vector<float> cover;
  std::vector<float> crystal;
};

// The lattices of the ice's four vein octaves. The vein positions are affine in the cell's centre
// and its noise (0 to 1): each octave's box is spanned by where the eight corners of that range go.
std::vector<NoiseLattice> frostVeinLattices(float firstX, float lastX, float firstY, float lastY, float e,
                                            std::size_t maxCorners) {
  std::vector<NoiseLattice> veins;
  float A[8], B[8];
  for (int k = 0; k < 8; ++k) {
    // The three bits of k choose an end of the column range, the row range and the noise range,
    // which yields the eight corners.
    const float cx = (k & 1) ? lastX : firstX, cy = (k & 2) ? lastY : firstY, n = (k & 4) ? 1.0f : 0.0f;
    // Must match the start values of A and B in growFrost's cellAt, or the boxes would not enclose
    // the positions looked up there.
    A[k] = 12.0f * cx / e + 3.0f * n;
    B[k] = 12.0f * cy / e - 3.0f * n;
  }
  for (int octave = 0; octave < 4; ++octave) {
    const auto [a0, a1] = std::minmax_element(A, A + 8);
    const auto [b0, b1] = std::minmax_element(B, B + 8);
    veins.emplace_back(lowBiasHash(0x96EFF401u - std::uint32_t(octave) * 0x7A143589u), *a0, *a1, *b0, *b1,
                       maxCorners);
    // Carries the corners through the same turn, scaling and shift that cellAt applies between
    // octaves. An affine step maps the range onto the span of its moved corners, so their extremes
    // still bound every position.
    for (int k = 0; k < 8; ++k) {
      const float nextA = (0.8f * A[k] - 0.6f * B[k]) * 2.1f + 3.3f;
      B[k] = (0.6f * A[k] + 0.8f * B[k]) * 2.1f - 1.7f;
      A[k] = nextA;
    }
  }
  return veins;
}

// The columns of a run that share one lattice cell of a noise octave.
struct CellRun {
  // end is one past the last column. The runs of an octave follow each other without gaps from
  // column 0 to the grid's width.
  int begin, end;
  std::uint32_t cell;
};

// What depends on the column alone, worked out once: the edge distance, the veins' first step and
// each noise octave's smoothed fractions, with the runs of columns that share a lattice cell.
struct FrostColumns {
  std::vector<float> edgeX, veinX;
  std::vector<std::vector<float>> smoothX;
  std::vector<std::vector<CellRun>> runs;
};

// Walks the columns once and follows each through all octaves. The start factor 6 and the step
// 2.03 are the ones frostCoverSums uses for rows, so both directions shrink the noise alike.
FrostColumns frostColumns(const FbmNoiseLattice& noise, int gw, float e) {
  const std::size_t columnCount = std::size_t(gw), octaveCount = noise.octaves().size();
  FrostColumns columns;
  std::vector<float>& edgeX = columns.edgeX;
  std::vector<float>& veinX = columns.veinX;
  std::vector<std::vector<float>>& smoothX = columns.smoothX;
  std::vector<std::vector<CellRun>>& runs = columns.runs;
  edgeX.resize(columnCount);
  veinX.resize(columnCount);
  smoothX.assign(octaveCount, std::vector<float>(columnCount));
  runs.resize(octaveCount);
  for (int i = 0; i < gw; ++i) {
    const float cx = float(i) + 0.5f;
    // Distance to the nearer side edge in units of the grid's shorter side. In a grid of 900 by
    // 506 it goes from about 0.001 at the border to about 0.89 in the middle.
    edgeX[std::size_t(i)] = std::min(float(gw) - cx, cx) / e;
    veinX[std::size_t(i)] = 12.0f * cx / e;
    float x = 6.0f * cx / e;
    for (std::size_t o = 0; o < octaveCount; ++o) {
      const NoiseLattice::Axis axis = NoiseLattice::axisOf(x);
      smoothX[o][std::size_t(i)] = axis.smooth;
      std::vector<CellRun>& list = runs[o];
      // Opens an empty run when the lattice cell changes; the next line stretches the current run
      // over this column.
      if (list.empty() || list.back().cell != axis.cell) list.push_back({i, i, axis.cell});
      list.back().end = i + 1;
      x = x * 2.03f + 17.1f;
    }
  }
  return columns;
}

// The cover noise's weighted octave sum of row cy for every column, octave by octave: along a run of
// columns in one lattice cell only the column's fraction changes, so each term of the blend that does
// not hold it is taken once.
void frostCoverSums(const FbmNoiseLattice& noise, const FrostColumns& columns, float cy, float e,
                    std::vector<float>& sums) {
  const std::size_t octaveCount = noise.octaves().size();
  // The caller reuses one buffer for all rows of a band, so the previous row's sums have to go
  // first.
  std::fill(sums.begin(), sums.end(), 0.0f);
  float y = 6.0f * cy / e, weight = 0.5f;
  for (std::size_t o = 0; o < octaveCount; ++o) {
    const NoiseLattice::Axis rowAxis = NoiseLattice::axisOf(y);
    const float sy = rowAxis.smooth;
    const float* smooth = columns.smoothX[o].data();
    for (const CellRun& run : columns.runs[o]) {
      const auto [a, b, c, d] = noise.octaves()[o].corners(run.cell, rowAxis.cell);
      // The bilinear blend of four corners, split into terms: sx = 1 with sy = 0 gives b, the
      // reverse gives c, and both at 1 give d.
      const float across = b - a, down = (c - a) * sy, twist = a - b - c + d;
      int i = run.begin;
      for (; i + 4 <= run.end; i += 4) {
        Lanes4f sx, sum;
        // Runs start at arbitrary columns, so the lanes are loaded with memcpy, which needs no
        // alignment.
        std::memcpy(&sx, smooth + i, sizeof(sx));
        std::memcpy(&sum, sums.data() + i, sizeof(sum));
        sum += (a + across * sx + down + twist * sx * sy) * weight;
        std::memcpy(sums.data() + i, &sum, sizeof(sum));
      }
      for (; i < run.end; ++i) {
        const float sx = smooth[i];
        sums[std::size_t(i)] += (a + across * sx + down + twist * sx * sy) * weight;
      }
    }
    weight *= 0.5f;
    y = y * 2.03f - 9.7f;
  }
}

// The ice grown in from the edges and deeper into the corners as far as amount (0 to 1) reaches,
// with its veins. The noise corners are worked out once for the whole grid before the bands run.
FrostField growFrost(QSize grid, float amount) {
  const int gw = grid.width(), gh = grid.height();
  // Positions are divided by the shorter side, so ice features are as wide as they are tall
  // whatever the picture's shape.
  const float e = float(std::min(gw, gh));
  FrostField field;
  std::vector<float>& cover = field.cover;
  std::vector<float>& crystal = field.crystal;
  cover.resize(std::size_t(gw) * std::size_t(gh));
  crystal.resize(cover.size());
  const std::size_t maxCorners = 4 * cover.size() + 65536;
  const float firstX = 0.5f, lastX = float(gw - 1) + 0.5f, firstY = 0.5f, lastY = float(gh - 1) + 0.5f;
  const FbmNoiseLattice noise(0x1104298Au, 4, 6.0f * firstX / e, 6.0f * lastX / e, 6.0f * firstY / e,
                              6.0f * lastY / e, maxCorners);
  const std::vector<NoiseLattice> veins = frostVeinLattices(firstX, lastX, firstY, lastY, e, maxCorners);
  // How far the ice reaches inwards, in shorter sides. At amount 1 it is 0.62, so with noise at
  // 0.5 full cover extends 0.54 inwards, beyond the 0.5 that is the greatest possible distance
  // from the nearest edge.
  const float u = 0.62f * amount;
  const FrostColumns columns = frostColumns(noise, gw, e);
  const std::vector<float>& edgeX = columns.edgeX;
  const std::vector<float>& veinX = columns.veinX;
  const int octaves = int(noise.octaves().size());
  float total = 0.0f;
  {
    // Sums the octave weights, 0.9375 for four octaves, so that dividing by the total brings the
    // noise back to its 0 to 1 range.
    float weight = 0.5f;
    for (int o = 0; o < octaves; ++o) {
      total += weight;
      weight *= 0.5f;
    }
  }
  // One cell, or four side by side in float lanes: the same operations either way. sum is the
  // cover noise's weighted octave sum.
  const auto cellAt = [&](auto ex, auto sum, int i, float ey, float veinY, float* coverOut, float* crystalOut) {
    using T = decltype(ex);
    T edge = smaller(ex, splat<T>(ey));
    // Positive where the distances to a side and to the top or bottom differ by less than 0.25.
    // With both at 0.1 the edge distance drops by 0.01 to 0.09, which rounds the ice off into the
    // corner.
    const T k = 0.25f - magnitude(ex - ey);
    edge = pick(k > 0.0f, edge - 0.04f * k, edge);  // deeper into the corners
    const T n = sum / total;
    // The edges are given in falling order, so cover shrinks with distance. At amount 0.5 it is
    // full up to 0.23, half at 0.285 and gone from 0.34, with the noise shifting that border by up
    // to 0.225 either way.
    const T c = smoothStepOf(0.03f + u, u - 0.08f, (n - 0.5f) * 0.45f + edge);
    T veinStart;
    std::memcpy(&veinStart, veinX.data() + i, sizeof(T));
    T A = veinStart + 3.0f * n, B = veinY - 3.0f * n, veinSum = splat<T>(0.0);
    float weight = 0.6f;
    // Skips the costly vein lookups when no lane has ice. Bare lanes end up with crystal 0 in
    // either case, so this does not alter the result.
    if (anyAbove(c, 0.0f)) {
      for (const NoiseLattice& vein : veins) {
        const T v = vein(A, B);
        // The fold peaks where the noise crosses 0.5, so veins follow those contour lines, and the
        // high power makes them thin.
        veinSum += power14(1.0f - magnitude(2.0f * v - 1.0f)) * weight;
        weight *= 0.75f;
        // Turns the position by about 37 degrees and scales it by 2.1, so successive octaves do
        // not line up. nextA is held back because B still needs the old A.
        const T nextA = (0.8f * A - 0.6f * B) * 2.1f + 3.3f;
        B = (0.6f * A + 0.8f * B) * 2.1f - 1.7f;
        A = nextA;
      }
    }
    // Scaling by the cover fades the veins out with the ice and keeps crystal at or below c.
    const T crystal = pick(c > 0.0f, smaller(1.3f * veinSum, splat<T>(1.0)) * c, splat<T>(0.0));
    std::memcpy(coverOut, &c, sizeof(T));
    std::memcpy(crystalOut, &crystal, sizeof(T));
  };
  runGridBands(gh, [&](int begin, int end) {
    // Scratch space of one band, so threads do not write into each other's sums.
    std::vector<float> sums(static_cast<std::size_t>(gw));
    for (int r = begin; r < end; ++r) {
      const float cy = float(r) + 0.5f;
      const float ey = std::min(float(gh) - cy, cy) / e;
      frostCoverSums(noise, columns, cy, e, sums);
      const float veinY = 12.0f * cy / e;
      float* coverRow = cover.data() + std::size_t(r) * std::size_t(gw);
      float* crystalRow = crystal.data() + std::size_t(r) * std::size_t(gw);
      int i = 0;
      for (; i + 4 <= gw; i += 4) {
        Lanes4f ex, sum;
        std::memcpy(&ex, edgeX.data() + i, sizeof(ex));
        std::memcpy(&sum, sums.data() + i, sizeof(sum));
        cellAt(ex, sum, i, ey, veinY, coverRow + i, crystalRow + i);
      }
      for (; i < gw; ++i)
        cellAt(edgeX[std::size_t(i)], sums[std::size_t(i)], i, ey, veinY, coverRow + i, crystalRow + i);
    }
  });
  return field;
}

// Each pixel under the ice takes on its frosted colour: the blurred picture's light, bluer and
// brighter where the cover is thick, with crystals (0 to 1) of the veins and a few glints.
void laySampledFrost(QImage& picture, QImage& blurred, QSize grid, const FrostField& field, float crystals) {
  const int W = picture.width(), H = picture.height();
  const int gw = grid.width(), gh = grid.height();
  const std::vector<float>& cover = field.cover;
  const std::vector<float>& crystal = field.crystal;
  const PixelRows soft(blurred);
  const std::vector<GridStep> columns = columnSteps(W, gw);
  const PixelRows rows(picture);
  // Four pixels at a time in float lanes where any of them has ice, each lane the same operations
  // as the pixel on its own.
  const auto iceFour = [&](quint32* four, const quint32* soft4, const GridStep* steps, const GridStep& row,
                           std::uint32_t rowHash, int x) {
    const Lanes4u p{four[0], four[1], four[2], four[3]};
    const Lanes4i pa = Lanes4i(p >> 24);
    const Lanes4f c{sampleGridAt(cover.data(), gw, steps[0], row), sampleGridAt(cover.data(), gw, steps[1], row),
                    sampleGridAt(cover.data(), gw, steps[2], row), sampleGridAt(cover.data(), gw, steps[3], row)};
    // Written as the negation of the test that makes the single-pixel loop skip, so both loops
    // choose the same pixels.
    const Lanes4i changed = (pa != 0) & ~(c <= 0.001f);
    if ((changed[0] | changed[1] | changed[2] | changed[3]) == 0) return;
    const Lanes4f o = Lanes4f{sampleGridAt(crystal.data(), gw, steps[0], row),
                              sampleGridAt(crystal.data(), gw, steps[1], row),
                              sampleGridAt(crystal.data(), gw, steps[2], row),
                              sampleGridAt(crystal.data(), gw, steps[3], row)} *
                      crystals;
    const Lanes4u s{soft4[0], soft4[1], soft4[2], soft4[3]};
    const Lanes4i sa = Lanes4i(s >> 24);
    const auto channel = [](Lanes4u v, int shift) { return __builtin_convertvector(Lanes4i((v >> shift) & 0xFFu), Lanes4f); };
    const Lanes4f weighted = 0.2126f * channel(s, 16) + 0.7152f * channel(s, 8) + 0.0722f * channel(s, 0);
    // Dividing premultiplied light by alpha gives the straight brightness, so opaque white yields
    // 0.45. Lanes with zero alpha also divide, but the selection replaces their result with 0.
    const Lanes4f l = sa == 0 ? Lanes4f{} : 0.45f * weighted / __builtin_convertvector(sa, Lanes4f);
    const Lanes4f share = smaller(0.92f * c, splat<Lanes4f>(1.0));
    const Lanes4u columns4 = Lanes4u{std::uint32_t(x), std::uint32_t(x + 1), std::uint32_t(x + 2), std::uint32_t(x + 3)};
    // Has to give the same numbers as unitHash2 in the loop for the remaining pixels. The hash
    // takes only row and column, so glints stay in place from frame to frame.
    const Lanes4f hashed = hashUnitLanes(lowBiasHashLanes(rowHash ^ (columns4 * 0x9E3779B1u) ^ 0x1CE4E1CFu));
    const Lanes4f glint = hashed > 0.996f ? splat<Lanes4f>(0.5) : Lanes4f{};
    // The middle term peaks at 0.2 where cover is 0.5, which draws a bright rim along the border
    // of the ice.
    const Lanes4f lift = l + c * (1.0f - c) * 0.8f + glint;
    const Lanes4f alpha = __builtin_convertvector(pa, Lanes4f);
    const Lanes4f inverse = 1.0f / alpha;
    const auto ice = [&](int shift, Lanes4f target) {
      const Lanes4f v = channel(p, shift) * inverse;
      Lanes4f w = v + (target + lift - v) * share;
      // Limiting the straight colour to 0 to 1 before multiplying by alpha keeps each channel at
      // or below alpha, as premultiplied pixels require.
      w = w < 0.0f ? Lanes4f{} : (w > 1.0f ? splat<Lanes4f>(1.0) : w);
      const Lanes4f scaled = w * alpha + 0.5f;
      // Fully transparent lanes arrive here as NaN from 0 times infinity; the comparison is false
      // for them and selects 0.
      return scaled > 0.0f ? __builtin_convertvector(scaled, Lanes4i) : Lanes4i{};
    };
    const Lanes4i red = ice(16, 0.46f + 0.5f * o), green = ice(8, 0.52f + 0.5f * o), blue = ice(0, 0.58f + 0.45f * o);
    const Lanes4u made = (Lanes4u(pa) << 24) | (Lanes4u(red) << 16) | (Lanes4u(green) << 8) | Lanes4u(blue);
    for (int k = 0; k < 4; ++k) {
      // Writes only the lanes with ice, so clear or bare neighbours keep their exact bytes.
      if (changed[k]) four[k] = made[k];
    }
  };
  runInRowBands(H, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      const quint32* blurredLine = soft[y];
      const GridStep row = gridStep(float(gh) * ((float(y) + 0.5f) / float(H)) - 0.5f, gh);
      const std::uint32_t rowHash = lowBiasHash(std::uint32_t(y) + 0x632BE5ABu);
      int x = 0;
      for (; x + 4 <= W; x += 4) iceFour(line + x, blurredLine + x, columns.data() + x, row, rowHash, x);
      // Handles the up to three pixels left at the end of the row, with the same steps as iceFour.
      for (; x < W; ++x) {
        const quint32 p = line[x];
        const int pa = pixelAlpha(p);
        if (pa == 0) continue;
        const GridStep& column = columns[std::size_t(x)];
        const float c = sampleGridAt(cover.data(), gw, column, row);
        if (c <= 0.001f) continue;  // no ice: the colour stays as it is
        const float o = sampleGridAt(crystal.data(), gw, column, row) * crystals;
        const quint32 s = blurredLine[x];
        const int sa = pixelAlpha(s);
        const float l = sa == 0 ? 0.0f
                                : 0.45f * (0.2126f * float(pixelRed(s)) + 0.7152f * float(pixelGreen(s)) +
                                           0.0722f * float(pixelBlue(s))) / float(sa);
        const float share = std::min(0.92f * c, 1.0f);
        const float glint = unitHash2(std::uint32_t(y), std::uint32_t(x), 0x1CE4E1CFu) > 0.996f ? 0.5f : 0.0f;
        const float lift = l + c * (1.0f - c) * 0.8f + glint;
        const float inverse = 1.0f / float(pa);
        const auto ice = [&](int channel, float target) {
          const float v = float(channel) * inverse;
          return straightToByte(v + (target + lift - v) * share, pa);
        };
        line[x] = makePixel(pa, ice(pixelRed(p), 0.46f + 0.5f * o), ice(pixelGreen(p), 0.52f + 0.5f * o),
                            ice(pixelBlue(p), 0.58f + 0.45f * o));
      }
    }
  });
}

// The ice of one grid and amount is the same in every frame (once a growing frost has grown):
// a few are kept, 8 bytes a cell of grids up to 900 wide.
std::shared_ptr<const FrostField> keptFrostField(QSize grid, float amount) {
  // Two ints and a float leave no padding, which the byte comparison of keys relies on.
  struct Key {
    int w, h;
    float amount;
  };
  // Shared by all rendering threads; KeptFields does the locking. With sides of at most 900 a grid
  // has no more than 810000 cells, under the default size limit, so these fields qualify for
  // keeping.
  static KeptFields<Key, FrostField> kept(3);
  return kept.get(Key{grid.width(), grid.height(), amount}, qint64(grid.width()) * grid.height(),
                  [&] { return growFrost(grid, amount); });
}

}  // namespace

void applyFrost(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  float a = float(clampFinite(packNumber(values, "amount"), 0.0, 1.0));
  const double grow = clampFinite(packNumber(values, "grow"), 0.0, 10.0);
  // Growth scales the amount linearly with time: 0.55 growing over 4 seconds stands at 0.275 after
  // 2. Until it is done the amount differs from frame to frame, so each one needs a new field.
  if (grow > 0.0) a *= float(std::clamp(packSeconds(context) / grow, 0.0, 1.0));
  if (!(a > 0.0f)) return;
  const QSize grid = frostGridSize(picture.size());
  const std::shared_ptr<const FrostField> field = keptFrostField(grid, a);
  // The ice reads blurred light while the picture is overwritten, so it needs a copy of its own.
  QImage blurred = picture.copy();
  blurImageFast(blurred, std::max(8.0 * clampFinite(context.scale, 0.0, 1.0e4), 1.0));
  // laySampledFrost reads raw 32-bit pixels, so the copy must be in this format whatever the blur
  // left it in.
  toPremultipliedArgb(blurred);
  // Applied only while laying the ice and therefore not part of the key: changing it reuses the
  // kept field.
  const float crystals = float(clampFinite(packNumber(values, "crystals"), 0.0, 1.0));
  laySampledFrost(picture, blurred, grid, *field, crystals);
}

}  // namespace kd
