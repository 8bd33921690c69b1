/*
 * Draws zoom, spin, swipe and bounce transitions with motion blur by averaging, for each output
 * pixel, moments of a short shutter interval around the progress. The interval's instants become
 * poses, each pose becomes an affine map from frame points back to picture points, and the sampler
 * reads F or T there, mirrored beyond the borders. renderMotionBlurFrame does this for a given
 * size and sample limit. renderMotionBlurTransition chooses size, limit and jitter from how far
 * the picture travels while the shutter is open. Row bands share the poses, pictures and jitter
 * table read-only and write separate rows.
 */
#include "render/transitions/motion_blur_transitions.h"

#include <QPainter>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "render/blur.h"
#include "render/effects/opaque_lanes.h"
#include "render/image_geometry.h"
#include "render/point_operations.h"
#include "render/row_bands.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_settings.h"

namespace kd {

namespace {

// The sampler's minimum band height: every row is expensive (up to 160 samples a pixel).
constexpr int kMotionBlurRowsPerBand = 4;

// The transition's own moment p and the shutter interval t0..t1 centred on it. When t0 equals t1
// the shutter has no width and a single sample is drawn at p.
struct ShutterWindow {
  double p = 0.0;
  double t0 = 0.0;
  double t1 = 0.0;
};

ShutterWindow shutterWindow(const Transition& transition, double progress) {
  ShutterWindow w;
  // NaN is tested first because std::clamp would hand it through; it counts as the finished
  // transition.
  w.p = std::isnan(progress) ? 1.0 : std::clamp(progress, 0.0, 1.0);
  const double blur = clampedTransitionParam(transition, "blur", 1.0, 0.0, 2.0);
  // The half width shrinks near the ends so that the interval stays centred and inside 0..1. With
  // blur 1, p = 0.5 gives 0.45..0.55 and p = 0.02 gives 0..0.04. At p = 0 and p = 1 it is zero, so
  // the first and last frames carry no blur.
  const double half = std::min({0.05 * blur, w.p, 1.0 - w.p});
  w.t0 = w.p - half;
  w.t1 = w.p + half;
  return w;
}

// Interleaved gradient noise: spreads each pixel's sample instants so few samples blur smoothly.
const std::array<float, 64 * 64>& jitterTable() {
  // Filled on the first call only; C++ runs a local static's initialiser once even when several
  // threads arrive together.
  static const std::array<float, 64 * 64> table = [] {
    std::array<float, 64 * 64> t{};
    for (int r = 0; r < 64; ++r) {
      for (int k = 0; k < 64; ++k) {
        const double inner = 0.06711056 * k + 0.00583715 * r;
        const double v = 52.9829189 * (inner - std::floor(inner));
        t[static_cast<size_t>(r * 64 + k)] = static_cast<float>(v - std::floor(v));
      }
    }
    return t;
  }();
  return table;
}

// One instant of the shutter: map leads from a point of the frame to the point of the picture seen
// there, and side tells which picture that is, false for F and true for T.
struct PosedPicture {
  PoseMap map;
  bool side = false;
};

// Mirrored repeat: a swiped or shrunken picture tiles without empty borders.
Q_ALWAYS_INLINE double foldCoordinate(double v, int size) {
  if (v >= 0.0 && v < size) return v;
  const double period = 2.0 * size;
  // With size 100, v = -1 wraps to 199 and mirrors to 200 - 199 - 1 = 0, while v = 100 mirrors to
  // 99, so the edge texel appears twice in a row. The result can drop as low as -0.5 (from v =
  // 199.5), which bilinearTap has to catch.
  v -= std::floor(v / period) * period;
  if (v >= size) v = period - v - 1.0;
  return v;
}

// Splits a folded coordinate into two neighbouring texels and the weight of the second in 256ths.
// With size 100, v = 12.25 gives texels 12 and 13 and weight 64. Positions beyond the first or
// last texel centre take that texel alone, so no index leaves 0..size - 1.
Q_ALWAYS_INLINE void bilinearTap(double v, int size, int* i0, int* i1, int* frac) {
  if (v < 0.0) {
    *i0 = 0;
    *frac = 0;
  } else if (v > size - 1) {
    *i0 = size - 1;
    *frac = 0;
  } else {
    *i0 = static_cast<int>(v);
    *frac = static_cast<int>((v - *i0) * 256.0);
  }
  *i1 = std::min(*i0 + 1, size - 1);
}

// A borrowed view of a QImage's pixels that lets bands read without touching the QImage. The image
// must stay alive and unmodified while the view is in use.
struct Picture {
  const uchar* bits = nullptr;
  qsizetype stride = 0;
  int w = 0;
  int h = 0;
};

Q_ALWAYS_INLINE quint32 samplePicture(const Picture& pic, double x, double y) {
  // Texel centres lie at half coordinates, so 0.5 is taken off first: x = 0.5 then reads texel 0
  // with weight 0.
  x = foldCoordinate(x - 0.5, pic.w);
  y = foldCoordinate(y - 0.5, pic.h);
  int x0, x1, fx, y0, y1, fy;
  bilinearTap(x, pic.w, &x0, &x1, &fx);
  bilinearTap(y, pic.h, &y0, &y1, &fy);
  const auto* r0 = reinterpret_cast<const quint32*>(pic.bits + y0 * pic.stride);
  const auto* r1 = reinterpret_cast<const quint32*>(pic.bits + y1 * pic.stride);
  return bilinearBlend(r0[x0], r0[x1], r1[x0], r1[x1], fx, fy);
}

inline void mapPoint(const PoseMap& m, double qx, double qy, double* sx, double* sy) {
  *sx = m.m11 * qx + m.m12 * qy + m.tx;
  *sy = m.m21 * qx + m.m22 * qy + m.ty;
}

// QTransform computes x' = m11 x + m21 y + dx, with the off-diagonal names the other way round
// from PoseMap, hence the swapped m21 and m12. The result still leads from frame to picture; a
// painter needs its inverse.
QTransform inverseTransform(const PoseMap& m) {
  return QTransform(m.m11, m.m21, m.m12, m.m22, m.tx, m.ty);
}

// The picture of a nearly still pose drawn sharp, or a null picture when the moved picture would not
// cover the whole frame.
QImage sharpPose(const QImage& from, const QImage& to, const MotionBlurPose& pose) {
  const double W = from.width(), H = from.height();
  const PoseMap map = motionBlurPoseMap(pose, W, H);
  // The map is affine, so if the frame's four corners land inside the picture, the whole frame
  // does. The painter does not tile, and a corner outside would leave an empty border; the null
  // result sends the caller to the mirroring sampler. The 0.01 pixel tolerance absorbs rounding,
  // for example in the rest pose.
  const double corners[4][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
  for (const auto& c : corners) {
    double sx, sy;
    mapPoint(map, c[0], c[1], &sx, &sy);
    if (!(sx >= -0.01 && sx <= W + 0.01 && sy >= -0.01 && sy <= H + 0.01)) return QImage();
  }
  bool invertible = false;
  const QTransform forward = inverseTransform(map).inverted(&invertible);
  if (!invertible) return QImage();
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setTransform(forward);
  painter.drawImage(QPointF(0, 0), pose.side ? to : from);
  painter.end();
  return out;
}

}  // namespace

bool isMotionBlurTransition(const QString& id) {
  static const QStringList ids = {QStringLiteral("zoom_in_blur"), QStringLiteral("zoom_out_blur"),
                                  QStringLiteral("spin_blur"), QStringLiteral("swipe_blur"),
                                  QStringLiteral("bounce_zoom")};
  return ids.contains(id);
}

// The first half of t moves F away from rest and the second half brings T to rest. Each half has
// its own 0..1 clock, b and a, and the picture changes at t = 0.5, which already belongs to T.
MotionBlurPose motionBlurPose(const QString& type, int direction, double t) {
  MotionBlurPose pose;
  if (t < 0.0) {
    t = 0.0;
    pose.side = false;
  } else if (t > 1.0) {
    t = 1.0;
    pose.side = true;
  } else {
    pose.side = t >= 0.5;
  }
  const double b = std::clamp(2.0 * t, 0.0, 1.0);
  const double a = std::clamp(2.0 * t - 1.0, 0.0, 1.0);
  // d eases in and u is what remains of an ease-out. Both are 1 at the cut, where the motion is
  // fastest, and 0 at the outer ends, where the pose is at rest. At t = 0.25, b = 0.5 and d =
  // 0.125; at t = 0.75, u = 0.125.
  const double d = b * b * b;
  const double u = (1.0 - a) * (1.0 - a) * (1.0 - a);
  const bool second = pose.side;
  if (type == QLatin1String("zoom_in_blur")) {
    // F grows from 1 to 3, then T grows from 0.45 to 1, so both halves move the same way although
    // the scale jumps at the cut. At t = 0.25 the scale is 1.25. Below scale 1 the frame's rim
    // shows mirrored copies.
    pose.scale = second ? 0.45 + 0.55 * (1.0 - u) : 1.0 + 2.0 * d;
  } else if (type == QLatin1String("zoom_out_blur")) {
    pose.scale = second ? 3.0 - 2.0 * (1.0 - u) : 1.0 - 0.55 * d;
  } else if (type == QLatin1String("spin_blur")) {
    const double f = direction == 1 ? -1.0 : 1.0;
    // F ends at 180 degrees and T starts at -180, the same orientation, so the turn runs on
    // through the cut. The scale also meets, at 1.35 from both sides.
    pose.angle = second ? -180.0 * u * f : 180.0 * d * f;
    pose.scale = second ? 1.35 - 0.35 * (1.0 - u) : 1.0 + 0.35 * d;
  } else if (type == QLatin1String("swipe_blur")) {
    double vx = 0.0, vy = 0.0;
    if (direction == 0) vx = 1.0;
    if (direction == 1) vx = -1.0;
    if (direction == 2) vy = 1.0;
    if (direction == 3) vy = -1.0;
    // F leaves along the direction as T enters from the opposite side: the offset runs 0 to 1,
    // then -1 to 0, in fractions of the frame. A direction outside 0..3 leaves both pictures
    // still.
    const double k = second ? -u : d;
    pose.offsetX = k * vx;
    pose.offsetY = k * vy;
  } else if (type == QLatin1String("bounce_zoom")) {
    // The second half is the back ease-out: overshoot to about 0.92, then settle at 1.
    const double m = a - 1.0;
    // At a = 0 the bracket is 1 - 2.70158 + 1.70158 = 0, so T starts at 1.8, the scale at which F
    // ends.
    pose.scale = second ? 1.8 - 0.8 * (1.0 + 2.70158 * m * m * m + 1.70158 * m * m) : 1.0 + 0.8 * d;
  }
  return pose;
}

// Builds the inverse of the visible movement, because the sampler asks which picture point a frame
// point shows. The frame point (cx + ox, cy + oy) goes to the picture's centre, and around it the
// rotation is undone and distances are divided by the scale. With W = 100, scale 2 and no offset
// or angle, m11 = 0.5 and tx = 25, so the frame's left edge shows picture column 25.
PoseMap motionBlurPoseMap(const MotionBlurPose& pose, double W, double H) {
  const double cx = W / 2.0, cy = H / 2.0;
  const double ox = pose.offsetX * W, oy = pose.offsetY * H;
  // The floor keeps the divisions below finite for a zero or negative scale.
  const double s = std::max(pose.scale, 0.001);
  const double theta = pose.angle * std::numbers::pi / 180.0;
  PoseMap m;
  m.m11 = m.m22 = std::cos(theta) / s;
  m.m12 = std::sin(theta) / s;
  m.m21 = -std::sin(theta) / s;
  m.tx = cx - (m.m11 * (cx + ox) + m.m12 * (cy + oy));
  m.ty = cy - (m.m21 * (cx + ox) + m.m22 * (cy + oy));
  return m;
}

// The farthest that the picture point under a fixed frame point moves between two poses, in
// picture pixels. The difference of two affine maps is affine, so its length over the frame peaks
// at a corner. It measures the straight distance between the two ends, not the path.
double maxPoseTravel(const PoseMap& a, const PoseMap& b, double W, double H) {
  const double points[5][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}, {W / 2.0, H / 2.0}};
  double most = 0.0;
  for (const auto& q : points) {
    double ax, ay, bx, by;
    mapPoint(a, q[0], q[1], &ax, &ay);
    mapPoint(b, q[0], q[1], &bx, &by);
    most = std::max(most, std::hypot(bx - ax, by - ay));
  }
  return most;
}

double motionBlurTravel(const Transition& transition, double progress, double W, double H) {
  // Written as a negated range test so that NaN also counts as no travel.
  if (!(progress >= 0.0 && progress <= 1.0)) return 0.0;
  const ShutterWindow window = shutterWindow(transition, progress);
  if (!(window.t1 > window.t0)) return 0.0;
  const int direction = transitionDirection(transition);
  const MotionBlurPose p0 = motionBlurPose(transition.type, direction, window.t0);
  const MotionBlurPose p1 = motionBlurPose(transition.type, direction, window.t1);
  // A distance between points of two different pictures means nothing, so a shutter that spans the
  // cut reports the full width, which puts it among the fast movements.
  if (p0.side != p1.side) return W;
  return maxPoseTravel(motionBlurPoseMap(p0, W, H), motionBlurPoseMap(p1, W, H), W, H);
}

// Aims at one sample per 1.5 output pixels of travel, within 1..maxSamples. For a 960 pixel source
// drawn 480 wide, sx = 2, and 60 source pixels of travel give 60 / 2 / 1.5 = 20 samples. An empty
// size or a shutter without width gives 1.
int motionBlurSampleCount(const Transition& transition, int maxSamples, double progress, QSize sourceSize,
                          QSize outputSize) {
  maxSamples = std::max(1, maxSamples);
  if (sourceSize.isEmpty() || outputSize.isEmpty()) return 1;
  const ShutterWindow window = shutterWindow(transition, progress);
  if (!(window.t1 > window.t0)) return 1;
  const double W = sourceSize.width(), H = sourceSize.height();
  const double sx = W / outputSize.width();
  const int direction = transitionDirection(transition);
  const MotionBlurPose p0 = motionBlurPose(transition.type, direction, window.t0);
  const MotionBlurPose p1 = motionBlurPose(transition.type, direction, window.t1);
  if (p0.side != p1.side) {
    // Across the cut the two pictures must dissolve, so at least 10 samples.
    const double n = std::ceil(W / sx / 1.5);
    // The lower limit of 10 yields to a smaller maxSamples, so the caller's limit holds here too.
    const int least = std::min(maxSamples, 10);
    return n < least ? least : static_cast<int>(std::min<double>(n, maxSamples));
  }
  const double travel = maxPoseTravel(motionBlurPoseMap(p0, W, H), motionBlurPoseMap(p1, W, H), W, H);
  const double n = std::ceil(travel / sx / 1.5);
  // Also catches a NaN travel, which must not reach the integer cast.
  if (!(n > 0.0)) return 1;
  return static_cast<int>(std::min<double>(n, maxSamples));
}

namespace {

// The pictures' poses at the shutter's samples + 1 instants; one pose, at the transition's own moment,
// when fewer than two samples are taken.
std::vector<PosedPicture> shutterPoses(const Transition& transition, const ShutterWindow& window, int samples, double W,
                                       double H) {
  const int direction = transitionDirection(transition);
  std::vector<PosedPicture> poses;
  // A list of exactly one pose is the sign by which renderMotionBlurFrame takes its single-sample
  // path.
  if (samples < 2) {
    const MotionBlurPose pose = motionBlurPose(transition.type, direction, window.p);
    poses.push_back({motionBlurPoseMap(pose, W, H), pose.side});
  } else {
    poses.reserve(static_cast<size_t>(samples) + 1);
    // The instants are the borders of the strata, so there is one more than there are samples: 10
    // samples over 0.45..0.55 need 11 poses at 0.45, 0.46 and so on to 0.55. Neighbouring strata
    // share a border.
    for (int i = 0; i <= samples; ++i) {
      const double at = window.t0 + (window.t1 - window.t0) * i / samples;
      const MotionBlurPose pose = motionBlurPose(transition.type, direction, at);
      poses.push_back({motionBlurPoseMap(pose, W, H), pose.side});
    }
  }
  return poses;
}

// The rounded mean of the samples' channel sums (alpha, red, green, blue), held valid premultiplied.
inline quint32 meanPixel(const int (&sum)[4], int samples) {
  // Adding half the count rounds to nearest: an alpha sum of 1275 over 10 samples gives 1280 / 10
  // = 128. Holding the colours to alpha keeps the pixel valid when rounding would lift one above
  // it.
  const int alpha = std::min(255, (sum[0] + samples / 2) / samples);
  const int red = std::min(alpha, (sum[1] + samples / 2) / samples);
  const int green = std::min(alpha, (sum[2] + samples / 2) / samples);
  const int blue = std::min(alpha, (sum[3] + samples / 2) / samples);
  return (static_cast<quint32>(alpha) << 24) | (static_cast<quint32>(red) << 16) | (static_cast<quint32>(green) << 8) |
         static_cast<quint32>(blue);
}

// One output pixel: the mean of one sample in each of the shutter's strata, taken at the fraction E
// of it. px and py hold where the point falls in each pose's picture.
inline quint32 shutterAverage(const std::vector<PosedPicture>& poses, const Picture (&pictures)[2], const double* px,
                              const double* py, int samples, double E) {
  int sum[4] = {0, 0, 0, 0};
  for (int k = 0; k < samples; ++k) {
    const PosedPicture& a = poses[static_cast<size_t>(k)];
    const PosedPicture& b = poses[static_cast<size_t>(k) + 1];
    quint32 v;
    if (a.side == b.side) {
      // The sample point is interpolated between the two mapped border points, which spares
      // computing a pose for each pixel's own instant. px and py therefore need samples + 1
      // entries.
      const double x = px[k] + (px[k + 1] - px[k]) * E;
      const double y = py[k] + (py[k + 1] - py[k]) * E;
      v = samplePicture(pictures[a.side ? 1 : 0], x, y);
    } else {
      // The cut lies inside this stratum: the instant decides which picture it sees.
      const size_t pick = E < 0.5 ? static_cast<size_t>(k) : static_cast<size_t>(k) + 1;
      v = samplePicture(pictures[poses[pick].side ? 1 : 0], px[pick], py[pick]);
    }
    sum[0] += static_cast<int>(v >> 24);
    sum[1] += static_cast<int>((v >> 16) & 0xff);
    sum[2] += static_cast<int>((v >> 8) & 0xff);
    sum[3] += static_cast<int>(v & 0xff);
  }
  return meanPixel(sum, samples);
}

#if defined(__x86_64__)
// foldCoordinate and bilinearTap of samplePicture on four coordinates of one side (size texels):
// the first texel and the weight of the second in each lane, the second texel clamped.
struct LaneTaps {
  // The 16-byte alignment is required by the aligned stores in tapLanes.
  alignas(16) int first[4], second[4], weight[4];
};

// Needs AVX2 at run time, so it may be reached only after hasAvx2() has answered true. The steps
// must stay in the order of foldCoordinate and bilinearTap, so that both forms pick the same
// texels and weights.
__attribute__((target("avx2"), always_inline)) inline void tapLanes(__m256d v, int size, LaneTaps* taps) {
  const __m256d zero = _mm256_setzero_pd(), extent = _mm256_set1_pd(size), period = _mm256_set1_pd(2.0 * size);
  const __m256d last = _mm256_set1_pd(size - 1);
  // The half-texel shift that samplePicture makes is made here, so callers pass plain picture
  // coordinates in both forms.
  v = _mm256_sub_pd(v, _mm256_set1_pd(0.5));
  // Mirrored repeat where v lies outside 0 .. size.
  const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GE_OQ), _mm256_cmp_pd(v, extent, _CMP_LT_OQ));
  __m256d folded = _mm256_sub_pd(v, _mm256_mul_pd(_mm256_floor_pd(_mm256_div_pd(v, period)), period));
  folded = _mm256_blendv_pd(folded, _mm256_sub_pd(_mm256_sub_pd(period, folded), _mm256_set1_pd(1.0)),
                            _mm256_cmp_pd(folded, extent, _CMP_GE_OQ));
  v = _mm256_blendv_pd(folded, v, inside);
  // Below 0 the first texel with weight 0, above size - 1 the last; else the truncation and its part.
  const __m256d below = _mm256_cmp_pd(v, zero, _CMP_LT_OQ), above = _mm256_cmp_pd(v, last, _CMP_GT_OQ);
  const __m256d whole = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d part = _mm256_mul_pd(_mm256_sub_pd(v, whole), _mm256_set1_pd(256.0));
  const __m256d edge = _mm256_or_pd(below, above);
  // The edge lanes are replaced before the conversion to integers, so a folded value such as -0.5
  // gives texel 0 with weight 0, as in the one-pixel form.
  const __m256d first = _mm256_blendv_pd(_mm256_blendv_pd(whole, zero, below), last, above);
  const __m128i i0 = _mm256_cvttpd_epi32(first);
  _mm_store_si128(reinterpret_cast<__m128i*>(taps->first), i0);
  _mm_store_si128(reinterpret_cast<__m128i*>(taps->second),
                  _mm_min_epi32(_mm_add_epi32(i0, _mm_set1_epi32(1)), _mm_set1_epi32(size - 1)));
  _mm_store_si128(reinterpret_cast<__m128i*>(taps->weight), _mm256_cvttpd_epi32(_mm256_blendv_pd(part, zero, edge)));
}

