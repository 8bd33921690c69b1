#pragma once

// The plane routines the looks share: the luma plane of a premultiplied picture, the Sobel
// magnitude, plane reduction and bilinear resize for the resolution rule, and the look noise.
// Planes are row-major float vectors of width x height values (index x + y * width). Pure
// functions; any thread; the banded ones run in row bands on the shared effects pool.

#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

namespace kd {

using Plane = std::vector<float>;

// (0.2126 R + 0.7152 G + 0.0722 B) / 255 of the stored (premultiplied) bytes, in double, stored
// as float. The image must be premultiplied ARGB32 (callers convert first). Row bands.
Plane lumaPlane(const QImage& image);
// min(|Sobel gradient|, 1) at (x, y), neighbours clamped to the plane, in single precision.
float sobelMagnitude(const Plane& plane, int width, int height, int x, int y);
// Each reduced cell is the mean of the source values that fall into it. Calling thread.
Plane reducePlane(const Plane& plane, int width, int height, int reducedWidth, int reducedHeight);
// Bilinear resize with pixel centres at half-integers, edges clamped. Row bands.
Plane resizePlane(const Plane& plane, int width, int height, int newWidth, int newHeight);
// A reproducible draw in [-0.5, 0.5] from a position-like value, a second value and a seed.
double lookNoise(std::uint32_t a, std::uint32_t b, std::uint32_t seed);

// The reduced size of the resolution rule: max(1, lround(size / scale)).
int reducedSize(int size, double scale);

// A neighbourhood plane by the resolution rule: at scale <= 1 valueAt runs at full size in row
// bands and, when withFactor, each value is multiplied by float(scale) (0 for scale <= 0); above 1
// it runs on the luma reduced to the sequence's own size on the calling thread and is resized back.
using PlaneValue = std::function<float(const Plane& luma, int width, int height, int x, int y)>;
Plane planeByResolutionRule(const Plane& luma, int width, int height, double scale, bool withFactor,
                            const PlaneValue& valueAt);

}  // namespace kd
