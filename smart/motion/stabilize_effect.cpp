/*
 * Turns a measured shake path into a per-frame correction and redraws a frame with it.
 * applyStabilize reads the path text and settings, asks stabilizeCorrectionAt for the correction
 * at the source time, and paints the picture shifted, turned and zoomed by it. The lookup goes
 * from text to sorted samples to a table of corrections, and both steps are cached, so smoothing
 * runs once for a path and its settings instead of once per frame. The table runs parallel to the
 * samples, so an index found by time in one is valid in the other.
 */
#include "smart/motion/stabilize_effect.h"

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <limits>
#include <numbers>
#include <tuple>

#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd {
namespace {

// Beyond these the text cannot come from a measurement: such entries are skipped.
constexpr double kMaxShift = 100.0;
constexpr double kMaxAngle = 100000.0;
constexpr double kMaxZoom = 1.6;
// Each cache is emptied when a new entry would make it hold more than this.
constexpr size_t kCacheEntries = 16;

using Path = std::shared_ptr<const std::vector<ShakeSample>>;
using Corrections = std::shared_ptr<const std::vector<StabilizeCorrection>>;
using CorrectionKey = std::tuple<QString, qint32, qint32>;

// Paths are keyed by their full text; corrections add smoothness and aspect in hundredths. The
// mutex guards both maps, so take it before touching either.
struct StabilizeCaches {
  std::mutex mutex;
  std::map<QString, Path> paths;
  std::map<CorrectionKey, Corrections> corrections;
};

StabilizeCaches& caches() {
  static StabilizeCaches instance;
  return instance;
}

template <typename Map, typename Key, typename Value>
void insertBounded(Map& map, const Key& key, const Value& value) {
  // Callers reach this with the mutex held and after a failed lookup, because emplace would leave
  // an existing value as it was.
  if (map.size() >= kCacheEntries) map.clear();
  map.emplace(key, value);
}

}  // namespace

// Times are cut to whole milliseconds: 33366 us is written as 33 and parses back as 33000 us.
QString shakePathText(const std::vector<ShakeSample>& samples) {
  QString text;
  text.reserve(int(samples.size()) * 40);
  for (size_t i = 0; i < samples.size(); ++i) {
    const ShakeSample& s = samples[i];
    if (i > 0) text += QLatin1Char(';');
    // QString::number ignores the locale, so the decimal point is always ".".
    text += QString::number(s.timeUs / 1000) + QLatin1Char(',') + QString::number(s.x, 'f', 6) + QLatin1Char(',') +
            QString::number(s.y, 'f', 6) + QLatin1Char(',') + QString::number(s.angle, 'f', 4);
  }
  return text;
}

std::vector<ShakeSample> parseShakePath(const QString& text) {
  std::vector<ShakeSample> samples;
  // Stray or trailing semicolons are dropped here, but empty fields between commas stay: "5,,0,0"
  // still has four fields and is rejected because the empty one does not convert.
  for (QStringView part : QStringView(text).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QList<QStringView> fields = part.split(QLatin1Char(','));
    if (fields.size() != 4) continue;
    bool ok[4] = {};
    const qint64 ms = fields[0].toLongLong(&ok[0], 10);
    const double x = fields[1].toDouble(&ok[1]);
    const double y = fields[2].toDouble(&ok[2]);
    const double angle = fields[3].toDouble(&ok[3]);
    if (!(ok[0] && ok[1] && ok[2] && ok[3])) continue;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle)) continue;
    if (std::abs(x) >= kMaxShift || std::abs(y) >= kMaxShift || std::abs(angle) >= kMaxAngle) continue;
    // Milliseconds that do not fit in microseconds cannot be a source time.
    if (ms > std::numeric_limits<qint64>::max() / 1000 || ms < std::numeric_limits<qint64>::min() / 1000) continue;
    samples.push_back({ms * 1000, x, y, angle});
  }
  // nearestShakeSample does a binary search, which needs ascending times.
  std::stable_sort(samples.begin(), samples.end(),
                   [](const ShakeSample& a, const ShakeSample& b) { return a.timeUs < b.timeUs; });
  return samples;
}

