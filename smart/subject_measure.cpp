/*
 * Scores each pixel of a shrunken picture for motion, skin colour and edge strength, then slides a
 * window along the column and row sums of that score to find where a crop should sit.
 * measureSubject drives this: it splits the picture into luma and skin planes, builds the motion
 * and edge maps at the same size and adds them up with weights. The motion map takes the shift of
 * the picture's border as the camera's and keeps what that shift leaves unexplained. isSceneCut
 * shares only the shrinking and the luma plane. Planes are unpadded and row-major, so each must
 * match the width and height passed with it.
 */
#include "smart/subject_measure.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kd {
namespace {

constexpr int kAnalysisWidth = 192;
constexpr int kCandidates = 169;  // displacements -6..6 on both axes, half resolution

QImage atAnalysisWidth(const QImage& picture) {
  // Small pictures are never enlarged, and a null one comes back null, which measureSubject tests
  // after the call.
  if (picture.isNull() || picture.width() <= kAnalysisWidth) return picture;
  return picture.scaledToWidth(kAnalysisWidth, Qt::SmoothTransformation);
}

// Each 8 x 8 block's mean difference at every displacement -6..6 (half resolution) between the
// half-resolution frames; 30 where fewer than 8 pixels overlap.
std::vector<std::array<float, kCandidates>> blockMatchCosts(const std::vector<float>& halfCurrent,
                                                            const std::vector<float>& halfPrevious, int w, int h,
                                                            int bw, int bh) {
  // Must round down the same way as halfResolution, because hw is the row stride of both half
  // planes.
  const int hw = w / 2;
  const int hh = h / 2;
  std::vector<std::array<float, kCandidates>> costs(size_t(bw) * size_t(bh));
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      auto& blockCosts = costs[size_t(by) * size_t(bw) + size_t(bx)];
      for (int dy = -6; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) {
          float sum = 0.f;
          int count = 0;
          // An 8 x 8 block covers 4 x 4 pixels at half resolution, so 16 pixels at most are
          // compared.
          for (int y = 4 * by; y < 4 * by + 4; ++y) {
            const int py = y + dy;
            if (py < 0 || py >= hh || y >= hh) continue;
            for (int x = 4 * bx; x < 4 * bx + 4; ++x) {
              const int px = x + dx;
              if (px < 0 || px >= hw || x >= hw) continue;
              sum += std::fabs(halfCurrent[size_t(y) * size_t(hw) + size_t(x)] -
                               halfPrevious[size_t(py) * size_t(hw) + size_t(px)]);
              ++count;
            }
          }
          // dy picks a row of 13 and dx the place in it: (dx 2, dy -1) is stored at 5 * 13 + 8 =
          // 73, and motionMap decodes it with % 13 and / 13. The cost of 30 keeps a displacement
          // that mostly leaves the picture from winning on a few lucky pixels.
          blockCosts[size_t((dy + 6) * 13 + (dx + 6))] = count < 8 ? 30.f : sum / float(count);
        }
      }
    }
  }
  return costs;
}

// The outer ring of blocks stands for the background. With two blocks or fewer on either axis,
// every block belongs to it.
bool isBorderBlock(int bx, int by, int bw, int bh) { return bx == 0 || by == 0 || bx == bw - 1 || by == bh - 1; }

// The camera's displacement at half resolution: the candidate with the least cost over the border
// blocks (capped at 30 each).
int cameraCandidate(const std::vector<std::array<float, kCandidates>>& costs, int bw, int bh) {
  int camera = 0;
  float cameraSum = 0.f;
  for (int c = 0; c < kCandidates; ++c) {
    float sum = 0.f;
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx) {
        // The cap limits the say of a border block that a moving subject covers: a difference of
        // 90 counts as 30, the same as a block that could not be measured.
        if (isBorderBlock(bx, by, bw, bh))
          sum += std::min(costs[size_t(by) * size_t(bw) + size_t(bx)][size_t(c)], 30.f);
      }
    }
    // The first candidate seeds the minimum; on a tie the lower index stays, that is the smaller
    // dy, then the smaller dx.
    if (c == 0 || sum < cameraSum) {
      camera = c;
      cameraSum = sum;
    }
  }
  return camera;
}

