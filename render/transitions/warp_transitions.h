#pragma once

// The warp transition pack (lens_bulge, planet_wrap, portal, kaleido_spin, glass_blob, twist,
// flag_wave), reached through the impact pack's entry.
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
QImage renderWarpTransition(const QImage& from, const QImage& to, const Transition& transition, double p);

}  // namespace kd
