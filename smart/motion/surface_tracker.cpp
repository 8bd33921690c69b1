/*
 * Follows a four-cornered flat region from frame to frame. start picks corner features inside it;
 * each step follows them by optical flow, fits their common motion and maps the key frame's
 * corners through the accumulated transform. That chained motion is measured afresh against the
 * start frame or, failing that, the key frame, so that small errors do not add up. Transforms
 * chain as first to key, then key to current. start must come before step, and levels, points and
 * ages have to describe the same frame, because the next step's flow sets out from them.
 */
#include "smart/motion/surface_tracker.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace kd {
namespace {

constexpr int kTrackerBorder = 9;
constexpr int kMaxFeatures = 150;
constexpr int kRefillBelow = 60;
// Ages above this may vote in the motion fit, so a feature added with age 0 votes after three
// followed steps. Those from start and recover get kStartAge and vote at once.
constexpr int kMatureAge = 2;
constexpr int kStartAge = 3;
// The tests treat this number itself as too few: 7 inliers fail, 8 pass.
constexpr int kMinFeatures = 7;
constexpr double kScoreShare = 0.02;
constexpr double kScoreFloor = 0.0001;
constexpr double kFeatureSpacing = 10;
constexpr double kInlierDistance = 1.5;
constexpr double kWellSpread = 0.5;
constexpr double kPoorlySpread = 0.3;
constexpr double kAreaChange = 1.3;

double pairDistance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

QRectF boundsOf(const std::vector<QPointF>& points) {
  if (points.empty()) return {};
  double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
  for (const QPointF& p : points) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

QRectF boundsOf(const Quad& quad) {
  return boundsOf(std::vector<QPointF>(quad.corners.begin(), quad.corners.end()));
}

// A then B: A applied first.
QTransform then(const QTransform& a, const QTransform& b) { return a * b; }

QTransform inverseOf(const QTransform& t) { return t.inverted(); }

}  // namespace

// Shoelace sum: (0,0), (10,0), (10,10), (0,10) gives 0 + 100 + 100 + 0 = 200, twice the area.
// Reversing the corner order flips the sign.
double signedDoubleArea(const Quad& quad) {
  double s = 0;
  for (int i = 0; i < 4; ++i) s += quad[i].x() * quad[(i + 1) % 4].y() - quad[(i + 1) % 4].x() * quad[i].y();
  return s;
}

Quad mapQuad(const QTransform& transform, const Quad& quad) {
  Quad out;
  for (int i = 0; i < 4; ++i) out[i] = transform.map(quad[i]);
  return out;
}

// prediction only seeds the flow search; base is the transform from the reference to the current
// frame that the affine fallback builds on. result is written only on success, but outPoints may
// be filled even when the spread test then fails.
bool homographyFromReference(const Pyramid& referenceLevels, const std::vector<QPointF>& referencePoints,
                             const Pyramid& next, const QTransform& prediction, const QTransform& base,
                             std::vector<QPointF>* outPoints, double minRatio, QTransform& result) {
  if (referencePoints.empty()) return false;
  std::vector<QPointF> from, to;
  for (const QPointF& p : referencePoints) {
    QPointF q;
    if (!flowPoint(referenceLevels, next, p, prediction.map(p) - p, q)) continue;
    QPointF back;
    // The point is followed back to the reference and must land within one pixel of where it
    // began, which drops matches that slid along an edge or jumped to a lookalike.
    if (!flowPoint(next, referenceLevels, q, p - q, back) || pairDistance(back, p) >= 1.0) continue;
    from.push_back(p);
    to.push_back(q);
  }
  QTransform h;
  int inliers = 0;
  if (!ransacHomography(from, to, kInlierDistance, inliers, h)) return false;
  // The ratio counts against all reference points, not just those the flow found: of 100 points,
  // minRatio 0.25 asks for 25 inliers and 0.12 for 12.
  if (inliers <= kMinFeatures || double(inliers) < double(referencePoints.size()) * minRatio) return false;
  std::vector<QPointF> s, baseMapped, q;
  for (size_t i = 0; i < from.size(); ++i)
    if (pairDistance(h.map(from[i]), to[i]) < kInlierDistance) {
      s.push_back(from[i]);
      baseMapped.push_back(base.map(from[i]));
      q.push_back(to[i]);
    }
  if (outPoints) *outPoints = q;
  const double spread = pointSpread(s, boundsOf(referencePoints));
  if (spread >= kWellSpread) {
    result = h;
    return true;
  }
  if (spread < kPoorlySpread) return false;
  // With middling spread the perspective terms are poorly determined, so only an affine from the
  // current to the next frame is fitted, and base supplies the perspective already known.
  QTransform affine;
  if (!fitAffine(baseMapped, q, affine)) return false;
  result = then(base, affine);
  return true;
}

void SurfaceTracker::addFeatures(const GrayImage& level, const Quad& quad) {
  const QRect inner(QPoint(kTrackerBorder, kTrackerBorder), QPoint(level.width - 1 - kTrackerBorder, level.height - 1 - kTrackerBorder));
  const QRect area = boundsOf(quad).toAlignedRect().intersected(inner);
  if (area.isEmpty()) return;
  const QPolygonF polygon{quad[0], quad[1], quad[2], quad[3]};
  struct Candidate {
    double score;
    QPointF at;
  };
  std::vector<Candidate> candidates;
  double largest = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2) {
      if (!polygon.containsPoint(QPointF(x, y), Qt::OddEvenFill)) continue;
      double sxx = 0, sxy = 0, syy = 0;
      for (int v = y - 2; v <= y + 2; ++v)
        for (int u = x - 2; u <= x + 2; ++u) {
          const double gx = (level.sample(u + 1, v) - level.sample(u - 1, v)) / 2;
          const double gy = (level.sample(u, v + 1) - level.sample(u, v - 1)) / 2;
          sxx += gx * gx;
          sxy += gx * gy;
          syy += gy * gy;
        }
      // The smaller eigenvalue of the gradient matrix, high only where brightness changes in two
      // directions. An edge with sxx 4 and syy 0 scores 2 - 2 = 0; a corner with 4 and 4 scores 4.
      const double score = (sxx + syy) / 2 - std::sqrt(sxy * sxy + (sxx - syy) * (sxx - syy) / 4);
      largest = std::max(largest, score);
      candidates.push_back({score, QPointF(x, y)});
    }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  const auto near = [](const std::vector<QPointF>& list, QPointF p) {
    return std::any_of(list.begin(), list.end(), [p](QPointF o) {
      return std::abs(o.x() - p.x()) < kFeatureSpacing && std::abs(o.y() - p.y()) < kFeatureSpacing;
    });
  };
  for (const Candidate& c : candidates) {
    if (int(points.size()) > kMaxFeatures - 1) break;
    // Candidates are sorted by falling score, so the first one too weak ends the search. The
    // absolute floor matters on a flat surface, where even the largest score is tiny.
    if (c.score < kScoreShare * largest || c.score < kScoreFloor) break;
    if (near(points, c.at) || near(rejected, c.at)) continue;
    points.push_back(c.at);
    ages.push_back(0);
  }
}

