#pragma once

// The glow transition pack: six kinds that work with light, haze or glowing shapes ("hex_reveal",
// "ray_burst", "flare_hit", "fog_wipe", "neon_trace", "glyph_decode"), reached through the impact
// pack's entry after the warp pack, which answers the ends of the range itself. Each drawer still
// gives its defined picture over the whole range when called directly. Added light stays within
// each pixel's alpha, so transparent areas stay transparent and a transition on an upper track
// leaves the tracks below visible.
//
// The drawers take F and T (ARGB32 premultiplied, one size) and return a new picture of F's size.
// Threads: any thread; pixels run in row bands on the shared effects pool. "fog_wipe" keeps its
// noise grids in a per-thread cache; nothing else is kept. Nothing fails.

#include <QImage>
#include <QSize>

#include <array>
#include <cstdint>
#include <vector>

namespace kd {

struct Transition;

// The picture of the transition's kind at p from F and T, or a null picture for a kind that is not
// the pack's ("hex_reveal" is drawn here itself).
QImage renderGlowTransition(const QImage& from, const QImage& to, const Transition& transition, double p);

// Twelve beams turn about the centre and widen until they fill the frame with T.
QImage renderRayBurst(const QImage& from, const QImage& to, double p);
// A blue lens-flare streak with a hot core and three ghosts crosses the frame; the cut is inside it.
QImage renderFlareHit(const QImage& from, const QImage& to, double p);
// A bank of fog drifts across from the left with T behind it.
QImage renderFogWipe(const QImage& from, const QImage& to, double p);
// F darkens while its outlines are traced in neon; T's outlines flash up as it lights up again.
QImage renderNeonTrace(const QImage& from, const QImage& to, double p);
// The picture breaks into cells of flickering hexadecimal digits that settle into T.
QImage renderGlyphDecode(const QImage& from, const QImage& to, double p);

// The half-widths of the twelve rays of "ray_burst" at p, in sector units (0.5 fills a sector).
std::array<double, 12> rayBurstHalfWidths(double p);

// A field of noise values in 0..1, row after row.
struct FogNoiseGrid {
  int width = 0;
  int rows = 0;
  std::vector<float> values;
};

// Fills the grid with three octaves of value noise (cells of 32, 12 and 4) that wrap across its
// width. width and rows are held to 1..4096.
void buildFogNoiseGrid(FogNoiseGrid& grid, int width, int rows, std::uint32_t seed);

// The grid rows of "fog_wipe" for a W x H picture: max(8, trunc(96 H / W)), at most 4096.
int fogGridRows(QSize size);

// This thread's cached grid rows (0 before its first "fog_wipe" frame) and how many times this
// thread has built its pair of grids.
int fogGridCachedRows();
int fogGridBuildCount();

// The outline picture of "neon_trace": the picture's edges in neon colours with their glow, of its
// size. Found at the work size of neonWorkSize. With fast off, an outline found at the picture's own
// size still goes through the smooth resize (the plain path the shortcut is held to).
QImage neonEdgeMap(const QImage& picture, bool fast = true);

// The work size of neonEdgeMap: the shorter side 540, the longer one scaled with it but at most 2160
// (the shorter side then scaled down with it); each side at least 3.
QSize neonWorkSize(QSize size);

// The cell side of "glyph_decode": max(7, lround(min(W, H) / 30)).
int glyphCellSize(QSize size);

}  // namespace kd
