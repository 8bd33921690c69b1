/*
 * Measures how single points move between two pictures and turns sets of moved points into
 * transforms. buildPyramid prepares each picture, and flowPoint refines a displacement from the
 * coarsest level to the finest, while flowPointChecked runs it both ways to drop unreliable
 * points. The resulting pairs suit ransacHomography, which calls homographyFromPoints on small
 * draws and again on the winning set, or fitAffine; both fits end in the same Gauss-Jordan
 * elimination. Nothing is kept between calls, so results depend on the arguments alone.
 */
#include "smart/motion/flow_primitives.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kd {
namespace {

constexpr int kPyramidLevels = 4;
constexpr int kPyramidMinSide = 80;
constexpr int kFlowHalfWindow = 7;
constexpr int kFlowIterations = 20;
// Compared with the smaller eigenvalue of gradient products summed, not averaged, over the 15 x 15
// window of 0..1 samples. Changing the window size or the sample range therefore shifts what this
// limit accepts.
constexpr double kMinEigenvalue = 0.0001;
constexpr double kMinDeterminant = 1e-12;
constexpr double kFlowConverged = 0.01;
constexpr int kFlowEdge = 7;
constexpr double kRoundTrip = 1.0;
constexpr double kPivot = 1e-12;
constexpr int kRansacIterations = 400;
constexpr unsigned kRansacSeed = 12345;

double distanceOf(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// The samples of a window of whole-pixel offsets round one point all share the point's fractional
// part: away from the edges they are read straight from the rows with those weights (the values
// sample() gives), without its clamping per call.
struct WindowReader {
  const GrayImage& image;
  bool direct = false;
  int x0 = 0;
  int y0 = 0;
  float fx = 0;
  float fy = 0;

  WindowReader(const GrayImage& level, double x, double y, int reach) : image(level) {
    // The extra 2 leaves room for the right and lower neighbours that at() blends in: x <= width -
    // 2 - reach gives x0 + reach + 1 <= width - 1. The caller must pass a reach covering its
    // largest offset, since the direct path checks no bounds.
    if (x < reach || y < reach || x > level.width - 2 - reach || y > level.height - 2 - reach) return;
    x0 = int(x);
    y0 = int(y);
    fx = float(x - x0);
    fy = float(y - y0);
    direct = true;
  }
  // The value at the point plus (ox, oy).
  float at(int ox, int oy, double x, double y) const {
    if (!direct) return image.sample(x + ox, y + oy);
    const float* row = image.samples.data() + size_t(y0 + oy) * size_t(image.width) + size_t(x0 + ox);
    const float* below = row + image.width;
    return (row[0] * (1 - fx) + row[1] * fx) * (1 - fy) + (below[0] * (1 - fx) + below[1] * fx) * fy;
  }
};

// Gauss-Jordan with partial pivoting on an n x (n + 1) augmented matrix; false on a tiny pivot.
template <size_t N>
bool gaussJordan(std::array<std::array<double, N + 1>, N>& m) {
  for (size_t col = 0; col < N; ++col) {
    size_t pivot = col;
    for (size_t row = col + 1; row < N; ++row)
      if (std::abs(m[row][col]) > std::abs(m[pivot][col])) pivot = row;
    // After partial pivoting this is the largest value left in the column, so a tiny one means the
    // equations do not determine that unknown. The matrix is already partly reduced by then and
    // must not be reused.
    if (std::abs(m[pivot][col]) < kPivot) return false;
    std::swap(m[col], m[pivot]);
    // Copied first, because the loop below overwrites m[col][col] with 1 in its first step and
    // would then divide the rest of the row by 1. Starting at col is enough: earlier columns of
    // this row are already zero.
    const double p = m[col][col];
    for (size_t k = col; k <= N; ++k) m[col][k] /= p;
    for (size_t row = 0; row < N; ++row) {
      if (row == col) continue;
      const double f = m[row][col];
      if (f == 0.0) continue;
      for (size_t k = col; k <= N; ++k) m[row][k] -= f * m[col][k];
    }
  }
  // The left part is now the identity, so column N holds the solution.
  return true;
}

}  // namespace

float GrayImage::sample(double x, double y) const {
  x = std::clamp(x, 0.0, double(width - 1));
  y = std::clamp(y, 0.0, double(height - 1));
  // Stopping at width - 2 keeps a right neighbour at the border: with width 10 and x = 9, x0 is 8
  // and fx is 1, which yields the last column exactly. A picture one pixel wide uses column 0 for
  // both neighbours.
  const int x0 = width < 2 ? 0 : std::min(int(x), width - 2);
  const int y0 = height < 2 ? 0 : std::min(int(y), height - 2);
  const int x1 = std::min(x0 + 1, width - 1);
  const int y1 = std::min(y0 + 1, height - 1);
  const float fx = float(x - x0);
  const float fy = float(y - y0);
  return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

Pyramid buildPyramid(const QImage& image) {
  Pyramid pyramid;
  // The empty pyramid is what flowPoint refuses, so a null image turns into a failed flow there.
  if (image.isNull()) return pyramid;
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  GrayImage base;
  base.width = gray.width();
  base.height = gray.height();
  base.samples.resize(size_t(base.width) * size_t(base.height));
  for (int y = 0; y < base.height; ++y) {
    // Rows are fetched one at a time because QImage pads its scan lines to 4 bytes, while samples
    // is packed without gaps.
    const uchar* line = gray.constScanLine(y);
    for (int x = 0; x < base.width; ++x) base.samples[size_t(y) * size_t(base.width) + size_t(x)] = line[x] / 255.0f;
  }
  pyramid.push_back(std::move(base));
  // Both sides must reach the minimum: 640 x 120 is halved to 320 x 60, and the loop ends there
  // because 60 is below 80.
  while (int(pyramid.size()) < kPyramidLevels && pyramid.back().width >= kPyramidMinSide &&
         pyramid.back().height >= kPyramidMinSide) {
    // A reference into the vector, valid until the push_back below may reallocate it, so the level
    // must be complete by then.
    const GrayImage& above = pyramid.back();
    GrayImage level;
    // Integer halving drops an odd last column or row: a width of 135 becomes 67, and column 134
    // is not averaged in.
    level.width = above.width / 2;
    level.height = above.height / 2;
    level.samples.resize(size_t(level.width) * size_t(level.height));
    for (int y = 0; y < level.height; ++y)
      for (int x = 0; x < level.width; ++x)
        level.samples[size_t(y) * size_t(level.width) + size_t(x)] =
            0.25f * (above.at(2 * x, 2 * y) + above.at(2 * x + 1, 2 * y) + above.at(2 * x, 2 * y + 1) +
                     above.at(2 * x + 1, 2 * y + 1));
    pyramid.push_back(std::move(level));
  }
  return pyramid;
}

bool flowPoint(const Pyramid& prev, const Pyramid& next, QPointF p, QPointF guess, QPointF& q) {
  // next may have more levels than prev, and the extra ones go unused. Level l must mean the same
  // scale in both pyramids, as they are indexed together.
  if (prev.empty() || next.size() < prev.size()) return false;
  const int levels = int(prev.size());
  constexpr int side = 2 * kFlowHalfWindow + 1;
  std::array<float, side * side> t{}, gx{}, gy{};
  // d is held in pixels of the current level. With 4 levels a guess of 16 px starts as 2 px on the
  // coarsest, then is doubled on each step to a finer level.
  QPointF d = guess * std::pow(2.0, 1 - levels);
  for (int l = levels - 1; l >= 0; --l) {
    const GrayImage& a = prev[size_t(l)];
    const GrayImage& b = next[size_t(l)];
    const QPointF c = p * std::pow(2.0, -l);
    double gxx = 0, gxy = 0, gyy = 0;
    int i = 0;
    // One pixel more reach than the window, because the central differences below read a sample
    // beyond it on each side.
    const WindowReader from(a, c.x(), c.y(), kFlowHalfWindow + 1);
    for (int oy = -kFlowHalfWindow; oy <= kFlowHalfWindow; ++oy)
      for (int ox = -kFlowHalfWindow; ox <= kFlowHalfWindow; ++ox, ++i) {
        t[size_t(i)] = from.at(ox, oy, c.x(), c.y());
        gx[size_t(i)] = (from.at(ox + 1, oy, c.x(), c.y()) - from.at(ox - 1, oy, c.x(), c.y())) / 2;
        gy[size_t(i)] = (from.at(ox, oy + 1, c.x(), c.y()) - from.at(ox, oy - 1, c.x(), c.y())) / 2;
        gxx += double(gx[size_t(i)]) * gx[size_t(i)];
        gxy += double(gx[size_t(i)]) * gy[size_t(i)];
        gyy += double(gy[size_t(i)]) * gy[size_t(i)];
      }
    const double det = gxx * gyy - gxy * gxy;
    // The smaller eigenvalue of the 2 x 2 gradient matrix. It is near zero both on flat areas and
    // along a straight edge, where movement along the edge cannot be seen. One such level rejects
    // the point, and q is then left unwritten.
    const double eigen = (gxx + gyy) / 2 - std::sqrt((gxx - gyy) * (gxx - gyy) / 4 + gxy * gxy);
    if (eigen < kMinEigenvalue || std::abs(det) < kMinDeterminant) return false;
    // The template and its gradients stay those of prev, so the matrix and det hold for all rounds
    // and just the difference to next is read again. Using up the rounds without converging is not
    // a failure; the last d is carried on.
    for (int iteration = 0; iteration < kFlowIterations; ++iteration) {
      double bx = 0, by = 0;
      i = 0;
      const double nx = c.x() + d.x();
      const double ny = c.y() + d.y();
      const WindowReader to(b, nx, ny, kFlowHalfWindow);
      for (int oy = -kFlowHalfWindow; oy <= kFlowHalfWindow; ++oy)
        for (int ox = -kFlowHalfWindow; ox <= kFlowHalfWindow; ++ox, ++i) {
          const double e = t[size_t(i)] - to.at(ox, oy, nx, ny);
          bx += gx[size_t(i)] * e;
          by += gy[size_t(i)] * e;
        }
      // Cramer's rule for the 2 x 2 system of the gradient matrix and (bx, by); det was checked
      // above.
      const QPointF update((gyy * bx - gxy * by) / det, (gxx * by - gxy * bx) / det);
      d += update;
      if (std::hypot(update.x(), update.y()) < kFlowConverged) break;
    }
    if (l != 0) d *= 2.0;
  }
  // q is written before the edge test, so it can hold a new position even when the result is
  // false.
  q = p + d;
  const GrayImage& finest = next.front();
  return q.x() >= kFlowEdge && q.x() <= finest.width - 1 - kFlowEdge && q.y() >= kFlowEdge &&
         q.y() <= finest.height - 1 - kFlowEdge;
}

bool flowPointChecked(const Pyramid& prev, const Pyramid& next, QPointF p, QPointF guess, QPointF& q) {
  if (!flowPoint(prev, next, p, guess, q)) return false;
  QPointF back;
  // The reverse call swaps the pyramids, so the size test in flowPoint lets both ways through only
  // when they have equally many levels. The guess p - q starts the way back at p.
  if (!flowPoint(next, prev, q, p - q, back)) return false;
  return distanceOf(back, p) < kRoundTrip;
}

QTransform normalizingTransform(const std::vector<QPointF>& points) {
  if (points.empty()) return {};
  QPointF c;
  for (const QPointF& point : points) c += point;
  c /= double(points.size());
  double mean = 0;
  for (const QPointF& point : points) mean += distanceOf(point, c);
  mean /= double(points.size());
  // Coinciding points have no spread to scale by, so they are merely moved to the origin. For the
  // corners of a 100 px square the mean distance is 70.7, s is 0.02 and the corners land on (-1,
  // -1) to (1, 1).
  const double s = mean > 1e-9 ? std::sqrt(2.0) / mean : 1.0;
  return QTransform(s, 0, 0, s, -s * c.x(), -s * c.y());
}

bool homographyFromPoints(const std::vector<QPointF>& src, const std::vector<QPointF>& dst, QTransform& h) {
  if (src.size() < 4 || src.size() != dst.size()) return false;
  const QTransform t1 = normalizingTransform(src);
  const QTransform t2 = normalizingTransform(dst);
  std::array<std::array<double, 9>, 8> m{};
  // Adds one equation straight into the normal equations (A^T A beside A^T b), so the system stays
  // 8 x 9 however many pairs come in. With exactly 4 pairs the solution passes through them; with
  // more it is the least-squares one.
  const auto add = [&m](const std::array<double, 8>& row, double rhs) {
    for (size_t r = 0; r < 8; ++r) {
      for (size_t c = 0; c < 8; ++c) m[r][c] += row[r] * row[c];
      m[r][8] += row[r] * rhs;
    }
  };
  for (size_t i = 0; i < src.size(); ++i) {
    const QPointF a = t1.map(src[i]);
    const QPointF b = t2.map(dst[i]);
    const double x = a.x(), y = a.y(), u = b.x(), v = b.y();
    // From u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), multiplied out to be linear in the eight
    // unknowns; the ninth entry is fixed at 1. The next row does the same for v.
    add({x, y, 1, 0, 0, 0, -u * x, -u * y}, u);
    add({0, 0, 0, x, y, 1, -v * x, -v * y}, v);
  }
  if (!gaussJordan<8>(m)) return false;
  // QTransform maps row vectors: (x, y, 1) * M, so the homography's rows are its columns.
  const QTransform normalised(m[0][8], m[3][8], m[6][8], m[1][8], m[4][8], m[7][8], m[2][8], m[5][8], 1.0);
  bool invertible = false;
  const QTransform back = t2.inverted(&invertible);
  if (!invertible) return false;
  // With row vectors the leftmost matrix acts first: normalise the source, apply the fit, undo the
  // target's normalisation. h is assigned only here, so a failure leaves it as it was.
  h = t1 * normalised * back;
  return true;
}

bool solveLinear3(const std::array<std::array<double, 3>, 3>& a, const std::array<double, 3>& b,
                  std::array<double, 3>& x) {
  std::array<std::array<double, 4>, 3> m{};
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 3; ++c) m[r][c] = a[r][c];
    m[r][3] = b[r];
  }
  if (!gaussJordan<3>(m)) return false;
  for (size_t r = 0; r < 3; ++r) x[r] = m[r][3];
  return true;
}

