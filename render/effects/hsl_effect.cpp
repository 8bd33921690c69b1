/*
 * Registers the HSL row and applies it by turning 24 settings into a colour table that the picture
 * then passes through. applyHsl reads and clamps the settings, stops when they are all 0, and
 * otherwise asks cachedTable for a packed table. On a miss buildHslTable sends each grid colour
 * through shiftColour, and the result is stored under a text key. The settings keep one order
 * throughout, three per range at 3 * k, so the range table, the parameter ids and the weights in
 * shiftColour have to change together.
 */
#include "render/effects/hsl_effect.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "render/effect_values.h"
#include "render/effects/effect_builders.h"
#include "render/effects/hsl_lookup.h"
#include "render/row_bands.h"

namespace kd {

namespace {

struct ColourRange {
  const char* key;
  const char* name;
};

// The position here is the k of the segment tables and of index 3 * k in HslValues. The keys are
// also the first half of the parameter ids.
constexpr ColourRange kRanges[8] = {{"red", "Red"},   {"orange", "Orange"}, {"yellow", "Yellow"},
                                    {"green", "Green"}, {"aqua", "Aqua"},     {"blue", "Blue"},
                                    {"purple", "Purple"}, {"magenta", "Magenta"}};

// Segment k runs from kSegmentStart[k] (included) over kSegmentWidth[k] degrees, blending range k
// into range k + 1 (magenta wraps into red).
constexpr double kSegmentStart[8] = {0, 30, 60, 120, 180, 225, 275, 315};
// Each start plus its width gives the next start, and 315 + 45 closes the circle at 360, so the
// blend position in shiftColour stays within 0..1.
constexpr double kSegmentWidth[8] = {30, 30, 60, 60, 45, 50, 40, 45};

// NaN and infinities become 0; std::clamp alone would let a NaN through into the key and the
// table.
double clampUnit(double v) {
  return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0;
}

// One channel from the HSL pair p (lowest) and q (highest). x is a hue in turns, wrapped first
// because callers pass hue plus or minus a third.
double hueToChannel(double p, double q, double x) {
  x -= std::floor(x);
  if (x < 1.0 / 6.0) return p + (q - p) * 6.0 * x;
  if (x < 0.5) return q;
  if (x < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - x) * 6.0;
  return p;
}

// One grid colour through the HSL change; rgb is changed in place.
void shiftColour(double rgb[3], const HslValues& v) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
  // A grey has no hue, and d divides below.
  if (d < 1e-9) return;
  const double l = (hi + lo) / 2.0;
  const double s = l <= 0.5 ? d / (hi + lo) : d / (2.0 - hi - lo);
  double sixths;
  if (r == hi) sixths = (g - b) / d + (g < b ? 6.0 : 0.0);
  else if (g == hi) sixths = (b - r) / d + 2.0;
  else sixths = (r - g) / d + 4.0;
  double h = 60.0 * sixths;
  // A hue a hair below red can round up to exactly 360, which belongs to the red segment at 0.
  if (h >= 360.0) h -= 360.0;

  // Nearly grey colours keep their hue out of the effect; it fades in up to saturation 0.22.
  const double t = (s - 0.04) / 0.18;
  // The smoothstep below is positive again for negative t, so without this exit the greyest
  // colours would be shifted.
  if (t < 0.0) return;
  const double gate = t > 1.0 ? 1.0 : t * t * (3.0 - 2.0 * t);
  if (gate <= 0.0) return;

  double weights[8] = {};
  // Finds the last segment starting at or below h; segment 0 starts at 0, so one is found. The two
  // weights add up to 1: h = 45 lies halfway through segment 1, giving orange and yellow 0.5 each.
  for (int k = 7; k >= 0; --k) {
    if (h < kSegmentStart[k]) continue;
    const double u = (h - kSegmentStart[k]) / kSegmentWidth[k];
    const double smooth = u * u * (3.0 - 2.0 * u);
    weights[k] = 1.0 - smooth;
    weights[(k + 1) % 8] = smooth;
    break;
  }
  double shift = 0.0, saturate = 0.0, lighten = 0.0;
  for (int k = 0; k < 8; ++k) {
    shift += weights[k] * v[size_t(3 * k)];
    saturate += weights[k] * v[size_t(3 * k + 1)];
    lighten += weights[k] * v[size_t(3 * k + 2)];
  }
  shift *= gate;
  saturate *= gate;
  lighten *= gate;