// The block's mean difference at the displacement; 30 where it cannot be measured.
float blockDifferenceOr30(const std::vector<float>& current, const std::vector<float>& previous, int w, int h, int bx,
                          int by, int dx, int dy) {
  const auto [valid, mean] = blockDifference(current, previous, w, h, bx, by, dx, dy);
  return valid ? mean : 30.f;
}

// The camera's displacement at full resolution: the half-resolution one doubled, refined by a pixel
// either way over the border blocks.
std::pair<int, int> refinedCameraShift(const std::vector<float>& current, const std::vector<float>& previous, int w,
                                       int h, int bw, int bh, int cdx, int cdy) {
  int gdx = 2 * cdx;
  int gdy = 2 * cdy;
  float bestSum = 0.f;
  bool first = true;
  // Doubling loses the odd pixel, so the neighbours are tried too: (3, -2) at half resolution
  // tests dx 5..7 and dy -5..-3 here.
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      float sum = 0.f;
      for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
          if (isBorderBlock(bx, by, bw, bh))
            sum += std::min(blockDifferenceOr30(current, previous, w, h, bx, by, 2 * cdx + i, 2 * cdy + j), 30.f);
        }
      }
      if (first || sum < bestSum) {
        first = false;
        bestSum = sum;
        gdx = 2 * cdx + i;
        gdy = 2 * cdy + j;
      }
    }
  }
  return {gdx, gdy};
}

// The motion map: per 8 x 8 block, how much more it differs at the camera's displacement than at its
// own best one.
std::vector<float> motionMap(const std::vector<float>& current, const std::vector<float>& previous, int w, int h) {
  std::vector<float> motion(size_t(w) * size_t(h), 0.f);
  const std::vector<float> halfCurrent = halfResolution(current, w, h);
  const std::vector<float> halfPrevious = halfResolution(previous, w, h);
  const int bw = w / 8;
  const int bh = h / 8;
  // Under 8 pixels on an axis there is no whole block to match, so the map stays at zero.
  if (bw < 1 || bh < 1) return motion;
  const std::vector<std::array<float, kCandidates>> costs = blockMatchCosts(halfCurrent, halfPrevious, w, h, bw, bh);
  const int camera = cameraCandidate(costs, bw, bh);
  // Inverse of the index in blockMatchCosts: 73 gives 73 % 13 - 6 = 2 and 73 / 13 - 6 = -1.
  const int cdx = camera % 13 - 6;
  const int cdy = camera / 13 - 6;
  const auto [gdx, gdy] = refinedCameraShift(current, previous, w, h, bw, bh, cdx, cdy);

  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      const auto& blockCosts = costs[size_t(by) * size_t(bw) + size_t(bx)];
      const int own = int(std::min_element(blockCosts.begin(), blockCosts.end()) - blockCosts.begin());
      const int odx = 2 * (own % 13 - 6);
      const int ody = 2 * (own / 13 - 6);
      // The block's own best match gets the same one-pixel refinement as the camera's, so both
      // differences are measured at full resolution and can be compared.
      float local = 30.f;
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i)
          local = std::min(local, blockDifferenceOr30(current, previous, w, h, bx, by, odx + i, ody + j));
      }
      const auto [valid, g] = blockDifference(current, previous, w, h, bx, by, gdx, gdy);
      // The excess over the block's own match counts from 3 upwards and saturates at 15: g = 12
      // with local = 3 gives (12 - 3 - 3) / 12 = 0.5. A block that follows the camera scores about
      // 0, and so does one that cannot be measured at the camera's displacement.
      const float value = valid ? std::clamp((g - std::min(g, local) - 3.f) / 12.f, 0.f, 1.f) : 0.f;
      // Pixels beyond the last whole block keep 0: at width 100 the 12 blocks cover columns 0..95.
      for (int y = 8 * by; y < 8 * by + 8; ++y) {
        for (int x = 8 * bx; x < 8 * bx + 8; ++x) motion[size_t(y) * size_t(w) + size_t(x)] = value;
      }
    }
  }
  // Smoothing softens the steps between neighbouring blocks.
  return boxMean3x3(motion, w, h);
}