bool fitAffine(const std::vector<QPointF>& src, const std::vector<QPointF>& dst, QTransform& affine) {
  if (src.size() != dst.size() || src.empty()) return false;
  double sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0, sxu = 0, syu = 0, su = 0, sxv = 0, syv = 0, sv = 0;
  for (size_t i = 0; i < src.size(); ++i) {
    const double x = src[i].x(), y = src[i].y(), u = dst[i].x(), v = dst[i].y();
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    sx += x;
    sy += y;
    sxu += x * u;
    syu += y * u;
    su += u;
    sxv += x * v;
    syv += y * v;
    sv += v;
  }
  // Both output coordinates share this matrix and differ in the right-hand side alone. Three
  // points not on one line are needed to determine the fit.
  const std::array<std::array<double, 3>, 3> normal = {{{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, double(src.size())}}};
  std::array<double, 3> abc{}, def{};
  if (!solveLinear3(normal, {sxu, syu, su}, abc) || !solveLinear3(normal, {sxv, syv, sv}, def)) return false;
  // QTransform takes m11, m12, m21, m22, dx, dy and computes x' = m11 x + m21 y + dx, hence the
  // interleaving of the two solutions.
  affine = QTransform(abc[0], def[0], abc[1], def[1], abc[2], def[2]);
  return true;
}

