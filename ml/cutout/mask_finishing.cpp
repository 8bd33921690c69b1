#include "ml/cutout/mask_finishing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// Box means over (2r + 1)-squares clipped to a w x h window, through a summed-area table in double.
void boxMean(const std::vector<float>& source, int w, int h, int r, std::vector<float>& out,
             std::vector<double>& table) {
  const int tw = w + 1;
  table.assign(static_cast<size_t>(tw) * (h + 1), 0.0);
  for (int y = 0; y < h; ++y) {
    double rowSum = 0.0;
    for (int x = 0; x < w; ++x) {
      rowSum += source[static_cast<size_t>(y) * w + x];
      table[static_cast<size_t>(y + 1) * tw + x + 1] = table[static_cast<size_t>(y) * tw + x + 1] + rowSum;
    }
  }
  out.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const int y0 = std::max(0, y - r);
    const int y1 = std::min(h - 1, y + r) + 1;
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(0, x - r);
      const int x1 = std::min(w - 1, x + r) + 1;
      const double sum = table[static_cast<size_t>(y1) * tw + x1] - table[static_cast<size_t>(y0) * tw + x1] -
                         table[static_cast<size_t>(y1) * tw + x0] + table[static_cast<size_t>(y0) * tw + x0];
      out[static_cast<size_t>(y) * w + x] = static_cast<float>(sum / ((y1 - y0) * (x1 - x0)));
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

  // Chamfer distances from the kept map's edge, spread bucket by bucket up to the reach.
  const int reach = matteBandReach(QSize(w, h));
  const int gw = w + 2;
  std::vector<uint16_t> distance(static_cast<size_t>(gw) * (h + 2), 0);
  for (int y = 0; y < h; ++y)
    std::fill_n(distance.begin() + static_cast<qsizetype>(y + 1) * gw + 1, w, static_cast<uint16_t>(reach + 1));
  std::vector<std::vector<int>> buckets(static_cast<size_t>(reach) + 1);
  auto keptAt = [&](int x, int y) { return kept[static_cast<size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uchar k = keptAt(x, y);
      const bool edge = (x > 0 && keptAt(x - 1, y) != k) || (x + 1 < w && keptAt(x + 1, y) != k) ||
                        (y > 0 && keptAt(x, y - 1) != k) || (y + 1 < h && keptAt(x, y + 1) != k);
      if (!edge) continue;
      const int cell = (y + 1) * gw + x + 1;
      distance[static_cast<size_t>(cell)] = 0;
      buckets[0].push_back(cell);
    }
  }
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
  constexpr int kTile = 64;
  const double epsilon = static_cast<double>(0.0006f);

  std::vector<std::vector<float>> maps(13);
  std::vector<std::vector<float>> means(13);
  std::vector<std::vector<float>> ab(4);
  std::vector<std::vector<float>> abMeans(4);
  std::vector<double> table;
  for (int ty = 0; ty < h; ty += kTile) {
    for (int tx = 0; tx < w; tx += kTile) {
      const int tx1 = std::min(tx + kTile, w);
      const int ty1 = std::min(ty + kTile, h);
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
      if (bx1 < bx0) continue;
      const int wx0 = std::max(0, bx0 - 2 * r);
      const int wy0 = std::max(0, by0 - 2 * r);
      const int wx1 = std::min(w - 1, bx1 + 2 * r);
      const int wy1 = std::min(h - 1, by1 + 2 * r);
      const int ww = wx1 - wx0 + 1;
      const int wh = wy1 - wy0 + 1;
      const size_t n = static_cast<size_t>(ww) * wh;
      for (auto& map : maps) map.resize(n);
      for (int y = 0; y < wh; ++y) {
        const uchar* rgb = colours.constScanLine(wy0 + y) + 3 * wx0;
        const uchar* p = matte.constScanLine(wy0 + y) + wx0;
        for (int x = 0; x < ww; ++x) {
          const size_t i = static_cast<size_t>(y) * ww + x;
          const float cr = rgb[3 * x] / 255.0f;
          const float cg = rgb[3 * x + 1] / 255.0f;
          const float cb = rgb[3 * x + 2] / 255.0f;
          const float cp = p[x] / 255.0f;
          maps[0][i] = cr;
          maps[1][i] = cg;
          maps[2][i] = cb;
          maps[3][i] = cp;
          maps[4][i] = cr * cr;
          maps[5][i] = cr * cg;
          maps[6][i] = cr * cb;
          maps[7][i] = cg * cg;
          maps[8][i] = cg * cb;
          maps[9][i] = cb * cb;
          maps[10][i] = cr * cp;
          maps[11][i] = cg * cp;
          maps[12][i] = cb * cp;
        }
      }
      for (size_t m = 0; m < maps.size(); ++m) boxMean(maps[m], ww, wh, r, means[m], table);
      for (auto& map : ab) map.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const double mr = means[0][i], mg = means[1][i], mb = means[2][i], mp = means[3][i];
        const double s00 = means[4][i] - mr * mr + epsilon;
        const double s01 = means[5][i] - mr * mg;
        const double s02 = means[6][i] - mr * mb;
        const double s11 = means[7][i] - mg * mg + epsilon;
        const double s12 = means[8][i] - mg * mb;
        const double s22 = means[9][i] - mb * mb + epsilon;
        const double c0 = means[10][i] - mr * mp;
        const double c1 = means[11][i] - mg * mp;
        const double c2 = means[12][i] - mb * mp;
        // The inverse of the symmetric 3 x 3 matrix by its cofactors.
        const double k00 = s11 * s22 - s12 * s12;
        const double k01 = s02 * s12 - s01 * s22;
        const double k02 = s01 * s12 - s02 * s11;
        const double k11 = s00 * s22 - s02 * s02;
        const double k12 = s01 * s02 - s00 * s12;
        const double k22 = s00 * s11 - s01 * s01;
        const double det = s00 * k00 + s01 * k01 + s02 * k02;
        double a0 = 0.0, a1 = 0.0, a2 = 0.0;
        if (det != 0.0) {
          a0 = (k00 * c0 + k01 * c1 + k02 * c2) / det;
          a1 = (k01 * c0 + k11 * c1 + k12 * c2) / det;
          a2 = (k02 * c0 + k12 * c1 + k22 * c2) / det;
        }
        ab[0][i] = static_cast<float>(a0);
        ab[1][i] = static_cast<float>(a1);
        ab[2][i] = static_cast<float>(a2);
        ab[3][i] = static_cast<float>(mp - (a0 * mr + a1 * mg + a2 * mb));
      }
      for (size_t m = 0; m < ab.size(); ++m) boxMean(ab[m], ww, wh, r, abMeans[m], table);
      for (int y = by0; y <= by1; ++y) {
        const uchar* in = matte.constScanLine(y);
        uchar* line = out.scanLine(y);
        for (int x = bx0; x <= bx1; ++x) {
          if (in[x] == 0 || in[x] == 255) continue;
          const size_t i = static_cast<size_t>(y - wy0) * ww + (x - wx0);
          const double q = abMeans[0][i] * maps[0][i] + abMeans[1][i] * maps[1][i] + abMeans[2][i] * maps[2][i] +
                           abMeans[3][i];
          const double stretched = (q - 0.5) * 1.6 + 0.5;
          line[x] = stretched < 0.0 ? 0 : stretched > 1.0 ? 255 : static_cast<uchar>(std::lround(255.0 * stretched));
        }
      }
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