// shutterAverage when every pose shows the same picture: the strata's sample points and their taps
// four at a time (the operations of the one-pixel form in its order, AVX2 without fused multiply-add),
// the mixes and the sums of the channels in 16-bit lanes (at most 160 x 255).
__attribute__((target("avx2"))) quint32 oneSideAverageAvx2(const Picture& pic, const double* px, const double* py,
                                                          int samples, double E) {
  const __m256d e = _mm256_set1_pd(E);
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  int k = 0;
  LaneTaps tx, ty;
  for (; k + 4 <= samples; k += 4) {
    // The load from k + 1 reaches index k + 4, which is at most samples and so the last entry of
    // px.
    const __m256d x0 = _mm256_loadu_pd(px + k), x1 = _mm256_loadu_pd(px + k + 1);
    const __m256d y0 = _mm256_loadu_pd(py + k), y1 = _mm256_loadu_pd(py + k + 1);
    tapLanes(_mm256_add_pd(x0, _mm256_mul_pd(_mm256_sub_pd(x1, x0), e)), pic.w, &tx);
    tapLanes(_mm256_add_pd(y0, _mm256_mul_pd(_mm256_sub_pd(y1, y0), e)), pic.h, &ty);
    for (int j = 0; j < 4; ++j) {
      const auto* r0 = reinterpret_cast<const quint32*>(pic.bits + ty.first[j] * pic.stride);
      const auto* r1 = reinterpret_cast<const quint32*>(pic.bits + ty.second[j] * pic.stride);
      const quint32 v = bilinearBlend(r0[tx.first[j]], r0[tx.second[j]], r1[tx.first[j]], r1[tx.second[j]],
                                      tx.weight[j], ty.weight[j]);
      // Widens the pixel's four bytes to 16-bit lanes and adds them. A lane holds at most 65535,
      // which is 257 samples of 255; a higher sample limit than that would wrap the sums.
      sums = _mm_add_epi16(sums, _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero));
    }
  }
  alignas(16) quint16 lanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
  // Lanes 0..3 hold blue, green, red and alpha.
  int sum[4] = {lanes[3], lanes[2], lanes[1], lanes[0]};
  // The strata left over after the groups of four: with 10 samples, two groups cover 8 and this
  // loop takes the last 2.
  for (; k < samples; ++k) {
    const quint32 v = samplePicture(pic, px[k] + (px[k + 1] - px[k]) * E, py[k] + (py[k + 1] - py[k]) * E);
    sum[0] += static_cast<int>(v >> 24);
    sum[1] += static_cast<int>((v >> 16) & 0xff);
    sum[2] += static_cast<int>((v >> 8) & 0xff);
    sum[3] += static_cast<int>(v & 0xff);
  }
  return meanPixel(sum, samples);
}
#endif

}  // namespace

