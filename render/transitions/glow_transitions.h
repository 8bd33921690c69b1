#pragma once

// The glow transition pack (hex_reveal, neon_trace, flare_hit, fog_wipe, ray_burst, glyph_decode),
// reached through the impact pack's entry after the warp pack.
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
QImage renderGlowTransition(const QImage& from, const QImage& to, const Transition& transition, double p);

}  // namespace kd