bool ransacHomography(const std::vector<QPointF>& src, const std::vector<QPointF>& dst, double threshold,
                      int& inlierCount, QTransform& h) {
  const size_t n = src.size();
  if (n < 4 || dst.size() != n) return false;
  std::mt19937 random(kRansacSeed);
  std::uniform_int_distribution<size_t> pick(0, n - 1);
  std::vector<size_t> best;
  std::vector<size_t> inliers;
  for (int iteration = 0; iteration < kRansacIterations; ++iteration) {
    std::array<size_t, 4> drawn{};
    for (size_t k = 0; k < 4; ++k) {
      // The four indices must differ, or the draw would hold fewer than four pairs. Just the first
      // k entries are compared, as the later ones are still the initial zeros and would wrongly
      // rule out index 0.
      size_t index = pick(random);
      while (std::find(drawn.begin(), drawn.begin() + long(k), index) != drawn.begin() + long(k)) index = pick(random);
      drawn[k] = index;
    }
    std::vector<QPointF> s4, d4;
    for (size_t index : drawn) {
      s4.push_back(src[index]);
      d4.push_back(dst[index]);
    }
    QTransform candidate;
    // A degenerate draw still uses up one of the iterations.
    if (!homographyFromPoints(s4, d4, candidate)) continue;
    inliers.clear();
    for (size_t i = 0; i < n; ++i)
      if (distanceOf(candidate.map(src[i]), dst[i]) < threshold) inliers.push_back(i);
    // Strictly larger, so among equal sets the earliest stays. Once a set holds all n pairs no
    // later draw can beat it.
    if (inliers.size() > best.size()) best = inliers;
    if (best.size() == n) break;
  }
  if (best.size() < 4) return false;
  // Set before the final fit, so it is filled in even if that fit fails. It counts the pairs near
  // the winning draw's transform, not near the refitted one.
  inlierCount = int(best.size());
  std::vector<QPointF> s, d;
  for (size_t index : best) {
    s.push_back(src[index]);
    d.push_back(dst[index]);
  }
  return homographyFromPoints(s, d, h);
}

