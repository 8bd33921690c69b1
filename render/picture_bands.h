#pragma once

// Painting one picture in bands of rows on the kernel threads (render/row_bands.h): each band is a
// painter on the picture's own pixels, with the same device coordinates as a painter on the whole
// picture, clipped to the band's rows. Fills, gradients and pictures drawn unturned come out exactly
// as painted at once. Not for a picture drawn turned, which is sampled a hair differently in bands.
//
// Threads: any; paint is called concurrently for different bands, so it must only read shared state,
// and no path object may be painted by two bands (a painted path converts itself lazily, unguarded):
// each band builds its own paths.

#include <QImage>

#include <functional>

class QPainter;

namespace kd {

// Paints `picture` by paint(painter): in bands of at least rowsPerBand rows on the kernel threads
// (bands 0), or in that many bands one after the other on the calling thread (bands > 0, for
// tests). One band, or a device pixel ratio other than 1, 2 or 4 (whose band edges would fall
// between device pixels), paints at once with no clip.
void paintInRowBands(QImage& picture, int rowsPerBand, int bands, const std::function<void(QPainter&)>& paint);

}  // namespace kd