// Smooths with a Gaussian-weighted mean whose width is counted in samples, not in time. Smoothness
// 0.6 gives sigma 28 and a radius of 84, so 169 samples weigh in on each result. The work grows
// with the sample count times that width.
std::vector<StabilizeCorrection> stabilizeCorrections(const std::vector<ShakeSample>& samples, double smoothness,
                                                      double aspect) {
  const auto n = qint64(samples.size());
  std::vector<StabilizeCorrection> out(samples.size());
  if (n == 0) return out;
  // These values stay for a negative or NaN smoothness, which fails both tests below; they equal
  // the result for 0.
  double sigma = 1.0;
  qint64 radius = 3;
  if (smoothness > 1.0) {
    // The formula below at smoothness 1: 1 + 45 = 46, and three times that is 138.
    sigma = 46.0;
    radius = 138;
  } else if (smoothness >= 0.0) {
    sigma = 1.0 + 45.0 * smoothness;
    radius = qint64(std::ceil(3.0 * sigma));
  }
  std::vector<double> weights(size_t(2 * radius + 1));
  double weightSum = 0.0;
  for (qint64 k = -radius; k <= radius; ++k) {
    const double w = std::exp(-double(k * k) / (2.0 * sigma * sigma));
    weights[size_t(k + radius)] = w;
    weightSum += w;
  }
  // The long side over the short one, about 1.78 for both 16:9 and 9:16. A tiny or zero aspect
  // gets 100 instead of a division by almost nothing.
  const double cover = aspect > 0.01 ? std::max(aspect, 1.0 / aspect) : std::max(aspect, 100.0);
  double scale = 1.0;
  for (qint64 i = 0; i < n; ++i) {
    double sx = 0.0, sy = 0.0, sa = 0.0;
    for (qint64 k = -radius; k <= radius; ++k) {
      // Beyond either end the first or last sample is repeated, so the full set of weights applies
      // to each frame and one weightSum serves them all.
      const ShakeSample& s = samples[size_t(std::clamp(i + k, qint64(0), n - 1))];
      const double w = weights[size_t(k + radius)];
      sx += w * s.x;
      sy += w * s.y;
      sa += w * s.angle;
    }
    StabilizeCorrection& c = out[size_t(i)];
    const ShakeSample& s = samples[size_t(i)];
    c.dx = sx / weightSum - s.x;
    c.dy = sy / weightSum - s.y;
    c.angle = sa / weightSum - s.angle;
    const double radians = std::abs(c.angle) * std::numbers::pi / 180.0;
    // A shift bares one side, but zooming about the centre gains only half its growth on each
    // side, hence the factor 2. The cosine and sine terms are what a turned frame needs to cover
    // its own corners. With dx 0.02, a turn of 1 degree and 16:9 this is 0.04 + 0.9998 + 0.031,
    // about 1.071.
    const double needed = 2.0 * std::max(std::abs(c.dx), std::abs(c.dy)) + std::cos(radians) + cover * std::sin(radians);
    scale = std::max(scale, needed);
  }
  // The largest need of the clip becomes the zoom of all its frames, so the picture does not
  // pulse. A path needing 1.8 gets 1.6, and its worst frames can then show bare edges.
  scale = std::min(kMaxZoom, scale);
  for (StabilizeCorrection& c : out) c.scale = scale;
  return out;
}

size_t nearestShakeSample(const std::vector<ShakeSample>& samples, qint64 timeUs) {
  const auto later = std::lower_bound(samples.begin(), samples.end(), timeUs,
                                      [](const ShakeSample& s, qint64 t) { return s.timeUs < t; });
  // Times after the last sample use the last one; times before the first fall through to index 0.
  if (later == samples.end()) return samples.size() - 1;
  const auto index = size_t(later - samples.begin());
  // With samples at 0 and 40000 and a time of 15000, the search lands on index 1; 15000 is less
  // than 25000, so index 0 wins.
  if (index > 0 && timeUs - samples[index - 1].timeUs < later->timeUs - timeUs) return index - 1;
  return index;
}

