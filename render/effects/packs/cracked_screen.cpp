/*
 * Draws a cracked pane over the picture: wavering cracks run out from a hit point, ring lines cut
 * the wedges between them into shards, and each shard shows the picture shifted and a little
 * lighter or darker. applyCrackedScreen turns the values into a CrackKey; crackMapOf builds the
 * glass from hashes, tabulates what depends on distance alone and stores one CrackCell per pixel
 * through GlassView. The map depends on the key and not on the picture's content, so it can be
 * kept between calls. The last pass only samples, shades and blends.
 */
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <vector>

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

// Six rings cut a wedge into at most seven pieces, so shard numbers run from 0 to 17 * 7 + 6 =
// 125. CrackCell stores them in a quint8, so kCracks * kPieces may not exceed 256.
constexpr int kCracks = 18, kRings = 6, kPieces = kRings + 1;
constexpr float kTwoPi = 6.2831855f;

struct Crack {
  float angle, frequency, phase;  // angle in turns
};
// One wedge's stretch of a ring. Each wedge hashes its own radii, so the line jumps at a crack
// instead of running on as a circle.
struct CrackRing {
  bool present;
  float first, second;  // radius at the wedge's first and second crack
};
struct ShardPiece {
  float offsetX, offsetY, brightness;
};

struct Glass {
  std::array<Crack, kCracks> cracks;
  std::array<std::array<CrackRing, kRings>, kCracks> rings;
  std::array<std::array<ShardPiece, kPieces>, kCracks> pieces;
};

// Floored: crack numbers below 0 and from 18 on wrap to the table rows 0..17.
constexpr int wrapped(int k) {
  return ((k % kCracks) + kCracks) % kCracks;
}
// Whole turns of crack k, rounded down, so that turnsOf(k) * 18 + wrapped(k) == k. For k = -1 this
// is -((1 + 17) / 18) = -1 with row 17; for k = 18 it is 1 with row 0.
constexpr int turnsOf(int k) {
  return k >= 0 ? k / kCracks : -((-k + kCracks - 1) / kCracks);
}

Glass glassOf(float reach, float shiftPixels, float shift) {
  Glass g{};
  for (int n = 0; n < kCracks; ++n) {
    const std::uint32_t seed = std::uint32_t(n) * 0x9E3779B1u;
    const auto u = [seed](std::uint32_t salt) { return unitHash(seed ^ salt); };
    // With a hash in 0..1 the jitter is at most 0.35 of a slot either way, so the base angles stay
    // in order, at least 0.3 / 18 = 0.0167 turns apart.
    g.cracks[std::size_t(n)] = {((u(0xB5ABD341u) - 0.5f) * 0.7f + float(n)) / float(kCracks),
                                u(0x3F66B942u) * 5.0f + 6.0f, u(0x634F5060u) * 6.0f};
    for (int k = 0; k < kRings; ++k) {
      // The power crowds the rings towards the hit: ring 0 lies at 0.1^1.7 = 0.02 of the reach and
      // ring 5 at 0.93^1.7 = 0.89, before the jitter.
      const float base = reach * std::pow((float(k) + 0.6f) / float(kRings), 1.7f);
      const std::uint32_t ku = std::uint32_t(k), nu = std::uint32_t(n);
      g.rings[std::size_t(n)][std::size_t(k)] = {unitHash2(ku, nu, 0x95AD6C5Eu) <= 0.78f,
                                                 base * (1.0f + 0.3f * (unitHash2(ku, nu, 0xD154099Cu) - 0.5f)),
                                                 base * (1.0f + 0.3f * (unitHash2(ku, nu, 0xEF99E1B5u) - 0.5f))};
    }
    for (int p = 0; p < kPieces; ++p) {
      // 977 is larger than the number of cracks, so no two pairs of wedge and piece share a seed.
      const std::uint32_t ps = (std::uint32_t(n) + 977u * std::uint32_t(p)) * 0x9E3779B1u;
      const auto v = [ps](std::uint32_t salt) { return unitHash(ps ^ salt); };
      g.pieces[std::size_t(n)][std::size_t(p)] = {(v(0x35411F87u) - 0.5f) * shiftPixels,
                                                  (v(0x92ED989Au) - 0.5f) * shiftPixels,
                                                  1.0f + (v(0x2171D47Au) - 0.5f) * 0.22f * shift};
    }
  }
  return g;
}

// What the pixel pass needs of the distance from the hit: each crack's waver and the crack line's
// half width, tabulated per pixel of distance and read with linear interpolation, in place of
// five sines and an exponential per pixel (the waver turns by at most 0.015 radians per pixel,
// so the tables match the formulas to about 1e-6 turns).
class DistanceTables {
  static constexpr int kFirstListed = -4, kListed = 28;
  static constexpr std::array<int, kListed> kWrapped = [] {
    std::array<int, kListed> out{};
    for (int i = 0; i < kListed; ++i) out[std::size_t(i)] = wrapped(i + kFirstListed);
    return out;
  }();
  static constexpr std::array<float, kListed> kTurns = [] {
    std::array<float, kListed> out{};
    for (int i = 0; i < kListed; ++i) out[std::size_t(i)] = float(turnsOf(i + kFirstListed));
    return out;
  }();

