#include "ml/cutout/mask_finishing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace kd {
namespace {

constexpr int kLogitSide = 1024;

// Source index and weight of the right neighbour for output index i of n over a side of 1024.
struct Tap {
  int left = 0;
  int right = 0;
  float weight = 0.0f;
};

std::vector<Tap> taps(int n) {
  std::vector<Tap> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double u = (i + 0.5) * kLogitSide / n - 0.5;
    Tap& t = out[static_cast<size_t>(i)];
    if (u < 0) {
      t = {0, 0, 0.0f};
    } else if (u > kLogitSide - 1) {
      t = {kLogitSide - 1, kLogitSide - 1, 0.0f};
    } else {
      t.left = static_cast<int>(std::floor(u));
      t.right = std::min(t.left + 1, kLogitSide - 1);
      t.weight = static_cast<float>(u - t.left);
    }
  }
  return out;
}

uchar greyOf(float x) {
  if (x >= 3.2f) return 255;
  if (x <= -3.2f) return 0;
  return static_cast<uchar>(std::lroundf(255.0f / (std::exp(-2.0f * x) + 1.0f)));
}

int findRoot(std::vector<int>& parent, int i) {
  while (parent[static_cast<size_t>(i)] != i) {
    parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    i = parent[static_cast<size_t>(i)];
  }
  return i;
}

struct Run {
  int row = 0;
  int start = 0;
  int end = 0;  // excluded
};


// Runs of foreground (128 and over) per row; rowFirst[y] is the index of row y's first run, with one
// more entry holding the count.
void foregroundRuns(const QImage& matte, std::vector<Run>& runs, std::vector<int>& rowFirst) {
  const int w = matte.width();
  const int h = matte.height();
  for (int y = 0; y < h; ++y) {
    rowFirst[static_cast<size_t>(y)] = static_cast<int>(runs.size());
    const uchar* line = matte.constScanLine(y);
    for (int x = 0; x < w;) {
      if (line[x] < 128) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && line[x] >= 128) ++x;
      runs.push_back({y, start, x});
    }
  }
  rowFirst[static_cast<size_t>(h)] = static_cast<int>(runs.size());
}

// The runs joined across rows into 4-connected components: each run's parent, the lowest index a root.
std::vector<int> joinedRuns(const std::vector<Run>& runs, const std::vector<int>& rowFirst, int h) {
  std::vector<int> parent(runs.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (int y = 1; y < h; ++y) {
    int upper = rowFirst[static_cast<size_t>(y - 1)];
    const int upperEnd = rowFirst[static_cast<size_t>(y)];
    for (int lower = rowFirst[static_cast<size_t>(y)]; lower < rowFirst[static_cast<size_t>(y + 1)]; ++lower) {
      const Run& low = runs[static_cast<size_t>(lower)];
      while (upper < upperEnd && runs[static_cast<size_t>(upper)].end <= low.start) ++upper;
      for (int u = upper; u < upperEnd && runs[static_cast<size_t>(u)].start < low.end; ++u) {
        const int a = findRoot(parent, lower);
        const int b = findRoot(parent, u);
        if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
      }
    }
  }
  return parent;
}

// One byte per pixel, 1 where kept: the components under the prompt's keep points, or every
// component when no point lies on one.
std::vector<uchar> keptComponents(const std::vector<Run>& runs, const std::vector<int>& rowFirst,
                                  std::vector<int>& parent, const ObjectPrompt& prompt, int w, int h) {
  std::vector<char> marked(runs.size(), 0);
  bool anyMarked = false;
  for (const PromptPoint& p : prompt.points) {
    if (!p.keep) continue;
    const int col = std::clamp(static_cast<int>(w * p.x), 0, w - 1);
    const int row = std::clamp(static_cast<int>(h * p.y), 0, h - 1);
    for (int i = rowFirst[static_cast<size_t>(row)]; i < rowFirst[static_cast<size_t>(row) + 1]; ++i) {
      const Run& run = runs[static_cast<size_t>(i)];
      if (run.start <= col && col < run.end) {
        marked[static_cast<size_t>(findRoot(parent, i))] = 1;
        anyMarked = true;
      }
    }
  }
  std::vector<uchar> kept(static_cast<size_t>(w) * h, 0);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (anyMarked && !marked[static_cast<size_t>(findRoot(parent, static_cast<int>(i)))]) continue;
    const Run& run = runs[i];
    std::fill(kept.begin() + static_cast<qsizetype>(run.row) * w + run.start,
              kept.begin() + static_cast<qsizetype>(run.row) * w + run.end, uchar(1));
  }
  return kept;
}

