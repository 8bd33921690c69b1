#pragma once

// 3D lookup tables from `.cube` files and their application to frames by trilinear
// interpolation, mixed with each pixel's own colour.

#include <QFile>
#include <QImage>
#include <QString>

#include <array>
#include <vector>

namespace kd {

struct Lut3d {
  int size = 0;               // N points per axis: 2..256 when loaded, 0 when empty
  std::vector<float> values;  // N^3 entries of red, green, blue; red index fastest, then green, then blue
  std::array<float, 3> domainMin{0.0f, 0.0f, 0.0f};
  std::array<float, 3> domainMax{1.0f, 1.0f, 1.0f};

  // size > 1 and exactly size^3 * 3 values.
  bool isUsable() const;
};

// Files larger than this are refused before reading; a .cube of the largest size (256 points
// per axis) written with six decimals stays well below it.
inline constexpr qint64 kMaxCubeFileBytes = qint64(1) << 30;

// Reads a .cube file. On success replaces every field of lut and returns true; on failure
// leaves lut as it was, stores a translated reason in error (when given) and returns false.
// Runs on the calling thread; safe from several threads at once.
bool loadCubeLut(const QString& path, Lut3d& lut, QString* error = nullptr);
// The same from a file the caller has already opened for reading (to choose how it is opened);
// path only names the file in messages.
bool readCubeLut(QFile& file, const QString& path, Lut3d& lut, QString* error = nullptr);

// Maps every pixel (unpremultiplied) through the table and mixes the result with the pixel's
// colour: mix 0..1 (above 1 counts as 1). Nothing, not even the format conversion, when the
// table is not usable or mix <= 0. Row bands on the shared effects pool; lut must not change
// while it runs.
void applyLut3d(QImage& image, const Lut3d& lut, double mix);

}  // namespace kd