StabilizeCorrection stabilizeCorrectionAt(const QString& text, qint64 timeUs, double smoothness, double aspect) {
  Path path;
  Corrections corrections;
  {
    StabilizeCaches& c = caches();
    // Held through parsing and smoothing too, so threads that miss on the same path wait for one
    // result instead of each computing it.
    const std::lock_guard<std::mutex> lock(c.mutex);
    auto found = c.paths.find(text);
    if (found == c.paths.end()) {
      path = std::make_shared<const std::vector<ShakeSample>>(parseShakePath(text));
      insertBounded(c.paths, text, path);
    } else {
      path = found->second;
    }
    // One sample has no shake to remove, and an empty path must not reach the nearest-sample
    // search.
    if (path->size() < 2) return {};
    // Smoothness 0.6 and aspect 1.7778 become 60 and 178. Settings that round alike share the
    // table computed for whichever came first.
    const CorrectionKey key{text, qint32(std::lround(100.0 * smoothness)), qint32(std::lround(100.0 * aspect))};
    auto known = c.corrections.find(key);
    if (known == c.corrections.end()) {
      corrections = std::make_shared<const std::vector<StabilizeCorrection>>(stabilizeCorrections(*path, smoothness, aspect));
      insertBounded(c.corrections, key, corrections);
    } else {
      corrections = known->second;
    }
  }
  // Runs outside the lock: the two local pointers keep their vectors alive even if another thread
  // empties the caches.
  return (*corrections)[nearestShakeSample(*path, timeUs)];
}

std::pair<size_t, size_t> stabilizeCacheSizes() {
  StabilizeCaches& c = caches();
  const std::lock_guard<std::mutex> lock(c.mutex);
  return {c.paths.size(), c.corrections.size()};
}

void applyStabilize(QImage& image, const EffectValues& values, const EffectContext& context) {
  const QString text = values.string(QStringLiteral("path"));
  if (text.isEmpty() || context.sourceTimeUs < 0.0 || image.isNull()) return;
  // NaN passes the "less than zero" test above, and llround has no defined result for non-finite
  // input.
  if (!std::isfinite(context.sourceTimeUs)) return;
  const int width = image.width();
  const int height = image.height();
  const double aspect = double(width) / double(std::max(height, 1));
  const auto t = qint64(std::llround(context.sourceTimeUs));
  const double smoothness = values.number(QStringLiteral("smoothness"), 0.0);
  const StabilizeCorrection c = stabilizeCorrectionAt(text, t, smoothness, aspect);
  if (c.dx == 0.0 && c.dy == 0.0 && c.angle == 0.0 && c.scale <= 1.0) return;
  const auto fill = values.numbers.find(QStringLiteral("fill"));
  // Scales only the part above 1: a clip zoom of 1.2 with fill 0.5 gives 1.1. Without a stored
  // fill there is no zoom.
  const double zoom = fill == values.numbers.end() ? 1.0 : 1.0 + (c.scale - 1.0) * std::clamp(fill->second, 0.0, 1.0);

  QImage moved(image.size(), QImage::Format_ARGB32_Premultiplied);
  moved.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image it paints on is moved away.
    QPainter painter(&moved);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Painter transforms act on a point in reverse order of the calls: centre to origin, shift,
    // turn, zoom, then back. So the shift is in unzoomed frame pixels, as the zoom estimate
    // assumes; 0.02 of 1920 is 38.4 pixels.
    painter.translate(width / 2.0, height / 2.0);
    painter.scale(zoom, zoom);
    painter.rotate(c.angle);
    painter.translate(c.dx * width, c.dy * height);
    painter.translate(-width / 2.0, -height / 2.0);
    painter.drawImage(0, 0, image);
  }
  image = std::move(moved);
}

EffectCatalogue stabilizeEffectDefinition() {
  EffectDefinition d;
  d.id = QLatin1String(kStabilizeEffectId);
  d.name = QStringLiteral("Stabilize");
  d.category = QStringLiteral("Transform");
  d.description = QStringLiteral(
      "Takes the shake out of hand-held footage. Added by Stabilize (clip menu or Video page), which measures the "
      "camera motion first.");
  d.parameters = {numberParameter(QStringLiteral("smoothness"), QStringLiteral("Smoothness"), QStringLiteral("%"), 0, 1,
                                  0.6, 100),
                  numberParameter(QStringLiteral("fill"), QStringLiteral("Hide edges"), QStringLiteral("%"), 0, 1, 1.0,
                                  100)};
  // The table is built from one smoothness for the whole path; an animated value would need a new
  // table for each hundredth it passes.
  for (EffectParameter& p : d.parameters) p.keyframable = false;
  d.apply = &applyStabilize;
  return {d};
}

}  // namespace kd