// Renders one frame at any output size. The poses are computed in F's pixel size, and output pixel
// centres are scaled into it, so a reduced frame shows the same framing. A null F or an empty size
// gives a null picture.
QImage renderMotionBlurFrame(const QImage& from, const QImage& to, const Transition& transition, int maxSamples,
                             bool jitter, double progress, QSize size) {
  if (from.isNull() || size.isEmpty()) return QImage();
  QImage f = from;
  toPremultipliedArgb(f);
  QImage t = to;
  // A missing T becomes a transparent picture, so F gives way to transparency and the sampler
  // always has two pictures.
  if (t.isNull()) {
    t = QImage(f.size(), QImage::Format_ARGB32_Premultiplied);
    t.fill(Qt::transparent);
  }
  // One set of maps, built from F's size, serves both pictures, so T has to match it.
  if (t.size() != f.size()) t = t.scaled(f.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  toPremultipliedArgb(t);

  const double W = f.width(), H = f.height();
  const double sx = W / size.width(), sy = H / size.height();
  const ShutterWindow window = shutterWindow(transition, progress);
  const int samples = motionBlurSampleCount(transition, maxSamples, progress, f.size(), size);

  const std::vector<PosedPicture> poses = shutterPoses(transition, window, samples, W, H);
  const Picture pictures[2] = {{f.constBits(), f.bytesPerLine(), f.width(), f.height()},
                               {t.constBits(), t.bytesPerLine(), t.width(), t.height()}};
  // Fetched before the bands start, so they only read the finished table.
  const std::array<float, 64 * 64>& table = jitterTable();
  const bool useJitter = jitter && samples >= 2;
#if defined(__x86_64__)
  // Without the cut inside the shutter every stratum samples one picture, four strata at a time.
  const bool oneSide = hasAvx2() && poses.size() > 1 &&
                       std::all_of(poses.begin(), poses.end(), [&](const PosedPicture& q) { return q.side == poses[0].side; });
#endif

  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  // Taken once on the calling thread, since bits() may detach the image and must not run inside
  // the bands.
  uchar* outBits = out.bits();
  const qsizetype outStride = out.bytesPerLine();
  const int outW = size.width();
  runInRowBands(size.height(), kMotionBlurRowsPerBand, [&](int begin, int end) {
    // Scratch space for the mapped points belongs to the band; shared vectors would be overwritten
    // by other threads.
    std::vector<double> px(poses.size()), py(poses.size());
    for (int i = begin; i < end; ++i) {
      auto* row = reinterpret_cast<quint32*>(outBits + i * outStride);
      const double qy = (i + 0.5) * sy;
      for (int j = 0; j < outW; ++j) {
        const double qx = (j + 0.5) * sx;
        if (poses.size() == 1) {
          double x, y;
          mapPoint(poses[0].map, qx, qy, &x, &y);
          row[j] = samplePicture(pictures[poses[0].side ? 1 : 0], x, y);
          continue;
        }
        // The table repeats every 64 pixels in both directions. Without jitter each stratum is
        // sampled at its middle.
        const double E = useJitter ? table[static_cast<size_t>((i & 63) * 64 + (j & 63))] : 0.5;
        for (size_t k = 0; k < poses.size(); ++k) mapPoint(poses[k].map, qx, qy, &px[k], &py[k]);
#if defined(__x86_64__)
        // Here all poses show the same picture, so the side of the first one stands for all.
        if (oneSide) {
          row[j] = oneSideAverageAvx2(pictures[poses[0].side ? 1 : 0], px.data(), py.data(), samples, E);
          continue;
        }
#endif
        row[j] = shutterAverage(poses, pictures, px.data(), py.data(), samples, E);
      }
    }
  });
  return out;
}

QImage renderMotionBlurTransition(const QImage& from, const QImage& to, const Transition& transition, int fast,
                                  double progress) {
  QImage f = from;
  toPremultipliedArgb(f);
  if (f.isNull()) return f;
  // NaN and both infinities draw the end of the transition; a finite value outside 0..1 is clamped
  // later, in shutterWindow.
  if (!std::isfinite(progress)) progress = 1.0;
  QImage t = to;
  if (t.isNull()) {
    t = QImage(f.size(), QImage::Format_ARGB32_Premultiplied);
    t.fill(Qt::transparent);
  } else if (t.size() != f.size()) {
    t = t.scaled(f.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  toPremultipliedArgb(t);
  const double W = f.width(), H = f.height();
  // The plain path: full size, up to 160 samples at the strata's middles and no jitter. Narrow
  // pictures take it even when fast is set.
  if (fast == 0 || f.width() < 480) return renderMotionBlurFrame(f, t, transition, 160, false, progress, f.size());

  const double travel = motionBlurTravel(transition, progress, W, H);
  if (travel > 3.0) {
    // Fast movement hides detail, so it is drawn at half size, or a quarter above 40 pixels of
    // travel: 1920 x 1080 becomes 480 x 270. Ten samples then reach further, as spacing counts in
    // output pixels. A shutter across the cut reports the width, at least 480 here, and so takes
    // the quarter size.
    const double factor = travel > 40.0 ? 4.0 : 2.0;
    const QSize small(static_cast<int>(std::lround(W / factor)), static_cast<int>(std::lround(H / factor)));
    QImage reduced = renderMotionBlurFrame(f, t, transition, 10, true, progress, small);
    // Two soft passes turn the jitter grain into blur.
    applyImageKernelA(reduced);
    applyImageKernelA(reduced);
    return resizedImage(reduced, f.size());
  }
  const double g = std::clamp(progress, 0.0, 1.0);
  // Below 1.5 pixels of travel one sharp picture is enough, provided it covers the frame.
  // Otherwise the sampler below fills the borders with mirrored copies.
  if (motionBlurTravel(transition, g, W, H) < 1.5) {
    const QImage sharp = sharpPose(f, t, motionBlurPose(transition.type, transitionDirection(transition), g));
    if (!sharp.isNull()) return sharp;
  }
  // At most 3 pixels of travel get here, which means no more than ceil(3 / 1.5) = 2 samples, so
  // full size stays affordable.
  return renderMotionBlurFrame(f, t, transition, 10, true, progress, f.size());
}

}  // namespace kd