// Sobel gradient strength with the weaker edges removed and the strongest scaled to 1. The
// outermost pixels stay 0 because they lack a full 3 x 3 neighbourhood.
std::vector<float> edgeMap(const std::vector<float>& luma, int w, int h) {
  std::vector<float> edges(size_t(w) * size_t(h), 0.f);
  if (w <= 2 || h <= 2) return edges;
  const auto p = [&](int x, int y) { return luma[size_t(y) * size_t(w) + size_t(x)]; };
  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      const float gx = (p(x + 1, y - 1) + 2 * p(x + 1, y) + p(x + 1, y + 1)) - (p(x - 1, y - 1) + 2 * p(x - 1, y) + p(x - 1, y + 1));
      const float gy = (p(x - 1, y + 1) + 2 * p(x, y + 1) + p(x + 1, y + 1)) - (p(x - 1, y - 1) + 2 * p(x, y - 1) + p(x + 1, y - 1));
      edges[size_t(y) * size_t(w) + size_t(x)] = std::sqrt(gx * gx + gy * gy);
    }
  }
  // nth_element reorders its input, so it works on a copy while edges keeps its pixel positions.
  std::vector<float> sorted = edges;
  // The 70th percentile of all values. With w and h at least 3 the index is always below w * h.
  const size_t at = size_t(std::floor(0.7 * double(w) * double(h)));
  std::nth_element(sorted.begin(), sorted.begin() + qsizetype(at), sorted.end());
  const float t = sorted[at];
  float largest = 0.f;
  for (float& e : edges) {
    // Only what exceeds 1.2 times the percentile survives: with t = 50, a strength of 100 becomes
    // 40 and one of 60 becomes 0. In a busy picture the bar rises with the texture.
    e = std::max(0.f, e - 1.2f * t);
    largest = std::max(largest, e);
  }
  // A flat picture has no edge left to scale by, and dividing would give NaN.
  if (largest > 1e-6f) {
    for (float& e : edges) e /= largest;
  }
  return edges;
}

}  // namespace

FramePlanes framePlanes(const QImage& picture) {
  FramePlanes planes;
  // The cast to QRgb below needs 32-bit pixels, whatever format the picture came in. A null
  // picture ends up as empty planes of size 0 x 0.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  planes.width = rgb.width();
  planes.height = rgb.height();
  planes.luma.resize(size_t(planes.width) * size_t(planes.height));
  planes.skin.resize(planes.luma.size());
  for (int y = 0; y < planes.height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < planes.width; ++x) {
      const double r = qRed(row[x]);
      const double g = qGreen(row[x]);
      const double b = qBlue(row[x]);
      // Luma and chroma by the full-range BT.601 weights, so grey has cb = cr = 128 and falls
      // outside the skin range.
      const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
      const double cb = 128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b;
      const double cr = 128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b;
      const size_t at = size_t(y) * size_t(planes.width) + size_t(x);
      planes.luma[at] = float(luma);
      const bool skinTone = cb >= 77 && cb <= 127 && cr >= 133 && cr <= 173 && luma > 40;
      // Inside the chroma box the score grows with cr - cb, from 0 at 15 to 1 at 35. RGB (180,
      // 150, 130) has cb about 112.9 and cr about 144.6, which gives about 0.83.
      planes.skin[at] = skinTone ? float(std::clamp((cr - cb - 15.0) / 20.0, 0.0, 1.0)) : 0.f;
    }
  }
  return planes;
}

bool isSceneCut(const QImage& previous, const QImage& current) {
  if (previous.isNull() || current.isNull()) return false;
  const FramePlanes a = framePlanes(atAnalysisWidth(previous));
  const FramePlanes b = framePlanes(atAnalysisWidth(current));
  // Sizes are compared after shrinking, so 1920 x 1080 and 1280 x 720 both arrive as 192 x 108 and
  // go on to the luma test. The loop below indexes both planes alike and needs this check first.
  if (a.width != b.width || a.height != b.height) return true;
  if (a.luma.empty()) return false;
  double sum = 0.0;
  for (size_t i = 0; i < a.luma.size(); ++i) sum += std::fabs(double(a.luma[i]) - double(b.luma[i]));
  return sum / double(a.luma.size()) > 38.0;
}

