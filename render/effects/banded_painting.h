#pragma once

// Painting a whole picture in row bands on the effects pool. Each band runs paint on its own
// painter over the whole picture, clipped to the band's rows: the raster engine walks the same
// spans as one painter over the whole picture would, only cut at the band's first and last row,
// so each pixel comes out as that painter gives it, and the bands share the work.
//
// For paint calls whose result at a pixel depends on nothing of the picture but that pixel (images
// drawn from copies with any composition mode, fills). Any thread.

#include <QImage>
#include <QPainter>

#include <functional>

namespace kd {

// The picture must be in Format_ARGB32_Premultiplied; nothing is done to a null one.
void paintInRowBands(QImage& picture, const std::function<void(QPainter&)>& paint);

}  // namespace kd