// Seeds: pixels whose kept value differs from a straight neighbour's, at distance 0 in the grid (w + 2
// wide, a border all round) and in the first bucket. Rows equal to both neighbours and without a
// change along them hold none, which skips most of a solid matte.
void seedKeptEdges(const std::vector<uchar>& kept, int w, int h, std::vector<uint16_t>& distance,
                   std::vector<int>& firstBucket) {
  const int gw = w + 2;
  std::vector<char> seed(static_cast<size_t>(w), 0);
  for (int y = 0; y < h; ++y) {
    const uchar* row = kept.data() + static_cast<size_t>(y) * w;
    const uchar* above = y > 0 ? row - w : nullptr;
    const uchar* below = y + 1 < h ? row + w : nullptr;
    const bool sameAbove = !above || std::memcmp(row, above, static_cast<size_t>(w)) == 0;
    const bool sameBelow = !below || std::memcmp(row, below, static_cast<size_t>(w)) == 0;
    bool any = false;
    std::fill(seed.begin(), seed.end(), 0);
    for (int x = 0; x + 1 < w; ++x)
      if (row[x] != row[x + 1]) {
        seed[static_cast<size_t>(x)] = seed[static_cast<size_t>(x) + 1] = 1;
        any = true;
      }
    if (!any && sameAbove && sameBelow) continue;
    for (int x = 0; x < w; ++x) {
      if (!seed[static_cast<size_t>(x)] && (sameAbove || above[x] == row[x]) && (sameBelow || below[x] == row[x]))
        continue;
      const int cell = (y + 1) * gw + x + 1;
      distance[static_cast<size_t>(cell)] = 0;
      firstBucket.push_back(cell);
    }
  }
}

// Spreads the chamfer distances (3 straight, 4 diagonal) from the seeds, bucket by bucket up to the
// reach.
void spreadChamfer(std::vector<uint16_t>& distance, std::vector<std::vector<int>>& buckets, int gw, int reach) {
  const int straight[4] = {-1, 1, -gw, gw};
  const int diagonal[4] = {-gw - 1, -gw + 1, gw - 1, gw + 1};
  for (int d = 0; d <= reach; ++d) {
    for (size_t i = 0; i < buckets[static_cast<size_t>(d)].size(); ++i) {
      const int cell = buckets[static_cast<size_t>(d)][i];
      if (distance[static_cast<size_t>(cell)] != d) continue;
      for (int step = 0; step < 2; ++step) {
        const int cost = d + (step == 0 ? 3 : 4);
        if (cost > reach) continue;
        const int* offsets = step == 0 ? straight : diagonal;
        for (int k = 0; k < 4; ++k) {
          const int offset = offsets[k];
          uint16_t& next = distance[static_cast<size_t>(cell + offset)];
          if (next > cost) {
            next = static_cast<uint16_t>(cost);
            buckets[static_cast<size_t>(cost)].push_back(cell + offset);
          }
        }
      }
    }
  }
}


constexpr int kRefineTile = 64;
// The colour and matte maps whose box means the guided filter needs: r, g, b, p, the six colour
// products and the colours times p.
constexpr int kGuideMaps = 13;