// Averages each 2 x 2 group. An odd last column or row is dropped, which keeps the right and lower
// neighbours inside the plane: width 5 gives 2.
std::vector<float> halfResolution(const std::vector<float>& luma, int width, int height) {
  const int hw = width / 2;
  const int hh = height / 2;
  std::vector<float> half(size_t(std::max(0, hw)) * size_t(std::max(0, hh)));
  for (int y = 0; y < hh; ++y) {
    for (int x = 0; x < hw; ++x) {
      const size_t a = size_t(2 * y) * size_t(width) + size_t(2 * x);
      half[size_t(y) * size_t(hw) + size_t(x)] =
          (luma[a] + luma[a + 1] + luma[a + size_t(width)] + luma[a + size_t(width) + 1]) * 0.25f;
    }
  }
  return half;
}

// Divides by the neighbours that exist, 4 in a corner and 6 along a side, so values at the rim are
// not pulled towards zero.
std::vector<float> boxMean3x3(const std::vector<float>& plane, int width, int height) {
  std::vector<float> out(plane.size(), 0.f);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float sum = 0.f;
      int count = 0;
      for (int yy = std::max(0, y - 1); yy <= std::min(height - 1, y + 1); ++yy) {
        for (int xx = std::max(0, x - 1); xx <= std::min(width - 1, x + 1); ++xx) {
          sum += plane[size_t(yy) * size_t(width) + size_t(xx)];
          ++count;
        }
      }
      out[size_t(y) * size_t(width) + size_t(x)] = sum / float(count);
    }
  }
  return out;
}

std::pair<bool, float> blockDifference(const std::vector<float>& current, const std::vector<float>& previous, int width,
                                       int height, int bx, int by, int dx, int dy) {
  float sum = 0.f;
  int count = 0;
  for (int y = 8 * by; y < 8 * by + 8; ++y) {
    // The displacement points from the current picture into the previous one: pixel (x, y) is
    // compared with (x + dx, y + dy).
    const int py = y + dy;
    if (py < 0 || py >= height || y >= height) continue;
    for (int x = 8 * bx; x < 8 * bx + 8; ++x) {
      const int px = x + dx;
      if (px < 0 || px >= width || x >= width) continue;
      sum += std::fabs(current[size_t(y) * size_t(width) + size_t(x)] - previous[size_t(py) * size_t(width) + size_t(px)]);
      ++count;
    }
  }
  // At least half of the 64 pixels must overlap. For a block at the left side, dx = -4 leaves 32
  // and is valid, dx = -5 leaves 24 and is not.
  if (count <= 31) return {false, 0.f};
  return {true, sum / float(count)};
}

std::pair<double, double> bestWindow(const std::vector<double>& profile, int length) {
  const int n = int(profile.size());
  if (n == 0) return {0.5, 0.0};
  // A length that was rounded to 0 still gives a window of one value, and one longer than the
  // profile covers all of it.
  const int span = std::max(1, std::min(n, length));
  double total = 0.0;
  for (const double v : profile) total += v;
  double sum = 0.0;
  for (int i = 0; i < span; ++i) sum += profile[size_t(i)];
  double best = sum;
  int bestStart = 0;
  for (int start = 1; start + span <= n; ++start) {
    // Moves the window one step by adding the value that enters and taking off the one that
    // leaves, so the cost does not depend on its length.
    sum += profile[size_t(start + span - 1)] - profile[size_t(start - 1)];
    if (sum > best) {
      best = sum;
      bestStart = start;
    }
  }
  const double share = total > 0.0 ? best / total : 0.0;
  if (best > 0.0) {
    double moment = 0.0;
    // Centres on the mass, not on the middle of the window: {0, 1, 3, 0} with length 2 picks start
    // 1 and sum 4, the moment is 1.5 * 1 + 2.5 * 3 = 9, and 9 / (4 * 4) = 0.5625 where the middle
    // would be 0.5.
    for (int i = bestStart; i < bestStart + span; ++i) moment += (i + 0.5) * profile[size_t(i)];
    return {moment / (double(n) * best), share};
  }
  return {(bestStart + 0.5 * span) / double(n), share};
}

