#pragma once

// The float lookup of the HSL row: a 3D colour table of domain 0..1 with four floats an entry (the
// fourth 0), so that one entry is one 128-bit load, and its trilinear application in float.
//
// Threads: pure; a table is read-only once built and may be shared by any number of threads.

#include <QImage>

#include <vector>

#include "render/lut3d.h"

namespace kd {

struct PackedLut {
  int size = 0;               // points per axis, at least 2
  std::vector<float> values;  // size^3 entries of red, green, blue, 0; red index fastest
};

// The table of a usable Lut3d whose domain is 0..1 (its own domain is not read).
PackedLut packedLut(const Lut3d& lut);

// Every pixel of the picture through the table at full strength: unpremultiplied, looked up between
// the eight neighbouring entries in float, premultiplied again and rounded half up within its
// alpha; clear pixels stay clear. Each pixel's bytes depend on that pixel alone, so not on the
// bands. Row bands on the effects pool; the picture becomes premultiplied ARGB32 first.
void applyPackedLut(QImage& picture, const PackedLut& lut);

}  // namespace kd