// A rectangle of pixels, both ends included.
struct PixelBox {
  int x0 = 0;
  int y0 = 0;
  int x1 = -1;
  int y1 = -1;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// The box round the tile's soft pixels (neither 0 nor 255); empty (x1 < x0) when it has none.
PixelBox softBoxOfTile(const QImage& matte, int tx, int ty, int tx1, int ty1) {
  int bx0 = tx1, by0 = ty1, bx1 = tx - 1, by1 = ty - 1;
  for (int y = ty; y < ty1; ++y) {
    const uchar* line = matte.constScanLine(y);
    for (int x = tx; x < tx1; ++x) {
      if (line[x] == 0 || line[x] == 255) continue;
      bx0 = std::min(bx0, x);
      bx1 = std::max(bx1, x);
      by0 = std::min(by0, y);
      by1 = std::max(by1, y);
    }
  }
  return {bx0, by0, bx1, by1};
}

// Summed-area tables of the 13 maps over the window, interleaved so one pass builds them all; one
// row and column of zeros in front.
void fillGuideTable(const QImage& matte, const QImage& colours, const PixelBox& window, std::vector<double>& table) {
  const int ww = window.width();
  const int wh = window.height();
  const int tw = ww + 1;
  table.assign(static_cast<size_t>(tw) * (wh + 1) * kGuideMaps, 0.0);
  for (int y = 0; y < wh; ++y) {
    const uchar* rgb = colours.constScanLine(window.y0 + y) + 3 * window.x0;
    const uchar* p = matte.constScanLine(window.y0 + y) + window.x0;
    double rowSum[kGuideMaps] = {};
    double* up = table.data() + (static_cast<size_t>(y) * tw + 1) * kGuideMaps;
    double* out = table.data() + (static_cast<size_t>(y + 1) * tw + 1) * kGuideMaps;
    for (int x = 0; x < ww; ++x) {
      const float cr = rgb[3 * x] / 255.0f;
      const float cg = rgb[3 * x + 1] / 255.0f;
      const float cb = rgb[3 * x + 2] / 255.0f;
      const float cp = p[x] / 255.0f;
      const float v[kGuideMaps] = {cr, cg, cb, cp, cr * cr, cr * cg, cr * cb, cg * cg, cg * cb, cb * cb,
                                   cr * cp, cg * cp, cb * cp};
      for (int m = 0; m < kGuideMaps; ++m) {
        rowSum[m] += v[m];
        out[m] = up[m] + rowSum[m];
      }
      up += kGuideMaps;
      out += kGuideMaps;
    }
  }
}

// The guided filter's a (three colour weights) and b for one square from its means: the colour
// covariance (with epsilon on its diagonal) solved against the colour-matte covariance.
void guideCoefficients(const float mean[kGuideMaps], double epsilon, float* cell) {
  const double mr = mean[0], mg = mean[1], mb = mean[2], mp = mean[3];
  const double s00 = mean[4] - mr * mr + epsilon;
  const double s01 = mean[5] - mr * mg;
  const double s02 = mean[6] - mr * mb;
  const double s11 = mean[7] - mg * mg + epsilon;
  const double s12 = mean[8] - mg * mb;
  const double s22 = mean[9] - mb * mb + epsilon;
  const double k0 = mean[10] - mr * mp;
  const double k1 = mean[11] - mg * mp;
  const double k2 = mean[12] - mb * mp;
  // The inverse of the symmetric 3 x 3 matrix by its cofactors.
  const double q00 = s11 * s22 - s12 * s12;
  const double q01 = s02 * s12 - s01 * s22;
  const double q02 = s01 * s12 - s02 * s11;
  const double q11 = s00 * s22 - s02 * s02;
  const double q12 = s01 * s02 - s00 * s12;
  const double q22 = s00 * s11 - s01 * s01;
  const double det = s00 * q00 + s01 * q01 + s02 * q02;
  double a0 = 0.0, a1 = 0.0, a2 = 0.0;
  if (det != 0.0) {
    a0 = (q00 * k0 + q01 * k1 + q02 * k2) / det;
    a1 = (q01 * k0 + q11 * k1 + q12 * k2) / det;
    a2 = (q02 * k0 + q12 * k1 + q22 * k2) / det;
  }
  cell[0] = static_cast<float>(a0);
  cell[1] = static_cast<float>(a1);
  cell[2] = static_cast<float>(a2);
  cell[3] = static_cast<float>(mp - (a0 * mr + a1 * mg + a2 * mb));
}

// a and b (four floats a pixel) over the area, from the means of the squares of radius r clipped to
// the window.
void fillGuideCoefficients(const std::vector<double>& table, const PixelBox& window, const PixelBox& area, int r,
                           double epsilon, std::vector<float>& ab) {
  const int tw = window.width() + 1;
  const int aw = area.width();
  ab.resize(static_cast<size_t>(aw) * area.height() * 4);
  for (int y = area.y0; y <= area.y1; ++y) {
    const int y0 = std::max(window.y0, y - r) - window.y0;
    const int y1 = std::min(window.y1, y + r) - window.y0 + 1;
    for (int x = area.x0; x <= area.x1; ++x) {
      const int x0 = std::max(window.x0, x - r) - window.x0;
      const int x1 = std::min(window.x1, x + r) - window.x0 + 1;
      const double* c11 = table.data() + (static_cast<size_t>(y1) * tw + x1) * kGuideMaps;
      const double* c01 = table.data() + (static_cast<size_t>(y0) * tw + x1) * kGuideMaps;
      const double* c10 = table.data() + (static_cast<size_t>(y1) * tw + x0) * kGuideMaps;
      const double* c00 = table.data() + (static_cast<size_t>(y0) * tw + x0) * kGuideMaps;
      const double count = static_cast<double>((y1 - y0) * (x1 - x0));
      float mean[kGuideMaps];
      for (int m = 0; m < kGuideMaps; ++m)
        mean[m] = static_cast<float>((c11[m] - c01[m] - c10[m] + c00[m]) / count);
      guideCoefficients(mean, epsilon, ab.data() + (static_cast<size_t>(y - area.y0) * aw + (x - area.x0)) * 4);
    }
  }
}

// The summed-area table of a and b over the area, one row and column of zeros in front.
void fillCoefficientTable(const std::vector<float>& ab, const PixelBox& area, std::vector<double>& abTable) {
  const int aw = area.width();
  const int ah = area.height();
  const int atw = aw + 1;
  abTable.assign(static_cast<size_t>(atw) * (ah + 1) * 4, 0.0);
  for (int y = 0; y < ah; ++y) {
    double rowSum[4] = {};
    const float* in = ab.data() + static_cast<size_t>(y) * aw * 4;
    const double* up = abTable.data() + (static_cast<size_t>(y) * atw + 1) * 4;
    double* out = abTable.data() + (static_cast<size_t>(y + 1) * atw + 1) * 4;
    for (int x = 0; x < aw; ++x, in += 4, up += 4, out += 4)
      for (int m = 0; m < 4; ++m) {
        rowSum[m] += in[m];
        out[m] = up[m] + rowSum[m];
      }
  }
}

// Each soft pixel of the box from the mean a and b round it applied to its colour, the result's
// contrast stretched by 1.6 about the middle.
void applyGuideToBox(const QImage& matte, const QImage& colours, QImage& out, const PixelBox& box,
                     const PixelBox& window, const PixelBox& area, int r, const std::vector<double>& abTable) {
  const int atw = area.width() + 1;
  for (int y = box.y0; y <= box.y1; ++y) {
    const uchar* in = matte.constScanLine(y);
    const uchar* rgb = colours.constScanLine(y);
    uchar* line = out.scanLine(y);
    // Squares clipped to the window, which round a box pixel lie inside the a and b area.
    const int y0 = std::max(window.y0, y - r) - area.y0;
    const int y1 = std::min(window.y1, y + r) - area.y0 + 1;
    for (int x = box.x0; x <= box.x1; ++x) {
      if (in[x] == 0 || in[x] == 255) continue;
      const int x0 = std::max(window.x0, x - r) - area.x0;
      const int x1 = std::min(window.x1, x + r) - area.x0 + 1;
      const double* c11 = abTable.data() + (static_cast<size_t>(y1) * atw + x1) * 4;
      const double* c01 = abTable.data() + (static_cast<size_t>(y0) * atw + x1) * 4;
      const double* c10 = abTable.data() + (static_cast<size_t>(y1) * atw + x0) * 4;
      const double* c00 = abTable.data() + (static_cast<size_t>(y0) * atw + x0) * 4;
      const double count = static_cast<double>((y1 - y0) * (x1 - x0));
      float mean[4];
      for (int m = 0; m < 4; ++m) mean[m] = static_cast<float>((c11[m] - c01[m] - c10[m] + c00[m]) / count);
      const float cr = rgb[3 * x] / 255.0f;
      const float cg = rgb[3 * x + 1] / 255.0f;
      const float cb = rgb[3 * x + 2] / 255.0f;
      const double q = double(mean[0]) * cr + double(mean[1]) * cg + double(mean[2]) * cb + mean[3];
      const double stretched = (q - 0.5) * 1.6 + 0.5;
      line[x] = stretched < 0.0 ? 0 : stretched > 1.0 ? 255 : static_cast<uchar>(std::lround(255.0 * stretched));
    }
  }
}

}  // namespace

