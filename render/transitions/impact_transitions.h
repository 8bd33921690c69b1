#pragma once

// The impact transition pack: eight kinds that hit hard or move whole pictures ("flash_stack",
// "feed_scroll", "echo_slide", "comic_slam", "puzzle_fall", "poof", "lightning", "domino"). Its entry
// is also the gate of the warp and glow packs: their ids are handed on to renderWarpTransition and
// then renderGlowTransition. The entry answers the ends of the range itself (F at p <= 0, T at
// p >= 1) for all of its ids, so the drawers below are only called with 0 < p < 1. Where no picture
// is drawn the result stays transparent, so a transition on an upper track leaves the tracks below
// visible.
//
// The drawers take F and T (ARGB32 premultiplied, one size) and return a new picture of F's size.
// Threads: any thread; pixel work runs in row bands on the shared effects pool. Nothing fails.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QStringList>

#include <functional>
#include <vector>

namespace kd {

struct Transition;

// The 21 ids the entry claims: the eight of this pack, then the seven warp and the six glow kinds.
const QStringList& impactTransitionIds();

// The picture of the transition's kind at p (0..1), or a null picture for an id outside the list
// (or one that neither the warp nor the glow pack draws).
QImage renderImpactTransition(const QImage& from, const QImage& to, const Transition& transition, double p);

// The two packs the entry hands the warp and glow ids to, in that order; each answers null for an id
// it does not draw.
struct ImpactHandOn {
  std::function<QImage(const QImage& from, const QImage& to, const Transition&, double p)> warp;
  std::function<QImage(const QImage& from, const QImage& to, const Transition&, double p)> glow;
};

// renderImpactTransition with the given packs in place of the program's warp and glow packs.
QImage renderImpactTransitionWith(const ImpactHandOn& packs, const QImage& from, const QImage& to,
                                  const Transition& transition, double p);

// A push-in, a white flash, two negative frames and a shaken landing on T.
QImage renderFlashStack(const QImage& from, const QImage& to, double p);
// A dark sky, a jagged bolt with branches down the middle and the cut inside a blue-white flash.
QImage renderLightningStrike(const QImage& from, const QImage& to, double p);
// F turns into a halftone print, then T slams down on it as a tilted comic panel with rays behind.
QImage renderComicSlam(const QImage& from, const QImage& to, double p);
// A cartoon cloud puffs up over the cut and drifts apart.
QImage renderPoof(const QImage& from, const QImage& to, double p);
// F falls apart in jigsaw pieces over T, bottom rows first.
// With fast off the painter strokes every seam itself and draws pieces that fell below the frame:
// the plain path the kept seams and the skipped pieces are held to.
QImage renderPuzzleFall(const QImage& from, const QImage& to, double p, bool fast = true);
// F's vertical strips tip over backwards one after another from the left, showing T.
QImage renderDomino(const QImage& from, const QImage& to, double p);

// A jagged line from start to end by midpoint displacement: 2^passes + 1 points, the first and last
// exactly start and end. passes is held to 1..16; amplitude in pixels, shrinking by 0.55 a pass.
QList<QPointF> lightningBoltPath(int seed, int passes, QPointF start, QPointF end, double amplitude);

// The halftone comic print of a picture: paper-toned colour with ink dots in cells of
// max(4, 0.016 min(W, H)) pixels; the colour is scaled by the source's alpha and the alpha kept, so
// transparent areas stay transparent. ARGB32 premultiplied, the source's size.
QImage comicPrint(const QImage& source);

// The jigsaw grid of "puzzle_fall": columns lround(sqrt(40 W / H)) in 3..12, rows
// lround(columns H / W) in 2..14.
QSize puzzleGrid(double W, double H);

// The numbers (row r times columns plus column c) of the pieces of "puzzle_fall" that have come loose
// at p on a W x H picture, in grid order; piece n starts to fall at
// 0.25 cellHash(n, 21) + 0.3 (rows - 1 - r) / rows.
std::vector<int> puzzleLoosePieces(double W, double H, double p);

// The strip count of "domino": lround(5.6 W / H), at least 4.
int dominoStripCount(double W, double H);

}  // namespace kd