// Makes the current frame the key frame. It copies levels, points and corners, so these must
// already belong to that frame.
void SurfaceTracker::takeKeyFrame() {
  // Must run before keyToCurrent is reset, or the motion since the last key frame would be lost.
  // In start firstPoints is still empty, which gives the identity.
  firstToKey = firstPoints.empty() ? QTransform() : then(firstToKey, keyToCurrent);
  keyLevels = levels;
  keyPoints.clear();
  for (size_t i = 0; i < points.size(); ++i)
    if (ages[i] > kMatureAge) keyPoints.push_back(points[i]);
  keyCorners = corners;
  keyToCurrent = QTransform();
}

bool SurfaceTracker::matchKeyFrame(const Pyramid& next, const QTransform& prediction, QTransform& result) const {
  return homographyFromReference(keyLevels, keyPoints, next, prediction, keyToCurrent, nullptr, 0.5, result);
}

bool SurfaceTracker::start(const QImage& image, const Quad& quad) {
  levels = buildPyramid(image);
  points.clear();
  ages.clear();
  rejected.clear();
  corners = quad;
  confidentCorners = quad;
  lost = false;
  if (levels.empty()) return false;
  addFeatures(levels.front(), quad);
  std::fill(ages.begin(), ages.end(), kStartAge);
  firstLevels.clear();
  firstPoints.clear();
  firstToKey = QTransform();
  motion = QTransform();
  keyToCurrent = QTransform();
  takeKeyFrame();
  firstLevels = levels;
  firstPoints = points;
  startArea = signedDoubleArea(quad);
  return int(points.size()) > kMinFeatures;
}

// Looks for the surface in the start frame first, then in the key frame. On failure levels, points
// and corners stay those of the last followed frame, so the next step tries again from there.
bool SurfaceTracker::recover(const Pyramid& next, Quad& result) {
  motion = QTransform();
  lost = true;
  const QTransform firstToCurrent = then(firstToKey, keyToCurrent);
  std::vector<QPointF> found;
  QTransform estimate;
  QTransform r;
  bool ok = false;
  if (homographyFromReference(firstLevels, firstPoints, next, firstToCurrent, firstToCurrent, &found, 0.12, estimate)) {
    // The estimate runs from the first frame; undoing firstToKey in front turns it into key to
    // current, the form that keyCorners needs.
    r = then(inverseOf(firstToKey), estimate);
    ok = true;
  } else if (homographyFromReference(keyLevels, keyPoints, next, keyToCurrent, keyToCurrent, &found, 0.5, estimate)) {
    r = estimate;
    ok = true;
  }
  const Quad g = ok ? mapQuad(r, keyCorners) : Quad{};
  if (!ok || !isPlausibleQuad(g, next.front().width, next.front().height)) {
    result = confidentCorners;
    return true;
  }
  keyToCurrent = r;
  points = found;
  ages.assign(points.size(), kStartAge);
  lost = false;
  levels = next;
  corners = g;
  result = g;
  return true;
}