int matteBandReach(QSize size) {
  const int side = std::min(size.width(), size.height());
  return side > 809 ? (side / 270) * 3 : 6;
}

int matteRefineRadius(QSize size) {
  const int side = std::min(size.width(), size.height());
  return side > 659 ? (side / 4) / 55 : 2;
}

void logitsToMatte(const float* logits, int width, int height, uchar* destination, qsizetype bytesPerLine) {
  const std::vector<Tap> columns = taps(width);
  const std::vector<Tap> rows = taps(height);
  std::vector<float> line(kLogitSide);
  for (int i = 0; i < height; ++i) {
    const Tap& v = rows[static_cast<size_t>(i)];
    const float* top = logits + static_cast<size_t>(v.left) * kLogitSide;
    const float* bottom = logits + static_cast<size_t>(v.right) * kLogitSide;
    for (int k = 0; k < kLogitSide; ++k) line[k] = top[k] + (bottom[k] - top[k]) * v.weight;
    uchar* out = destination + i * bytesPerLine;
    for (int j = 0; j < width; ++j) {
      const Tap& u = columns[static_cast<size_t>(j)];
      out[j] = greyOf(line[static_cast<size_t>(u.left)] +
                      (line[static_cast<size_t>(u.right)] - line[static_cast<size_t>(u.left)]) * u.weight);
    }
  }
}

