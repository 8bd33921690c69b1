#include "render/image_mix.h"

#include <cmath>
#include <cstring>

#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

QImage convertedCopy(const QImage& image) {
  QImage copy = image;  // implicitly shared: the conversion or any later write detaches it
  return toPremultipliedArgb(copy);
}

// The second picture at the first's size; a missing one becomes transparent so the mix fades
// to nothing instead of reading an empty image.
QImage matchedSecond(const QImage& second, const QSize& size) {
  if (second.isNull()) {
    QImage blank(size, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
  }
  QImage b =
      second.size() == size ? second : second.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return toPremultipliedArgb(b);
}

inline quint32 blendPixel(quint32 a, quint32 b, int k) {
  // Red and blue in one lane, alpha and green in the other.
  const quint32 inv = static_cast<quint32>(256 - k);
  const quint32 w = static_cast<quint32>(k);
  const quint32 rb = (((a & 0x00FF00FFu) * inv + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const quint32 ag = ((((a >> 8) & 0x00FF00FFu) * inv + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
  return ag | rb;
}

// Columns [begin, end) that share one kind of weight: all 0, all 256, or any mix of others.
struct WeightRun {
  int begin = 0;
  int end = 0;
  int weight = 0;  // 0, 256, or -1 for a run of blended columns
};

// The runs over columns 0..width-1, column x weighted by weights[min(x, count - 1)].
std::vector<WeightRun> weightRuns(const std::vector<int>& weights, int width) {
  std::vector<WeightRun> runs;
  const int count = static_cast<int>(weights.size());
  for (int x = 0; x < width; ++x) {
    const int k = weights[std::size_t(std::min(x, count - 1))];
    const int kind = k == 0 || k == 256 ? k : -1;
    if (runs.empty() || runs.back().weight != kind) runs.push_back({x, x, kind});
    runs.back().end = x + 1;
  }
  return runs;
}

}  // namespace

QImage mixImages(const QImage& first, const QImage& second, double factor) {
  if (first.isNull()) return QImage();
  QImage a = convertedCopy(first);
  QImage b = matchedSecond(second, a.size());
  const long k = std::isnan(factor) ? 0 : std::lround(std::clamp(factor, -1.0, 2.0) * 256.0);
  if (k <= 0) return a;
  if (k >= 256) return b;
  QImage result(a.size(), QImage::Format_ARGB32_Premultiplied);
  const uchar* abits = a.constBits();
  const uchar* bbits = b.constBits();
  uchar* rbits = result.bits();
  const qsizetype astride = a.bytesPerLine(), bstride = b.bytesPerLine(), rstride = result.bytesPerLine();
  const int width = a.width();
  runInRowBands(a.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const auto* ra = reinterpret_cast<const quint32*>(abits + y * astride);
      const auto* rb = reinterpret_cast<const quint32*>(bbits + y * bstride);
      auto* out = reinterpret_cast<quint32*>(rbits + y * rstride);
      for (int x = 0; x < width; ++x) out[x] = blendPixel(ra[x], rb[x], static_cast<int>(k));
    }
  });
  return result;
}

QImage blendTransitionFrames(const QImage& outgoing, const QImage& incoming,
                             const std::vector<float>& weights, bool perColumn) {
  if (outgoing.isNull()) return QImage();
  QImage a = convertedCopy(outgoing);
  QImage b = matchedSecond(incoming, a.size());
  std::vector<int> w(weights.size());
  for (size_t i = 0; i < weights.size(); ++i) {
    const float v = weights[i];
    w[i] = std::isnan(v) ? 0 : static_cast<int>(std::lround(std::clamp(256.0f * v, -1.0f, 257.0f)));
    w[i] = std::clamp(w[i], 0, 256);
  }
  if (w.empty() && perColumn) return a;
  const int count = static_cast<int>(w.size());
  QImage result(a.size(), QImage::Format_ARGB32_Premultiplied);
  const uchar* abits = a.constBits();
  const uchar* bbits = b.constBits();
  uchar* rbits = result.bits();
  const qsizetype astride = a.bytesPerLine(), bstride = b.bytesPerLine(), rstride = result.bytesPerLine();
  const int width = a.width();
  // Weight 0 gives the outgoing pixel and 256 the incoming one exactly, so the columns of such
  // runs are copied; only the ramp between is blended.
  const std::vector<WeightRun> runs = perColumn ? weightRuns(w, width) : std::vector<WeightRun>();
  runInRowBands(a.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const auto* ra = reinterpret_cast<const quint32*>(abits + y * astride);
      const auto* rb = reinterpret_cast<const quint32*>(bbits + y * bstride);
      auto* out = reinterpret_cast<quint32*>(rbits + y * rstride);
      if (perColumn) {
        for (const WeightRun& run : runs) {
          if (run.weight == 0)
            std::memcpy(out + run.begin, ra + run.begin, sizeof(quint32) * std::size_t(run.end - run.begin));
          else if (run.weight == 256)
            std::memcpy(out + run.begin, rb + run.begin, sizeof(quint32) * std::size_t(run.end - run.begin));
          else
            for (int x = run.begin; x < run.end; ++x) out[x] = blendPixel(ra[x], rb[x], w[std::min(x, count - 1)]);
        }
      } else {
        const int k = count == 0 ? 0 : w[std::min(y, count - 1)];
        if (k == 0)
          std::memcpy(out, ra, sizeof(quint32) * std::size_t(width));
        else if (k == 256)
          std::memcpy(out, rb, sizeof(quint32) * std::size_t(width));
        else
          for (int x = 0; x < width; ++x) out[x] = blendPixel(ra[x], rb[x], k);
      }
    }
  });
  return result;
}

}  // namespace kd
