// The scene-change finder: every frame reduced to a 608-value signature (colour histograms and a
// 16 x 9 grid of mean colours and textures), hard cuts judged from neighbouring frames, gradual
// transitions from frames w apart and how well the frames between look like a blend of the two.

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "app/core/translation.h"
#include "media/video_decoder.h"
#include "model/time_base.h"
#include "smart/finders.h"

namespace kd {
namespace {

constexpr int kCells = 144;
constexpr int kGrid = 32;             // first grid value
constexpr int kTexture = 32 + 432;    // first texture value
using Signature = std::array<float, 608>;

Signature signatureOf(const QImage& picture) {
  Signature s{};
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const int width = rgb.width();
  const int height = rgb.height();
  std::array<int, kCells> counts{};
  std::vector<float> luma(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const uchar* row = rgb.constScanLine(y);
    const int cellRow = 9 * y / height;
    for (int x = 0; x < width; ++x) {
      const float r = row[3 * x];
      const float g = row[3 * x + 1];
      const float b = row[3 * x + 2];
      const float yy = 0.299f * r + 0.587f * g + 0.114f * b;
      const float cb = (b - yy) * 0.5f + 128.f;
      const float cr = (r - yy) * 0.5f + 128.f;
      luma[size_t(y) * size_t(width) + size_t(x)] = yy;
      s[size_t(std::min(15, int(yy) / 16))] += 1.f;
      s[size_t(16 + std::clamp(int(cb) / 32, 0, 7))] += 1.f;
      s[size_t(24 + std::clamp(int(cr) / 32, 0, 7))] += 1.f;
      const int cell = cellRow * 16 + 16 * x / width;
      ++counts[size_t(cell)];
      s[size_t(kGrid + 3 * cell)] += yy;
      s[size_t(kGrid + 3 * cell + 1)] += cb;
      s[size_t(kGrid + 3 * cell + 2)] += cr;
    }
  }
  const float pixels = float(std::max(1, width * height));
  for (int i = 0; i < 32; ++i) s[size_t(i)] /= pixels;
  for (int cell = 0; cell < kCells; ++cell) {
    const float divisor = counts[size_t(cell)] > 1 ? float(counts[size_t(cell)]) : 1.f;
    for (int c = 0; c < 3; ++c) s[size_t(kGrid + 3 * cell + c)] /= divisor;
  }
  for (int y = 0; y < height; ++y) {
    const int cellRow = 9 * y / height;
    for (int x = 0; x < width; ++x) {
      const int cell = cellRow * 16 + 16 * x / width;
      s[size_t(kTexture + cell)] +=
          std::fabs(luma[size_t(y) * size_t(width) + size_t(x)] - s[size_t(kGrid + 3 * cell)]);
    }
  }
  for (int cell = 0; cell < kCells; ++cell) {
    const float divisor = counts[size_t(cell)] > 1 ? float(counts[size_t(cell)]) : 1.f;
    s[size_t(kTexture + cell)] /= divisor;
  }
  return s;
}

double cellDistance(const float* a, const float* b) {
  return std::fabs(double(a[0]) - double(b[0])) + 2.0 * std::fabs(double(a[1]) - double(b[1])) +
         2.0 * std::fabs(double(a[2]) - double(b[2]));
}

double gridDistance(const Signature& a, const Signature& b) {
  double sum = 0.0;
  for (int cell = 0; cell < kCells; ++cell) sum += cellDistance(&a[size_t(kGrid + 3 * cell)], &b[size_t(kGrid + 3 * cell)]);
  return sum;
}

double distance(const Signature& a, const Signature& b) {
  double hist = 0.0;
  for (int i = 0; i < 32; ++i) hist += std::fabs(double(a[size_t(i)]) - double(b[size_t(i)]));
  return 0.5 * std::min(1.0, 4.0 * gridDistance(a, b) / 110160.0) + 0.5 * hist / 6.0;
}

bool textured(const Signature& a, const Signature& b, int cell) {
  return std::max(a[size_t(kTexture + cell)], b[size_t(kTexture + cell)]) >= 4.f;
}

// Share of the textured cells that kept colour and texture between two neighbouring frames.
double stillShare(const Signature& a, const Signature& b) {
  int qualifying = 0;
  int kept = 0;
  for (int cell = 0; cell < kCells; ++cell) {
    if (!textured(a, b, cell)) continue;
    ++qualifying;
    bool same = std::fabs(a[size_t(kTexture + cell)] - b[size_t(kTexture + cell)]) < 2.f;
    for (int c = 0; c < 3 && same; ++c)
      same = std::fabs(a[size_t(kGrid + 3 * cell + c)] - b[size_t(kGrid + 3 * cell + c)]) < 3.f;
    kept += same ? 1 : 0;
  }
  return qualifying ? double(kept) / qualifying : 0.0;
}

double wideStillShare(const Signature& a, const Signature& b) {
  int qualifying = 0;
  int kept = 0;
  for (int cell = 0; cell < kCells; ++cell) {
    if (!textured(a, b, cell)) continue;
    ++qualifying;
    if (cellDistance(&a[size_t(kGrid + 3 * cell)], &b[size_t(kGrid + 3 * cell)]) < 12.0) ++kept;
  }
  return qualifying ? double(kept) / qualifying : 0.0;
}

// How far the frames between a and b are from a blend of the two, relative to how far a is from b:
// small for a cross-fade, near 1 for motion.
double blendValue(const Signature& a, const Signature& b, const Signature* between[3]) {
  const double mean = gridDistance(a, b) / 432.0;
  if (mean < 0.000001) return 1.0;
  const double weights[3] = {0.25, 0.5, 0.75};
  double blendSum = 0.0;
  double stepSum = 0.0;
  double shares[3] = {};
  for (int f = 0; f < 3; ++f) {
    const Signature& x = *between[f];
    double blendErr = 0.0;
    double stepErr = 0.0;
    int nearerB = 0;
    for (int cell = 0; cell < kCells; ++cell) {
      float mixed[3];
      for (int c = 0; c < 3; ++c) {
        const size_t at = size_t(kGrid + 3 * cell + c);
        mixed[c] = float((1.0 - weights[f]) * double(a[at]) + weights[f] * double(b[at]));
      }
      const float* own = &x[size_t(kGrid + 3 * cell)];
      blendErr += cellDistance(own, mixed);
      const double dA = cellDistance(own, &a[size_t(kGrid + 3 * cell)]);
      const double dB = cellDistance(own, &b[size_t(kGrid + 3 * cell)]);
      stepErr += std::min(dA, dB);
      if (dB < dA) ++nearerB;
    }
    blendSum += blendErr / 432.0;
    stepSum += stepErr / 432.0;
    shares[f] = nearerB / double(kCells);
  }
  // A wipe moves cell by cell from a to b: judge it by the nearer end instead of the blend.
  const bool wipe = shares[0] <= shares[1] && shares[1] <= shares[2] && shares[1] > 0.2 && shares[1] < 0.8;
  const double stepErr = wipe ? stepSum / 3.0 : mean;
  return std::min(blendSum / 3.0, stepErr) / mean;
}

double confidenceFor(double value, double threshold) {
  return std::clamp(0.5 + 0.5 * (value - threshold) / std::max(0.05, 1.0 - threshold), 0.5, 1.0);
}

// The measures per analysed frame: the change from the frame before, the share that stayed still,
// the change lasting a few frames, and over w frames each side the wide change, how much the frames
// between look like a blend of its ends and the share still across it.
struct SceneMeasures {
  std::vector<double> cut, still, lasting, wide, blend, wideStill;
};

// Decodes the frames first..last small and fills the measures; false when cancelled (*error says so).
bool measureScenes(VideoDecoder& decoder, const FrameRate& rate, qint64 first, qint64 last, int w,
                   const AnalysisProgress& progress, QString* error, SceneMeasures& m) {
  const qint64 total = std::max<qint64>(1, last - first + 1);
  const int h = w / 2;
  std::deque<Signature> ring;  // the last max(6, 2w + 1) signatures; ring.back() is S(k)
  const size_t ringSize = size_t(std::max(6, 2 * w + 1));
  const auto back = [&](qint64 stepsBack) -> const Signature& { return ring[ring.size() - 1 - size_t(stepsBack)]; };

  for (qint64 k = 0; first + k <= last; ++k) {
    const QImage picture = decoder.frameAtTime(framesToMicroseconds(rate, first + k), QSize(64, 36), 0);
    if (picture.isNull()) break;
    ring.push_back(signatureOf(picture));
    if (ring.size() > ringSize) ring.pop_front();

    m.cut.push_back(k == 0 ? 0.0 : distance(back(1), back(0)));
    m.still.push_back(k == 0 ? 0.0 : stillShare(back(1), back(0)));
    m.lasting.push_back(1.0);
    if (k >= 3) m.lasting[size_t(k - 1)] = distance(back(3), back(0));
    if (k >= 5) m.lasting[size_t(k - 2)] = std::min(m.lasting[size_t(k - 2)], distance(back(5), back(0)));
    m.wide.push_back(0.0);
    m.blend.push_back(1.0);
    m.wideStill.push_back(1.0);
    if (k >= 2 * w) {
      const size_t c = size_t(k - w);
      const Signature& a = back(2 * w);
      const Signature& b = back(0);
      m.wide[c] = distance(a, b);
      m.wideStill[c] = wideStillShare(a, b);
      const Signature* between[3] = {&back(w + h), &back(w), &back(w - h)};
      m.blend[c] = blendValue(a, b, between);
    }
    if (progress && k % 30 == 0 && !progress(k, total)) {
      if (error) *error = tr("Analysis cancelled.");
      return false;
    }
  }
  return true;
}

// Hard cuts: a peak of the frame change well above its neighbours' median that lasts and leaves
// little still. Their frames go to cutFrames.
void findHardCuts(const SceneMeasures& m, double threshold, double ratio, const FrameRate& rate, qint64 first,
                  std::vector<SceneChange>& result, std::vector<qint64>& cutFrames) {
  const qint64 n = qint64(m.cut.size());
  for (qint64 i = 1; i < n; ++i) {
    const double v = m.cut[size_t(i)];
    if (v < 0.7 * threshold || v < m.cut[size_t(i - 1)] || (i + 1 < n && v <= m.cut[size_t(i + 1)])) continue;
    std::vector<double> neighbours;
    for (qint64 j = std::max<qint64>(1, i - 8); j <= std::min(n - 1, i + 8); ++j) {
      if (std::llabs(j - i) >= 2) neighbours.push_back(m.cut[size_t(j)]);
    }
    double median = 0.0;
    if (!neighbours.empty()) {
      const double largest = *std::max_element(neighbours.begin(), neighbours.end());
      if (v < threshold && v < (largest <= 0.002 ? 0.012 : 6.0 * largest)) continue;
      std::sort(neighbours.begin(), neighbours.end());
      median = neighbours[neighbours.size() / 2];
    }
    if (v < ratio * median + 0.02 || m.lasting[size_t(i)] < 0.5 * v) continue;
    if (m.still[size_t(i)] >= 0.1) continue;
    cutFrames.push_back(i);
    result.push_back({framesToMicroseconds(rate, first + i), confidenceFor(v, threshold)});
  }
}

// Gradual changes (dissolves, fades): runs of wide changes that look like a blend, away from the hard
// cuts; each at its most blended frame.
void findGradualChanges(const SceneMeasures& m, int w, int half, double threshold,
                        const std::vector<qint64>& cutFrames, const FrameRate& rate, qint64 first,
                        std::vector<SceneChange>& result) {
  const qint64 n = qint64(m.cut.size());
  const qint64 minRun = half > 8 ? w / 3 : 2;
  const auto qualifies = [&](qint64 c) {
    const size_t at = size_t(c);
    return m.wide[at] >= threshold &&
           ((m.blend[at] < 0.15 && m.wideStill[at] < 0.15) || (m.blend[at] < 0.25 && m.wideStill[at] < 0.01));
  };
  for (qint64 c = w; c + w < n;) {
    if (!qualifies(c)) {
      ++c;
      continue;
    }
    const qint64 c0 = c;
    qint64 c1 = c;
    while (c1 + 1 + w < n && qualifies(c1 + 1)) ++c1;
    const bool nearCut = std::any_of(cutFrames.begin(), cutFrames.end(),
                                     [&](qint64 f) { return f >= c0 - w && f <= c1 + w; });
    if (c1 - c0 + 1 >= minRun && !nearCut) {
      qint64 bestCentre = c0;
      for (qint64 j = c0 + 1; j <= c1; ++j) {
        if (m.blend[size_t(j)] < m.blend[size_t(bestCentre)]) bestCentre = j;
      }
      result.push_back(
          {framesToMicroseconds(rate, first + bestCentre), confidenceFor(m.wide[size_t(bestCentre)], threshold)});
    }
    c = c1 + 1;
  }
}

}  // namespace

std::vector<SceneChange> findSceneChanges(const QString& path, qint64 fromUs, qint64 toUs, FrameRate rate,
                                          const AnalysisProgress& progress, double sensitivity, QString* error) {
  if (rate.num < 1 || rate.den < 1) rate = FrameRate{30, 1};
  VideoDecoder decoder;
  if (!decoder.open(path, error, false)) return {};
  const qint64 first = frameAtMicroseconds(rate, fromUs);
  const qint64 last = frameAtMicroseconds(rate, toUs);
  const int half = int(std::lround(double(rate.num) / double(rate.den) * 0.5));
  const int w = std::clamp(half, 4, 30);

  SceneMeasures m;
  if (!measureScenes(decoder, rate, first, last, w, progress, error, m)) return {};

  const double s = std::clamp(sensitivity, 0.0, 1.0);
  const double threshold = 0.26 - 0.18 * s;
  const double ratio = 4.0 - 2.5 * s;
  std::vector<SceneChange> result;
  std::vector<qint64> cutFrames;
  findHardCuts(m, threshold, ratio, rate, first, result, cutFrames);
  if (qint64(m.cut.size()) > 2 * w) findGradualChanges(m, w, half, threshold, cutFrames, rate, first, result);
  std::stable_sort(result.begin(), result.end(),
                   [](const SceneChange& a, const SceneChange& b) { return a.timeUs < b.timeUs; });
  return result;
}

}  // namespace kd