QImage cleanMatte(const QImage& source, const ObjectPrompt& prompt) {
  const QImage matte = source.convertToFormat(QImage::Format_Grayscale8);
  const int w = matte.width();
  const int h = matte.height();
  if (w <= 0 || h <= 0) return matte;

  // Runs of foreground per row, joined across rows into 4-connected components.
  std::vector<Run> runs;
  std::vector<int> rowFirst(static_cast<size_t>(h) + 1, 0);
  foregroundRuns(matte, runs, rowFirst);
  std::vector<int> parent = joinedRuns(runs, rowFirst, h);
  const std::vector<uchar> kept = keptComponents(runs, rowFirst, parent, prompt, w, h);

  // Chamfer distances from the kept map's edge, spread bucket by bucket up to the reach.
  const int reach = matteBandReach(QSize(w, h));
  const int gw = w + 2;
  std::vector<uint16_t> distance(static_cast<size_t>(gw) * (h + 2), 0);
  for (int y = 0; y < h; ++y)
    std::fill_n(distance.begin() + static_cast<qsizetype>(y + 1) * gw + 1, w, static_cast<uint16_t>(reach + 1));
  std::vector<std::vector<int>> buckets(static_cast<size_t>(reach) + 1);
  auto keptAt = [&](int x, int y) { return kept[static_cast<size_t>(y) * w + x]; };
  seedKeptEdges(kept, w, h, distance, buckets[0]);
  spreadChamfer(distance, buckets, gw, reach);

  QImage out(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y) {
    const uchar* in = matte.constScanLine(y);
    uchar* line = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const bool keep = keptAt(x, y) != 0;
      if (distance[static_cast<size_t>(y + 1) * gw + x + 1] > reach)
        line[x] = keep ? 255 : 0;
      else
        line[x] = keep ? std::max<uchar>(in[x], 128) : std::min<uchar>(in[x], 127);
    }
  }
  return out;
}

QImage refineMatteEdges(const QImage& source, const QImage& guide) {
  const QImage matte = source.convertToFormat(QImage::Format_Grayscale8);
  const int w = matte.width();
  const int h = matte.height();
  if (w < 4 || h < 4 || guide.isNull()) return matte.copy();
  const QImage colours =
      (guide.size() == matte.size() ? guide : guide.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
          .convertToFormat(QImage::Format_RGB888);
  const int r = matteRefineRadius(QSize(w, h));
  QImage out = matte.copy();
  const double epsilon = static_cast<double>(0.0006f);

  // Summed-area tables of the 13 maps; the means are needed only within r of the soft box (the
  // squares round its pixels), a and b's means only in the box.
  std::vector<double> table;
  std::vector<double> abTable;
  std::vector<float> ab;
  for (int ty = 0; ty < h; ty += kRefineTile) {
    for (int tx = 0; tx < w; tx += kRefineTile) {
      const int tx1 = std::min(tx + kRefineTile, w);
      const int ty1 = std::min(ty + kRefineTile, h);
      const PixelBox box = softBoxOfTile(matte, tx, ty, tx1, ty1);
      if (box.x1 < box.x0) continue;
      const PixelBox window{std::max(0, box.x0 - 2 * r), std::max(0, box.y0 - 2 * r), std::min(w - 1, box.x1 + 2 * r),
                            std::min(h - 1, box.y1 + 2 * r)};
      fillGuideTable(matte, colours, window, table);
      // a and b over the box widened by r (inside the window).
      const PixelBox area{std::max(window.x0, box.x0 - r), std::max(window.y0, box.y0 - r),
                          std::min(window.x1, box.x1 + r), std::min(window.y1, box.y1 + r)};
      fillGuideCoefficients(table, window, area, r, epsilon, ab);
      fillCoefficientTable(ab, area, abTable);
      applyGuideToBox(matte, colours, out, box, window, area, r, abTable);
    }
  }
  return out;
}

QImage finishMatte(const MaskDecoderResult& decoded, const ObjectPrompt& prompt, const QImage& image) {
  const int w = std::max(2, image.width());
  const int h = std::max(2, image.height());
  QImage matte(w, h, QImage::Format_Grayscale8);
  matte.fill(0);
  if (decoded.objectScore > 0.0f && decoded.highResMask.size() >= size_t(kLogitSide) * kLogitSide)
    logitsToMatte(decoded.highResMask.data(), w, h, matte.bits(), matte.bytesPerLine());
  return refineMatteEdges(cleanMatte(matte, prompt), image);
}

}  // namespace kd
