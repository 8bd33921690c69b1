#pragma once

// Edge-preserving denoise: brightness noise and colour noise are smoothed separately, each
// averaging only over neighbours of similar brightness (and, for colour, similar offset from
// the brightness). Separable: a pass over the rows, a transposition, the same pass again and a
// transposition back. Any thread; every step runs in row bands on the shared effects pool.

#include <QImage>

#include <array>
#include <vector>

namespace kd {

// The weight tables of one call: entry d is exp(-d^2 / (2 sigma^2)).
struct DenoiseTables {
  std::array<float, 256> luma{};        // by rounded-luma difference
  std::array<float, 256> colourLuma{};  // by rounded-luma difference
  std::array<float, 511> colour{};      // by colour difference 0..510
  // colourLuma[d] * colour[e] at d * 511 + e, as the taps multiply them: one lookup a tap in lanes.
  std::vector<float> colourWeight;
};

// luma and chroma are strengths 0..1 (clamped); radius in pixels of the image (below 1.5 counts
// as 1). Both strengths 0 leave the image as it was apart from the conversion to premultiplied
// ARGB32. Never fails; a null image stays null.
void denoiseImage(QImage& image, double luma, double chroma, double radius);

// Scan lines of a premultiplied ARGB32 image, taken once before the bands are cut (asking a
// QImage for its bits from several threads at once is not safe).
struct ScanRows {
  uchar* bits = nullptr;
  qsizetype stride = 0;
  quint32* row(int y) const { return reinterpret_cast<quint32*>(bits + y * stride); }
};
// Detaches image and returns its rows; image must be premultiplied ARGB32.
ScanRows pixelRows(QImage& image);

// The horizontal pass over rows begin..end-1 of two images of one size, width pixels wide.
// Writes only those rows of destination.
void denoiseRowPass(int width, const ScanRows& source, const ScanRows& destination, int lumaRadius,
                    int colourRadius, const DenoiseTables& tables, int begin, int end);

// Destination row i, column j = source row j, column i, for destination rows begin..end-1 of a
// destination destinationWidth pixels wide (the source's height).
void transposeImage(const ScanRows& source, const ScanRows& destination, int destinationWidth, int begin,
                    int end);

}  // namespace kd
