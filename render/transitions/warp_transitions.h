#pragma once

// The warp transition pack: seven kinds whose pictures are bent, folded or wrapped rather than cut
// ("lens_bulge", "twist", "flag_wave", "portal", "planet_wrap", "kaleido_spin", "glass_blob"),
// reached through the impact pack's entry, which answers the ends of the range itself. Each drawer
// still gives its defined picture over the whole range when called directly. Where no picture is,
// the result stays transparent, and added light stays within each pixel's alpha, so a transition on
// an upper track leaves the tracks below visible.
//
// The drawers take F and T (ARGB32 premultiplied, one size) and return a new picture of F's size.
// Threads: any thread; pixels run in row bands on the shared effects pool. Nothing fails.

#include <QImage>

namespace kd {

struct Transition;

// The picture of the transition's kind at p from F and T, or a null picture for a kind that is not
// the pack's ("twist" is drawn here itself).
QImage renderWarpTransition(const QImage& from, const QImage& to, const Transition& transition, double p);

// The picture swells like a fish-eye lens with a flash at the cut, then pinches a little.
QImage renderLensBulge(const QImage& from, const QImage& to, double p);
// F waves like a flag fixed at its left edge, then the wind tears it away up and to the right.
QImage renderFlagWave(const QImage& from, const QImage& to, double p);
// A ring of fire opens; inside it T turns like a whirlpool, outside F is drawn towards it.
QImage renderPortal(const QImage& from, const QImage& to, double p);
// F curls into a small planet that turns and unrolls as T.
QImage renderPlanetWrap(const QImage& from, const QImage& to, double p);
// The picture folds into spinning kaleidoscope wedges and unfolds on T.
QImage renderKaleidoSpin(const QImage& from, const QImage& to, double p);
// Glass blobs roll in from the left and flow together; T shows through the glass.
QImage renderGlassBlob(const QImage& from, const QImage& to, double p);

}  // namespace kd