double pointSpread(const std::vector<QPointF>& points, const QRectF& rect) {
  const size_t n = points.size();
  if (n < 2) return 0.0;
  std::vector<double> xs, ys;
  for (const QPointF& p : points) {
    xs.push_back(p.x());
    ys.push_back(p.y());
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  // Drops a tenth of the values at each end, per axis. For 20 points at 0, 1, .. 19, k is 2 and
  // the span is 17 - 2 = 15; dividing by 0.8 gives 18.75, close to the full 19. Below 10 points
  // nothing is dropped but the division stays, which is one reason for the cap at 1.
  const size_t k = n / 10;
  double sx = (xs[n - k - 1] - xs[k]) / 0.8;
  double sy = (ys[n - k - 1] - ys[k]) / 0.8;
  if (rect.width() > 1) sx /= rect.width();
  if (rect.height() > 1) sy /= rect.height();
  return std::min(sx, 1.0) * std::min(sy, 1.0);
}

bool isPlausibleQuad(const Quad& quad, double width, double height) {
  double s = 0;
  double minX = quad[0].x(), maxX = quad[0].x();
  for (int i = 0; i < 4; ++i) {
    const QPointF& a = quad[i];
    const QPointF& b = quad[(i + 1) % 4];
    // The shoelace sum, twice the signed area and positive for clockwise corners as y points down:
    // (0,0), (10,0), (10,10), (0,10) gives 200, so area 100. A mirrored quad turns negative, and
    // the halves of a crossed one cancel.
    s += a.x() * b.y() - b.x() * a.y();
    minX = std::min(minX, a.x());
    maxX = std::max(maxX, a.x());
  }
  const double area = std::abs(s) / 2;
  return s > 0 && area > 16 && area < 16 * width * height && maxX - minX < 8 * width;
}

}  // namespace kd
