#pragma once

// The pattern transition pack: eight kinds whose reveal follows a geometric pattern or a noise
// field. "tiles", "slices", "polka_dots", "diagonal_wipe", "light_sweep" and "noise_dissolve" are
// per-pixel masks computed in row bands on the shared effects pool; "squeeze" and "shutter" are drawn
// with the painter on a transparent ground, so a transition on an upper track leaves the tracks
// below visible where no picture is. Only "diagonal_wipe" reads a setting ("direction": 0 from the
// top-left, 1 top-right, 2 bottom-left, 3 bottom-right; above 3 as 2, below 0 as 0).
//
// Threads: any thread; nothing fails.

#include <QImage>
#include <QSize>
#include <QString>

namespace kd {

struct Transition;

// True for the eight ids (whole, case-sensitive).
bool isPatternTransition(const QString& type);

// The picture of the transition's kind at p (0..1) from F and T (ARGB32 premultiplied, one size), or
// a null picture for a kind that is not the pack's.
QImage renderPatternTransition(const QImage& from, const QImage& to, const Transition& transition, double p);

// The grid of "tiles" on a W x H picture: 8 columns and lround(8 H / W) rows, at least 2.
QSize tileGrid(double W, double H);

// The block side of "noise_dissolve": lround(min(W, H) / 540), at least 1.
int noiseBlockSize(double W, double H);

}  // namespace kd