SubjectMeasure measureSubject(const QImage& picture, const QImage& previous, double windowWidth, double windowHeight) {
  SubjectMeasure result;
  const QImage p = atAnalysisWidth(picture);
  if (p.isNull()) return result;
  const FramePlanes planes = framePlanes(p);
  const int w = planes.width;
  const int h = planes.height;
  std::vector<float> motion(size_t(w) * size_t(h), 0.f);
  // Asks for at least two blocks on each axis before motion is measured.
  if (!previous.isNull() && w > 15 && h > 15) {
    const QImage before = atAnalysisWidth(previous);
    // motionMap reads both planes with one width and height, so a previous picture of another size
    // gives no motion cue.
    if (before.size() == p.size()) motion = motionMap(planes.luma, framePlanes(before).luma, w, h);
  }
  const std::vector<float> edges = edgeMap(planes.luma, w, h);
  std::vector<float> skin = boxMean3x3(planes.skin, w, h);
  const float skinMax = skin.empty() ? 0.f : *std::max_element(skin.begin(), skin.end());
  // Scales the strongest skin area to 1, so the cue weighs the same in pale and in strong light.
  if (skinMax > 1e-6f) {
    for (float& s : skin) s /= skinMax;
  }

  std::vector<double> columns(size_t(w), 0.0);
  std::vector<double> rows(size_t(h), 0.0);
  double motionSum = 0.0;
  for (int y = 0; y < h; ++y) {
    const double ny = (y + 0.5) / h - 0.5;
    for (int x = 0; x < w; ++x) {
      const size_t at = size_t(y) * size_t(w) + size_t(x);
      const double nx = (x + 0.5) / w - 0.5;
      // 1 at the centre, falling to about 0.67 in the corners, so position alone never silences a
      // cue.
      const double weight = 0.65 + 0.35 * std::exp(-(nx * nx + ny * ny) / 0.18);
      // Full motion at 2.5 outweighs full skin and edges together, which reach 1.6.
      const double v = (2.5 * motion[at] + skin[at] + 0.6 * edges[at]) * weight;
      columns[size_t(x)] += v;
      rows[size_t(y)] += v;
      motionSum += motion[at];
    }
  }

  double share = 0.0;
  double fraction = 1.0;
  bool measured = false;
  // An axis without a crop keeps the default position 0.5.
  if (windowHeight < 1.0) {
    const auto [position, s] = bestWindow(rows, int(std::lround(h * windowHeight)));
    result.y = position;
    share = s;
    fraction = windowHeight;
    measured = true;
  }
  if (windowWidth < 1.0) {
    const auto [position, s] = bestWindow(columns, int(std::lround(w * windowWidth)));
    result.x = position;
    // When both axes are cropped, the width's share and fraction replace the height's, so the
    // confidence describes the horizontal choice.
    share = s;
    fraction = windowWidth;
    measured = true;
  }
  if (measured && share > 0.0) {
    // Compares the window's share with what an even spread would give. A window of 0.25 holding
    // 0.25 of the score gives 0, one holding 0.5 gives 2 * (2 - 1) / (4 - 1) = 0.67, and from
    // 0.625 on it is 1.
    result.confidence = fraction >= 1.0 || fraction <= 0.0
                            ? 0.0
                            : std::clamp(2.0 * (share / fraction - 1.0) / (1.0 / fraction - 1.0), 0.0, 1.0);
  }
  // Applies to a still scene as well as to a missing previous picture: the mean motion must reach
  // 0.003 per pixel to keep the full confidence.
  if (motionSum < 0.003 * w * h) result.confidence *= 0.5;
  return result;
}

}  // namespace kd