 public:
  DistanceTables(const Glass& glass, float reach, float d0, float maxDistance)
      : size_(std::max(2, int(std::ceil(maxDistance)) + 2)), waver_(std::size_t(size_) * kCracks), half_(std::size_t(size_)) {
    for (int i = 0; i < size_; ++i) {
      const float e = float(i) / reach;
      for (int m = 0; m < kCracks; ++m) {
        const Crack& c = glass.cracks[std::size_t(m)];
        waver_[std::size_t(m) * std::size_t(size_) + std::size_t(i)] = 0.012f * std::sin(e * c.frequency + c.phase);
      }
      // The line is 2.9 * d0 to each side at the hit and thins towards 0.7 * d0 far from it.
      half_[std::size_t(i)] = (std::exp(-7.0f * e) * 2.2f + 0.7f) * d0;
    }
  }
  // The crack between wedges k - 1 and k at distance d (pixels), in turns. The pixel pass asks
  // for k in -2..20 only: those rows come from a table, without integer divisions.
  float boundary(const Glass& g, int k, int index, float fraction) const {
    const bool listed = k >= kFirstListed && k < kFirstListed + kListed;
    const int m = listed ? kWrapped[k - kFirstListed] : wrapped(k);
    const float turns = listed ? kTurns[k - kFirstListed] : float(turnsOf(k));
    const float* t = waver_.data() + std::size_t(m) * std::size_t(size_) + std::size_t(index);
    return turns + g.cracks[std::size_t(m)].angle + (t[0] + (t[1] - t[0]) * fraction);
  }
  float halfWidth(int index, float fraction) const {
    return half_[std::size_t(index)] + (half_[std::size_t(index) + 1] - half_[std::size_t(index)]) * fraction;
  }
  // The largest index the readers may be given, because they also read the entry after it.
  int lastIndex() const { return size_ - 2; }

 private:
  // Has to be declared before the vectors: members are initialised in declaration order, and the
  // vectors' lengths use it.
  int size_;
  std::vector<float> waver_, half_;
};

constexpr quint32 kCrackColour = 0xFFEBF0F5u;

// What the pixel pass takes of the glass at one pixel: the shade of its piece, the piece (wedge × 7
// + piece index) and the crack colour's weight in 256ths (256: the crack colour alone).
struct CrackCell {
  float shade;
  quint16 mix;
  quint8 shard, unused;
};

// Holds every input of crackMapOf. A new value that changes the cells must be added here too, or a
// kept map made with another value would be used.
struct CrackKey {
  int w, h;
  float size, shift, hx, hy, d0;
};

struct CrackMap {
  std::vector<CrackCell> cells;  // row-major, one a pixel
  std::array<float, kCracks * kPieces> offsetX, offsetY;
};

struct GlassView {
  const Glass& glass;
  const DistanceTables& tables;
  float hx, hy, reach, d0;

  CrackCell cellAt(int c, int j) const;
};

CrackCell GlassView::cellAt(int c, int j) const {
  const float py = float(j) + 0.5f - hy;
  const float px = float(c) + 0.5f - hx;
  const float d = std::sqrt(px * px + py * py);
  // The added half turn moves atan2's range to 0..1, with the seam pointing left from the hit.
  // Beside the seam the wedge can be -1 or 18; boundary then takes the wrapped row and adds whole
  // turns, so the glass runs on across it.
  const float theta = std::atan2(py, px) / kTwoPi + 0.5f;
  const float e = d / reach;
  const int index = std::min(int(d), tables.lastIndex());
  const float fraction = d - float(index);
  const auto boundary = [&](int k) { return tables.boundary(glass, k, index, fraction); };
  // The wedge around theta: cracks waver by at most 0.012 turns, so it lies within two of g.
  const int g = int(std::floor(18.0f * theta));
  int k;
  if (theta < boundary(g)) {
    k = theta < boundary(g - 1) ? g - 2 : g - 1;
  } else if (theta < boundary(g + 1)) {
    k = g;
  } else {
    k = theta >= boundary(g + 2) ? g + 2 : g + 1;
  }
  const float lo = boundary(k), hi = boundary(k + 1);
  const int t = k >= 0 && k < kCracks ? k : wrapped(k);
  assert(t >= 0 && t < kCracks);
  // Neighbouring cracks can touch or cross: their angles may be only 0.0167 turns apart while
  // their wavers can close 0.024. The lower bound keeps the division from meeting a zero or
  // negative width.
  const float along = std::clamp((theta - lo) / std::max(hi - lo, 0.00001f), 0.0f, 1.0f);
  // Turns times the circumference give the arc length in pixels: 0.01 turns at d = 100 is 6.28
  // pixels.
  float gap = kTwoPi * d * std::min(hi - theta, theta - lo);
  int piece = 0;
  for (const CrackRing& ring : glass.rings[std::size_t(t)]) {
    if (!ring.present) continue;
    // The ring runs from its radius at one crack to that at the other. Each present ring nearer
    // the hit than the pixel raises the piece number, so an absent ring joins two pieces.
    const float rr = ring.first + (ring.second - ring.first) * along;
    gap = std::min(gap, std::abs(d - rr));
    if (d > rr) ++piece;
  }
  const float half = tables.halfWidth(index, fraction);
  float strength = 1.0f - smoothStep(half, half + d0, gap);
  // Cracks keep their strength up to 1.6 times the reach and fade towards 2.4 times, so a small
  // size leaves the far glass without lines.
  if (e >= 1.6f) strength *= smoothStep(2.4f, 1.6f, e);
  const ShardPiece& shard = glass.pieces[std::size_t(t)][std::size_t(piece)];
  const float shade = shard.brightness - 0.25f * (1.0f - smoothStep(half, 3.5f * half + d0, gap));
  const float sparkle = e < 0.035f ? 0.6f * unitHash2(std::uint32_t(j), std::uint32_t(c), 0xAF98C850u) : 0.0f;
  const float q = 0.85f * strength + sparkle;
  return {shade, quint16(blendWeight8(q)), quint8(t * kPieces + piece), 0};
}

