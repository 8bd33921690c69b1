#pragma once

// The impact transition pack (flash_stack, feed_scroll, echo_slide, comic_slam, puzzle_fall, poof,
// lightning, domino). Its entry is also the way to the warp and glow packs: it hands their kinds on
// to renderWarpTransition and then to renderGlowTransition.
//
// Still plain: the pack's kinds are not drawn yet, so every id gives a null picture and the renderer
// shows them as crossfades.
//
// Threads: any thread; nothing fails.

#include <QImage>

namespace kd {

struct Transition;

// The picture of the transition's kind at p (0..1) from F and T (ARGB32 premultiplied, one size), or
// a null picture for a kind that is not the pack's.
QImage renderImpactTransition(const QImage& from, const QImage& to, const Transition& transition, double p);

}  // namespace kd
