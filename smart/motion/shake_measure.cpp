#include "smart/motion/shake_measure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "app/core/translation.h"
#include "media/video_decoder.h"
#include "model/time_base.h"

namespace kd {
namespace {

constexpr int kBlock = 20;
constexpr int kBlockPixels = kBlock * kBlock;
constexpr double kFlatDeviation = 4.0;
constexpr double kMinScore = 0.75;
constexpr double kAgreement = 1.5;
constexpr size_t kMinAgreeing = 4;
constexpr int kWorkingSide = 480;
constexpr int kCoarseRadius = 16;
constexpr int kFineRadius = 8;
constexpr qint64 kProgressEvery = 10;

struct Motion {
  bool ok = false;
  double dx = 0.0;
  double dy = 0.0;
  double angle = 0.0;
};

// Templates cut on a grid of rows x columns whose blocks keep `margin` pixels from each edge, each
// searched in `current` around its own place plus the expected shift.
std::vector<PointMatch> gridMatches(const QImage& previous, const QImage& current, int rows, int columns, int margin,
                                    QPointF expected, int radius) {
  std::vector<PointMatch> matches;
  const int spanX = previous.width() - 2 * margin - kBlock;
  const int spanY = previous.height() - 2 * margin - kBlock;
  if (spanX <= 0 || spanY <= 0) return matches;
  const int shiftX = int(std::lround(expected.x()));
  const int shiftY = int(std::lround(expected.y()));
  ShakeBlock block;
  for (int r = 0; r < rows; ++r) {
    const int y = margin + int(unsigned(r) * unsigned(spanY) / unsigned(rows - 1));
    for (int c = 0; c < columns; ++c) {
      const int x = margin + int(unsigned(c) * unsigned(spanX) / unsigned(columns - 1));
      if (!shakeBlockTemplate(previous, x, y, block)) continue;
      QPointF found;
      if (matchShakeBlock(block, current, x + shiftX, y + shiftY, radius, found))
        matches.push_back({QPointF(x, y), found});
    }
  }
  return matches;
}

Motion estimateMotion(const QImage& previous, const QImage& previousQuarter, const QImage& current,
                      const QImage& currentQuarter, QPointF previousMotion) {
  // The quarter-size pass catches large moves and predicts the full-size search.
  QPointF coarse = previousMotion / 4.0;
  bool coarseOk = false;
  std::vector<PointMatch> coarseMatches =
      gridMatches(previousQuarter, currentQuarter, 4, 6, 17, coarse, kCoarseRadius);
  QPointF coarseShift;
  if (consensusShift(coarseMatches, coarse, coarseShift)) {
    coarse = coarseShift;
    coarseOk = true;
  }
  const QPointF expected = coarse * 4.0;
  std::vector<PointMatch> fine = gridMatches(previous, current, 6, 10, 9, expected, kFineRadius);
  QPointF fineShift;
  if (consensusShift(fine, previousMotion, fineShift)) {
    QPointF sourceMean, matchMean;
    for (const PointMatch& m : fine) {
      sourceMean += m.source;
      matchMean += m.match;
    }
    sourceMean /= double(fine.size());
    matchMean /= double(fine.size());
    double cross = 0.0, dot = 0.0;
    for (const PointMatch& m : fine) {
      const QPointF s = m.source - sourceMean;
      const QPointF t = m.match - matchMean;
      cross += s.x() * t.y() - s.y() * t.x();
      dot += s.x() * t.x() + s.y() * t.y();
    }
    const QPointF shift = matchMean - sourceMean;
    return {true, shift.x(), shift.y(), std::atan2(cross, dot) * 180.0 / std::numbers::pi};
  }
  if (coarseOk) return {true, expected.x(), expected.y(), 0.0};
  return {};
}

// The products of four neighbouring positions with the block, side by side, each summed tap by tap
// in the block's order, so that every score is the one a position at a time gives (no fused
// multiply-adds: the lanes are plain AVX where the processor has it).
using ProductLanes = double __attribute__((vector_size(32)));

Q_ALWAYS_INLINE void fourProducts(const double* first, size_t span, const float* block, double* out) {
  ProductLanes product = {};
  for (int r = 0; r < kBlock; ++r) {
    const double* line = first + size_t(r) * span;
    const float* t = block + r * kBlock;
    for (int c = 0; c < kBlock; ++c) {
      ProductLanes pixels;
      std::memcpy(&pixels, line + c, sizeof pixels);
      product += pixels * double(t[c]);
    }
  }
  std::memcpy(out, &product, sizeof product);
}

__attribute__((target("avx"))) void fourProductsAvx(const double* first, size_t span, const float* block,
                                                     double* out) {
  fourProducts(first, span, block, out);
}

}  // namespace

bool shakeBlockTemplate(const QImage& gray, int x, int y, ShakeBlock& block) {
  if (x < 0 || y < 0 || x + kBlock > gray.width() || y + kBlock > gray.height()) return false;
  double sum = 0.0;
  for (int r = 0; r < kBlock; ++r) {
    const uchar* line = gray.constScanLine(y + r) + x;
    for (int c = 0; c < kBlock; ++c) {
      block[size_t(r * kBlock + c)] = float(line[c]);
      sum += line[c];
    }
  }
  const double mean = sum / kBlockPixels;
  double squares = 0.0;
  for (float& v : block) {
    v = float(double(v) - mean);
    squares += double(v) * double(v);
  }
  const double deviation = std::sqrt(squares / kBlockPixels);
  if (deviation < kFlatDeviation) return false;
  for (float& v : block) v = float(double(v) / deviation);
  return true;
}

bool matchShakeBlock(const ShakeBlock& block, const QImage& gray, int x0, int y0, int radius, QPointF& position) {
  if (radius < 1 || x0 - radius < 0 || y0 - radius < 0 || x0 + radius + kBlock - 1 >= gray.width() ||
      y0 + radius + kBlock - 1 >= gray.height())
    return false;
  const int side = 2 * radius + 1;
  const int span = side + kBlock - 1;  // the searched window's width and height
  // Rows of positions are taken four at a time: the window's rows run on with zeros to a whole four,
  // whose products are left unused.
  const int groups = (side + 3) / 4;
  const int width = 4 * groups + kBlock - 1;
  // The window once as doubles, and the sums and square sums of every position's block, which are
  // whole numbers (exact in any order): built from row runs of kBlock pixels.
  std::vector<double> window(size_t(span) * size_t(width), 0.0);
  std::vector<int> runSums(size_t(span) * size_t(side)), runSquares(size_t(span) * size_t(side));
  for (int y = 0; y < span; ++y) {
    const uchar* line = gray.constScanLine(y0 - radius + y) + x0 - radius;
    double* row = window.data() + size_t(y) * size_t(width);
    for (int x = 0; x < span; ++x) row[x] = line[x];
    int sum = 0, squares = 0;
    for (int c = 0; c < kBlock; ++c) {
      sum += line[c];
      squares += line[c] * line[c];
    }
    for (int x = 0;; ++x) {
      runSums[size_t(y) * size_t(side) + size_t(x)] = sum;
      runSquares[size_t(y) * size_t(side) + size_t(x)] = squares;
      if (x + 1 == side) break;
      sum += line[x + kBlock] - line[x];
      squares += line[x + kBlock] * line[x + kBlock] - line[x] * line[x];
    }
  }
  std::vector<double> scores(size_t(side * side), -1.0);
  double best = -2.0;
  int bestX = 0, bestY = 0;
  const auto score = [&](int dx, int dy, double product) {
    int sum = 0, squares = 0;
    for (int r = 0; r < kBlock; ++r) {
      sum += runSums[size_t(dy + radius + r) * size_t(side) + size_t(dx + radius)];
      squares += runSquares[size_t(dy + radius + r) * size_t(side) + size_t(dx + radius)];
    }
    const double mean = double(sum) / kBlockPixels;
    const double variance = double(squares) / kBlockPixels - mean * mean;
    const double value = variance > 1.0 ? product / (kBlockPixels * std::sqrt(variance)) : -1.0;
    scores[size_t((dy + radius) * side + dx + radius)] = value;
    if (value > best) {
      best = value;
      bestX = dx;
      bestY = dy;
    }
  };
  static const bool avx = __builtin_cpu_supports("avx");
  for (int dy = -radius; dy <= radius; ++dy) {
    const double* top = window.data() + size_t(dy + radius) * size_t(width);
    for (int g = 0; g < groups; ++g) {
      double products[4];
      if (avx)
        fourProductsAvx(top + 4 * g, size_t(width), block.data(), products);
      else
        fourProducts(top + 4 * g, size_t(width), block.data(), products);
      for (int k = 0; k < 4 && 4 * g + k < side; ++k) score(4 * g + k - radius, dy, products[k]);
    }
  }
  if (best < kMinScore || std::abs(bestX) == radius || std::abs(bestY) == radius) return false;
  const auto at = [&](int dx, int dy) { return scores[size_t((dy + radius) * side + dx + radius)]; };
  const auto refine = [](double before, double peak, double after) {
    const double d = before - 2.0 * peak + after;
    return std::abs(d) > 1e-9 ? std::clamp((before - after) / (2.0 * d), -0.5, 0.5) : 0.0;
  };
  const double vertical = refine(at(bestX, bestY - 1), at(bestX, bestY), at(bestX, bestY + 1));
  const double horizontal = refine(at(bestX - 1, bestY), at(bestX, bestY), at(bestX + 1, bestY));
  position = QPointF(x0 + bestX + horizontal, y0 + bestY + vertical);
  return true;
}

bool consensusShift(std::vector<PointMatch>& matches, QPointF prior, QPointF& result) {
  if (matches.empty()) return false;
  const auto distance = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
  double bestScore = -1e9;
  QPointF best;
  for (const PointMatch& m : matches) {
    const QPointF h = m.match - m.source;
    int votes = 0;
    for (const PointMatch& other : matches)
      if (distance(other.match - other.source, h) <= kAgreement) ++votes;
    const double score = votes - 0.5 * distance(h, prior);
    if (score > bestScore) {
      bestScore = score;
      best = h;
    }
  }
  std::erase_if(matches, [&](const PointMatch& m) { return distance(m.match - m.source, best) > kAgreement; });
  if (matches.size() < kMinAgreeing) return false;
  result = best;
  return true;
}

std::vector<ShakeSample> measureShake(const QString& path, qint64 firstUs, qint64 lastUs, FrameRate rate,
                                      const ShakeProgress& progress, QString* error) {
  std::vector<ShakeSample> samples;
  VideoDecoder decoder;
  if (!decoder.open(path, error)) return samples;
  if (rate.num <= 0 || rate.den <= 0) rate = FrameRate{30, 1};
  const QSize working = decoder.frameSize().scaled(kWorkingSide, kWorkingSide, Qt::KeepAspectRatio);
  const qint64 first = frameAtMicroseconds(rate, std::max<qint64>(firstUs, 0));
  const qint64 last = frameAtMicroseconds(rate, std::max(firstUs, lastUs));
  const qint64 total = std::max<qint64>(1, last - first + 1);
  const qint64 halfFrameUs = std::max<qint64>(1, framesToMicroseconds(rate, 1) / 2);

  QImage previous, previousQuarter;
  QPointF previousMotion;
  double sumX = 0.0, sumY = 0.0, sumAngle = 0.0;
  QString unreadable;
  for (qint64 k = first; k <= last; ++k) {
    const qint64 t = framesToMicroseconds(rate, k);
    // The smooth scaler: a fast one aliases, and the sub-pixel matching then sticks to whole pixels.
    const QImage picture = decoder.frameAtTime(t, working, 1);
    // Past the stream's last frame the decoder keeps showing it: that is the end of the clip when
    // the file says so, and a picture that could not be read when the file claims more.
    // A file of one picture has nothing after it.
    const qint64 lastFrame = decoder.isStill() ? 0 : decoder.lastFrameTimeUs();
    const bool pastEnd = !picture.isNull() && k > first && lastFrame >= 0 && t > lastFrame + halfFrameUs;
    if (picture.isNull() || pastEnd) {
      if (picture.isNull() || t < decoder.durationUs() - halfFrameUs)
        unreadable = kd::tr("Kadrelino could not read the clip's picture at %1; the shake was measured up to there.")
                         .arg(formatDuration(t));
      break;
    }
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const QImage quarter = gray.scaled(int(std::lround(gray.width() / 4.0)), int(std::lround(gray.height() / 4.0)),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_Grayscale8);
    // The same picture again has not moved; the block search would see a few hundredths of a pixel.
    if (!previous.isNull() && gray == previous) {
      previousMotion = QPointF();
    } else if (!previous.isNull()) {
      const Motion motion = estimateMotion(previous, previousQuarter, gray, quarter, previousMotion);
      if (motion.ok) {
        sumX += motion.dx / gray.width();
        sumY += motion.dy / gray.height();
        sumAngle += motion.angle;
        previousMotion = QPointF(motion.dx, motion.dy);
      } else {
        previousMotion = QPointF();
      }
    }
    samples.push_back({t, sumX, sumY, sumAngle});
    previous = gray;
    previousQuarter = quarter;
    if (progress && (k - first) % kProgressEvery == 0 && !progress(k - first, total)) {
      if (error) *error = kd::tr("Stabilization cancelled.");
      return {};
    }
  }
  if (samples.size() < 2) {
    if (error) *error = kd::tr("The clip is too short to stabilize.");
  } else if (error && !unreadable.isEmpty()) {
    *error = unreadable;
  }
  return samples;
}

}  // namespace kd
