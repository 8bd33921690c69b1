#include "render/effects/crop_edges.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// Runs of columns (or rows) that are cleared (factor 0), kept (1) or scaled: a pixel scaled by 0
// is 0 and one scaled by 1 stays, so whole runs are filled or skipped and only soft edges are
// computed.
enum class Run { Clear, Keep, Scale };

struct Span {
  int begin = 0, end = 0;
  Run kind = Run::Keep;
};

struct Edges {
  std::vector<double> factors;
  std::vector<Span> spans;
};

Run kindOf(double k) {
  return k <= 0.0 ? Run::Clear : k >= 1.0 ? Run::Keep : Run::Scale;
}

// The factor of each of count positions (centres at i + 0.5) between the lines lo and hi.
Edges edgesOf(int count, double lo, double hi, double feather) {
  Edges out;
  out.factors.resize(size_t(count));
  for (int i = 0; i < count; ++i) {
    const double p = i + 0.5;
    out.factors[size_t(i)] =
        feather == 0.0 ? ((lo <= p && p <= hi) ? 1.0 : 0.0)
                       : std::min(std::clamp((hi - p) / feather + 0.5, 0.0, 1.0),
                                  std::clamp((p - lo) / feather + 0.5, 0.0, 1.0));
    const Run kind = kindOf(out.factors[size_t(i)]);
    if (out.spans.empty() || out.spans.back().kind != kind) out.spans.push_back({i, i, kind});
    out.spans.back().end = i + 1;
  }
  return out;
}

quint32 scaled(quint32 p, double k) {
  return makePixel(int(pixelAlpha(p) * k), int(pixelRed(p) * k), int(pixelGreen(p) * k), int(pixelBlue(p) * k));
}

void clearPixels(quint32* from, quint32* to) {
  std::memset(from, 0, size_t(to - from) * sizeof(quint32));
}

// One row that is not cleared whole, its own factor rowFactor.
void cropRow(quint32* row, const Edges& columns, double rowFactor) {
  for (const Span& span : columns.spans) {
    if (span.kind == Run::Clear) {
      clearPixels(row + span.begin, row + span.end);
    } else if (span.kind == Run::Keep) {
      if (rowFactor < 1.0)
        for (int j = span.begin; j < span.end; ++j) row[j] = scaled(row[j], rowFactor);
    } else {
      for (int j = span.begin; j < span.end; ++j) {
        const double k = std::min(columns.factors[size_t(j)], rowFactor);
        if (k < 1.0) row[j] = scaled(row[j], k);
      }
    }
  }
}

}  // namespace

void cropEdges(QImage& picture, double left, double right, double top, double bottom, double feather) {
  if (picture.isNull()) return;
  toPremultipliedArgb(picture);
  const int w = picture.width(), h = picture.height();
  const double f = feather > 0.0 ? feather : 0.0;
  const Edges columns = edgesOf(w, clampFinite(left, 0.0, 1.0) * w, w * (1.0 - clampFinite(right, 0.0, 1.0)), f);
  const Edges rows = edgesOf(h, clampFinite(top, 0.0, 1.0) * h, h * (1.0 - clampFinite(bottom, 0.0, 1.0)), f);
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  const auto line = [&](int y) { return reinterpret_cast<quint32*>(bits + y * stride); };
  const auto soft = [](const Edges& e) {
    return std::any_of(e.spans.begin(), e.spans.end(), [](const Span& s) { return s.kind == Run::Scale; });
  };
  if (!soft(columns) && !soft(rows)) {
    // Only fills and skips: the pool's start would cost more than the memory they touch.
    for (const Span& span : rows.spans) {
      if (span.kind == Run::Clear) {
        std::memset(line(span.begin), 0, size_t(span.end - span.begin) * size_t(stride));
        continue;
      }
      for (int y = span.begin; y < span.end; ++y) cropRow(line(y), columns, 1.0);
    }
    return;
  }
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const double rowFactor = rows.factors[size_t(y)];
      if (kindOf(rowFactor) == Run::Clear) clearPixels(line(y), line(y) + w);
      else cropRow(line(y), columns, rowFactor);
    }
  });
}

}  // namespace kd