  // Raising saturation acts most on middling colours: s = 0.5 at full setting gives 1, while s =
  // 0.8 gives 1.12 and needs the clamp. Lowering scales s down, to 0 at -1.
  double s2 = saturate >= 0.0 ? s + 2.0 * saturate * s * (1.0 - s) : s * (1.0 + saturate);
  s2 = std::clamp(s2, 0.0, 1.0);
  // A full setting covers 60% of the way to white or black: l = 0.5 becomes 0.8 at +1 and 0.2 at
  // -1.
  double l2 = lighten >= 0.0 ? l + lighten * (1.0 - l) * 0.6 : l * (1.0 + 0.6 * lighten);
  double h2 = h + 60.0 * shift;
  h2 -= 360.0 * std::floor(h2 / 360.0);
  const double hue = h2 / 360.0;
  if (s2 <= 1e-9) {
    rgb[0] = rgb[1] = rgb[2] = std::clamp(l2, 0.0, 1.0);
    return;
  }
  l2 = std::clamp(l2, 0.0, 1.0);
  const double q = l2 < 0.5 ? l2 * (1.0 + s2) : l2 + s2 - l2 * s2;
  const double p = 2.0 * l2 - q;
  rgb[0] = hueToChannel(p, q, hue + 1.0 / 3.0);
  rgb[1] = hueToChannel(p, q, hue);
  rgb[2] = hueToChannel(p, q, hue - 1.0 / 3.0);
}

// Three decimals per value, so settings that agree after rounding share whichever table was stored
// first. A range takes at most 21 characters, within the 22 reserved.
QString cacheKey(const HslValues& v) {
  QString key;
  key.reserve(8 * 22);
  for (int k = 0; k < 8; ++k) {
    key += QString::number(v[size_t(3 * k)], 'f', 3) + QLatin1Char(',') + QString::number(v[size_t(3 * k + 1)], 'f', 3) +
           QLatin1Char(',') + QString::number(v[size_t(3 * k + 2)], 'f', 3) + QLatin1Char(';');
  }
  return key;
}

struct TableCache {
  QMutex mutex;
  std::map<QString, std::shared_ptr<const PackedLut>> tables;
};

TableCache& tableCache() {
  static TableCache cache;
  return cache;
}

std::shared_ptr<const PackedLut> cachedTable(const HslValues& values) {
  const QString key = cacheKey(values);
  TableCache& cache = tableCache();
  {
    QMutexLocker lock(&cache.mutex);
    const auto found = cache.tables.find(key);
    if (found != cache.tables.end()) return found->second;
  }
  // Built outside the lock: a second thread may build the same table meanwhile, and the later
  // store wins with an equal table.
  auto table = std::make_shared<const PackedLut>(packedLut(buildHslTable(values)));
  QMutexLocker lock(&cache.mutex);
  // Dropping every entry is harmless to running renders, since each holds its own shared pointer.
  if (cache.tables.size() >= kHslCacheCapacity) cache.tables.clear();
  cache.tables[key] = table;
  return table;
}

}  // namespace

// The ids built here must match those hslValuesOf puts together, or a setting reads as 0. The hue
// scale of 60 matches the 60 degrees in shiftColour: 0.5 stands for 30 degrees.
EffectCatalogue hslEffectDefinition() {
  std::vector<EffectParameter> parameters;
  parameters.reserve(24);
  for (const ColourRange& range : kRanges) {
    const QString key = QString::fromLatin1(range.key), name = QString::fromLatin1(range.name);
    parameters.push_back(numberParameter(key + QLatin1String("_hue"), name + QLatin1String(" hue"),
                                         QString::fromUtf8("°"), -1, 1, 0, 0.01, 60));
    parameters.push_back(numberParameter(key + QLatin1String("_sat"), name + QLatin1String(" saturation"),
                                         QStringLiteral("%"), -1, 1, 0, 0.01, 100));
    parameters.push_back(numberParameter(key + QLatin1String("_lum"), name + QLatin1String(" lightness"),
                                         QStringLiteral("%"), -1, 1, 0, 0.01, 100));
  }
  EffectCatalogue rows;
  rows.push_back(makeDefinition(QStringLiteral("hsl"), QStringLiteral("HSL"), QStringLiteral("Color"),
                                QStringLiteral("Hue, saturation and lightness for each colour range: bluer sky, "
                                               "greener trees or calmer reds while every other colour stays as it is."),
                                std::move(parameters), &applyHsl));
  return rows;
}

HslValues hslValuesOf(const EffectValues& values) {
  static const char* const kSuffixes[3] = {"_hue", "_sat", "_lum"};
  HslValues out{};
  for (int k = 0; k < 8; ++k) {
    for (int j = 0; j < 3; ++j) {
      const QString id = QLatin1String(kRanges[k].key) + QLatin1String(kSuffixes[j]);
      out[size_t(3 * k + j)] = clampUnit(values.number(id, 0.0));
    }
  }
  return out;
}

// Clamps again because callers may pass values that did not come through hslValuesOf. Red varies
// fastest: with n = 33, the entry r = 32, g = 0, b = 1 is number 1121 and starts at float 3363.
Lut3d buildHslTable(const HslValues& raw) {
  HslValues values;
  for (size_t i = 0; i < values.size(); ++i) values[i] = clampUnit(raw[i]);
  constexpr int n = kHslTableSize;
  Lut3d table;
  table.size = n;
  table.values.resize(size_t(n) * n * n * 3);
  float* out = table.values.data();
  // One band per few blue planes; each band writes only its own planes.
  runInRowBands(n, 4, [&](int begin, int end) {
    for (int b = begin; b < end; ++b) {
      for (int g = 0; g < n; ++g) {
        for (int r = 0; r < n; ++r) {
          double rgb[3] = {r / double(n - 1), g / double(n - 1), b / double(n - 1)};
          shiftColour(rgb, values);
          float* entry = out + ((size_t(b) * n + g) * n + r) * 3;
          entry[0] = float(rgb[0]);
          entry[1] = float(rgb[1]);
          entry[2] = float(rgb[2]);
        }
      }
    }
  });
  return table;
}

void applyHsl(QImage& picture, const EffectValues& values, const EffectContext&) {
  const HslValues v = hslValuesOf(values);
  // Leaves before applyPackedLut, so a neutral row does not even convert the picture's format.
  if (std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; })) return;
  const std::shared_ptr<const PackedLut> table = cachedTable(v);
  applyPackedLut(picture, *table);
}

std::size_t hslCachedTableCount() {
  TableCache& cache = tableCache();
  QMutexLocker lock(&cache.mutex);
  return cache.tables.size();
}

void clearHslTableCache() {
  TableCache& cache = tableCache();
  QMutexLocker lock(&cache.mutex);
  cache.tables.clear();
}

}  // namespace kd
