#pragma once

// The pictures of the video scopes: luma waveform, RGB parade, vectorscope and histogram of a frame.
// The frame is first reduced to at most 480 pixels wide; every pixel of that is counted. Counts are
// painted on a log scale over a dark background with a faint graticule. Luma is Rec. 709
// (0.2126 R + 0.7152 G + 0.0722 B) in double precision.
//
// Pure functions returning new images; any thread.

#include <QImage>
#include <QPoint>
#include <QSize>
#include <vector>

namespace kd {

// 0 waveform, 1 RGB parade, 2 vectorscope, 3 histogram.
using ScopeKind = int;

// The scope of the frame at the size (each side at least 32), Format_RGB32. A null frame gives the
// plain background; an unknown kind a null image.
QImage renderScope(const QImage& frame, ScopeKind kind, QSize size);

// The renderers on a prepared frame (at most 480 wide, Format_RGB32).
QImage renderWaveformScope(const QImage& prepared, QSize size, bool parade);
// One trace between columns x0 and x1 with its bottom row yb; channel 0 red, 1 green, 2 blue, any
// other value luma.
void drawWaveformTrace(QImage& image, const QImage& prepared, int x0, int x1, int yb, int channel);
QImage renderVectorscope(const QImage& prepared, QSize size);
QImage renderHistogram(const QImage& prepared, QSize size);

// The frame as the renderers count it: at most 480 pixels wide (aspect kept), Format_RGB32.
QImage prepareScopeFrame(const QImage& frame);
// The four histograms (red, green, blue, luma) of 256 bins each, one after the other.
std::vector<int> histogramCounts(const QImage& prepared);
// Where a colour lands on a vectorscope of the size.
QPoint vectorscopePoint(QRgb colour, QSize size);

// rgb(14, 15, 18): the scopes' background.
QColor scopeBackground();

}  // namespace kd