// Until the plausibility test passes, results live in locals, so returning false leaves the
// tracker unchanged. Only the detours through recover alter it earlier.
bool SurfaceTracker::step(const QImage& image, Quad& result) {
  const Pyramid next = buildPyramid(image);
  if (next.empty() || levels.empty()) return false;
  std::vector<QPointF> a, b, d, e;
  std::vector<int> c;
  for (size_t i = 0; i < points.size(); ++i) {
    const QPointF p = points[i];
    QPointF q;
    if (!flowPointChecked(levels, next, p, motion.map(p) - p, q)) continue;
    a.push_back(p);
    b.push_back(q);
    c.push_back(ages[i]);
    // Young features are followed too but do not vote; they are judged below by the motion that
    // the mature ones agree on.
    if (ages[i] > kMatureAge) {
      d.push_back(p);
      e.push_back(q);
    }
  }
  QTransform m;
  int inliers = 0;
  if (!ransacHomography(d, e, kInlierDistance, inliers, m) || inliers <= kMinFeatures) return recover(next, result);
  std::vector<QPointF> s, t;
  for (size_t i = 0; i < d.size(); ++i)
    if (pairDistance(m.map(d[i]), e[i]) < kInlierDistance) {
      s.push_back(d[i]);
      t.push_back(e[i]);
    }
  const double spread = pointSpread(s, boundsOf(corners));
  if (spread < kPoorlySpread) return recover(next, result);
  if (spread < kWellSpread) {
    QTransform affine;
    if (!fitAffine(s, t, affine)) return recover(next, result);
    m = affine;
  }
  const QTransform keyToNext = then(keyToCurrent, m);
  const QTransform firstToNext = then(firstToKey, keyToNext);
  const QTransform firstToCurrent = then(firstToKey, keyToCurrent);
  QTransform firstEstimate, keyEstimate, r;
  // The start frame is preferred because it carries no accumulated drift. The key frame is tried
  // only when fewer than a quarter of the start points agree.
  bool firstOk =
      homographyFromReference(firstLevels, firstPoints, next, firstToNext, firstToCurrent, nullptr, 0.25, firstEstimate);
  bool keyOk = !firstOk && matchKeyFrame(next, keyToNext, keyEstimate);
  if (firstOk) {
    r = then(inverseOf(firstToKey), firstEstimate);
  } else if (keyOk) {
    r = keyEstimate;
  } else {
    // While the area is within a factor of 1.3 of the start, the surface should still look much
    // alike, so a thinner match of 12% is accepted. Otherwise the chained motion stands unchecked.
    const double change = signedDoubleArea(mapQuad(keyToNext, keyCorners)) / startArea;
    if (change > 1.0 / kAreaChange && change < kAreaChange &&
        homographyFromReference(firstLevels, firstPoints, next, firstToNext, firstToCurrent, nullptr, 0.12,
                                firstEstimate)) {
      r = then(inverseOf(firstToKey), firstEstimate);
      firstOk = true;
    } else {
      r = keyToNext;
    }
  }
  const Quad g = mapQuad(r, keyCorners);
  if (!isPlausibleQuad(g, next.front().width, next.front().height)) return false;

  // Current to next frame, taken from the corrected estimate; the next step uses it as its guess.
  // It needs the old keyToCurrent, so it comes before the assignment.
  motion = then(inverseOf(keyToCurrent), r);
  keyToCurrent = r;
  points.clear();
  ages.clear();
  rejected.clear();
  for (size_t i = 0; i < a.size(); ++i) {
    if (pairDistance(m.map(a[i]), b[i]) < kInlierDistance) {
      points.push_back(b[i]);
      ages.push_back(c[i] + 1);
    } else {
      rejected.push_back(b[i]);
    }
  }
  corners = g;
  // These are the corners held while lost, so they are renewed only when the inliers cover the
  // surface well.
  if (spread >= kWellSpread) confidentCorners = g;
  levels = next;
  lost = false;
  if (int(points.size()) < kRefillBelow) addFeatures(levels.front(), g);
  // Neither reference matched, so this frame becomes the new key frame. Features just added have
  // age 0 and are left out of it.
  if (!firstOk && !keyOk) takeKeyFrame();
  result = g;
  return true;
}

}  // namespace kd