CrackMap crackMapOf(const CrackKey& key) {
  const int w = key.w, h = key.h;
  const float reach = std::sqrt(float(w) * float(w) + float(h) * float(h)) * (key.size * 0.5f) + 1.0f;
  const Glass glass = glassOf(reach, key.shift * 16.0f * key.d0, key.shift);
  // The corner farthest from the hit sets the table length. With the hit in the middle of 1920 x
  // 1080 it is 1101.5 pixels away, which gives 1105 entries.
  const float fx = std::max(key.hx, float(w) - key.hx), fy = std::max(key.hy, float(h) - key.hy);
  const float farthest = std::sqrt(fx * fx + fy * fy) + 1.0f;
  const DistanceTables tables(glass, reach, key.d0, farthest);
  // Holds references to the local glass and tables, so it must not outlive this call.
  const GlassView view{glass, tables, key.hx, key.hy, reach, key.d0};
  CrackMap map;
  for (int n = 0; n < kCracks; ++n) {
    for (int p = 0; p < kPieces; ++p) {
      map.offsetX[std::size_t(n * kPieces + p)] = glass.pieces[std::size_t(n)][std::size_t(p)].offsetX;
      map.offsetY[std::size_t(n * kPieces + p)] = glass.pieces[std::size_t(n)][std::size_t(p)].offsetY;
    }
  }
  map.cells.resize(std::size_t(w) * std::size_t(h));
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int j = begin; j < end; ++j) {
      CrackCell* row = map.cells.data() + std::size_t(j) * std::size_t(w);
      for (int c = 0; c < w; ++c) row[c] = view.cellAt(c, j);
    }
  });
  return map;
}

}  // namespace

void applyCrackedScreen(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int w = picture.width(), h = picture.height();
  CrackKey key{};
  key.w = w;
  key.h = h;
  key.size = float(clampFinite(packNumber(values, "size"), 0.1, 1.5));
  key.shift = float(clampFinite(packNumber(values, "shift"), 0.0, 1.0));
  key.hx = float(w) * float(clampFinite(packNumber(values, "x"), 0.0, 1.0));
  key.hy = float(h) * float(clampFinite(packNumber(values, "y"), 0.0, 1.0));
  // The unit of line width and shard shift. Its floor of 0.4 keeps the cracks from vanishing at
  // small output scales.
  key.d0 = float(std::max(0.4, clampFinite(context.scale, 0.0, 1.0e4)));
  // The glass is the same in every frame: a clip's map (8 bytes a pixel) is kept.
  static KeptFields<CrackKey, CrackMap> kept(2);
  const std::shared_ptr<const CrackMap> map = kept.get(key, qint64(w) * h, [&] { return crackMapOf(key); });
  // Shards read pixels away from the one being written, and the bands write at the same time, so
  // sampling needs an unchanged copy.
  const QImage source = picture.copy();
  const BilinearSource sample(source);
  const PixelRows rows(picture);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int j = begin; j < end; ++j) {
      quint32* line = rows[j];
      const CrackCell* cells = map->cells.data() + std::size_t(j) * std::size_t(w);
      for (int c = 0; c < w; ++c) {
        const CrackCell cell = cells[c];
        if (cell.mix >= 256u) {
          line[c] = kCrackColour;
          continue;
        }
        const float x = float(c) + map->offsetX[cell.shard], y = float(j) + map->offsetY[cell.shard];
        line[c] = blendPixelsBy(scalePremultipliedPixel(sample(x, y), cell.shade), kCrackColour, cell.mix);
      }
    }
  });
}

}  // namespace kd
