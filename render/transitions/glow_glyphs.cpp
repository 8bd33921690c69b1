// The glow pack's "glyph_decode": cells of flickering 5 x 7 dot digits that settle into T.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/row_bands.h"
#include "render/transitions/glow_kernel.h"
#include "render/transitions/glow_transitions.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_rows.h"

namespace kd {

namespace {

using glow::S;

// The sixteen digits 0..F, seven rows each, bit 4 the leftmost dot column.
constexpr unsigned char kGlyphDigitFont[16 * 7] = {
    0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E,  0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E,
    0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F,  0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E,
    0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02,  0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E,
    0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E,  0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08,
    0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E,  0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C,
    0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11,  0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E,
    0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E,  0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C,
    0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F,  0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10};

// The sixteen glyphs at cell size q, glyph j in columns j q .. j q + q - 1.
QImage glyphAtlas(int q) {
  QImage atlas(16 * q, q, QImage::Format_Grayscale8);
  for (int yy = 0; yy < q; ++yy) {
    uchar* row = atlas.scanLine(yy);
    const double fr = ((yy + 0.5 - 0.08 * q) / (0.84 * q)) * 7.0;
    if (fr < 0.0 || fr >= 7.0) {
      // A new QImage's pixels are uninitialised, so blank lines have to be written too.
      std::memset(row, 0, static_cast<size_t>(16 * q));
      continue;
    }
    const int dotRow = static_cast<int>(fr);
    for (int xx = 0; xx < 16 * q; ++xx) {
      const int j = xx / q;
      const double fc = (((xx % q) + 0.5 - 0.16 * q) / (0.68 * q)) * 5.0;
      bool on = fc >= 0.0 && fc < 5.0 && (kGlyphDigitFont[j * 7 + dotRow] >> (4 - static_cast<int>(fc)) & 1) != 0;
      // Leaves the last 18% of each dot dark as a gap. Below 12 pixels there is no room for it: at
      // q = 7 a dot is under one pixel wide.
      if (on && q >= 12) on = fc - std::floor(fc) < 0.82 && fr - std::floor(fr) < 0.82;
      row[xx] = on ? 255 : 0;
    }
  }
  return atlas;
}

}  // namespace

// A thirtieth of the shorter side: 1080 gives 36. The floor of 7 leaves a pixel line for each of
// the seven dot rows.
int glyphCellSize(QSize size) {
  return std::max(7, static_cast<int>(std::lround(std::min(size.width(), size.height()) / 30.0)));
}

QImage renderGlyphDecode(const QImage& from, const QImage& to, double p) {
  const int W = from.width(), H = from.height();
  const int q = glyphCellSize(from.size());
  // Rounded up so that partial cells cover the right and bottom edges: 1920 at q = 36 gives 54
  // columns, the last only 12 pixels wide.
  const int cols = (W + q - 1) / q, rows = (H + q - 1) / q;
  // One pixel per cell, so a single lookup gives a cell's colour.
  const QImage smallFrom = from.scaled(cols, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage smallTo = to.scaled(cols, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage atlas = glyphAtlas(q);
  // Cell colours move from F's to T's between p = 0.35 and 0.65.
  const double E = S((p - 0.35) / 0.3);
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows outRows(out);
  runInRowBands(H, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const int cr = y / q, yy = y % q;
      const quint32* f = constRow(from, y);
      const quint32* t = constRow(to, y);
      const uchar* glyphs = atlas.constScanLine(yy);
      quint32* row = outRows[y];
      for (int i = 0; i < cols; ++i) {
        const int x0 = i * q, x1 = std::min(W, x0 + q);
        // The cell's row-major number seeds its hashes. It does not depend on p or on the band, so
        // a cell keeps its timing from frame to frame and across band borders.
        const auto n = static_cast<std::uint32_t>(i + cols * cr);
        // Delays cells towards the right, by just under 0.2 at most.
        const double st = 0.2 * static_cast<double>(i) / cols;
        // u brings the digits in and v brings T in, each over 0.08 of progress. With hashes in
        // 0..1, u is complete by 0.37 + st and v starts no earlier than 0.5 + st, so the two fades
        // never overlap in a cell. The latest v ends by 0.98, before the transition does.
        const double u = S((p - 0.04 - st - 0.25 * cellHash(n, 1)) / 0.08);
        const double v = S((p - 0.5 - st - 0.2 * cellHash(n, 2)) / 0.08);
        if (u <= 0.0) {
          std::copy(f + x0, f + x1, row + x0);
          continue;
        }
        if (v >= 1.0) {
          std::copy(t + x0, t + x1, row + x0);
          continue;
        }
        const quint32 G = fractionMix(constRow(smallFrom, cr)[i], constRow(smallTo, cr)[i], E);
        const auto inkChannel = [&](int shift) {
          // Ink is the cell colour brightened to 1.3 c + 40: 100 becomes 170. The cap at 255 stops
          // 200, which would give 300, from spilling into the next channel.
          const double c = (G >> shift) & 255u;
          return static_cast<quint32>(std::min(255.0, std::floor(0.3 * c + 40.0 + c))) << shift;
        };
        // The ink is held at the cell's alpha, and the background darkens G's colour and keeps its
        // alpha (a lane blend with opaque black made transparent cells nearly opaque and hid the
        // tracks below); opaque cells look as before.
        const quint32 ink = capToAlpha((G & 0xff000000u) | inkChannel(16) | inkChannel(8) | inkChannel(0));
        const quint32 background = scaledColour(G, 36u);
        // The floor term grows by one each 1/30 of progress, so a cell steps through the digits in
        // order and wraps after F. The first hash picks the starting digit and the second shifts
        // the moment of the step, so cells do not all change together. For example, 50.5 + 12 =
        // 62.5, cut to 62, is digit 14.
        const int g = static_cast<int>(
            static_cast<long long>(97.0 * cellHash(n, 3) + std::floor(10.0 * cellHash(n, 4) + 30.0 * p)) % 16);
        const uchar* glyph = glyphs + g * q;
        // The last column's cell may be cut short; x - x0 still reads its glyph from the left
        // edge.
        for (int x = x0; x < x1; ++x) {
          const int a = glyph[x - x0];
          quint32 P = a ? ink : background;
          if (u < 1.0) P = fractionMix(f[x], P, u);
          if (v > 0.0) P = fractionMix(P, t[x], v);
          row[x] = P;
        }
      }
    }
  });
  return out;
}

}  // namespace kd
