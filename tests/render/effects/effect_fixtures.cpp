/*
 * Supplies the pictures, values, run helpers and comparisons that the effect tests share. A test
 * takes a row's defaults with its overrides, runs the row's apply callable on a copy of a picture
 * and gets premultiplied pixels back to compare. Pictures come from an ffmpeg frame kept on disk,
 * from a seeded generator or from a full count through the colours, so a run can be repeated
 * exactly. The state kept between calls is the process-wide catalogue, filled before it is first
 * handed out, and the frame files in the scratch directory.
 */
#include "effect_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "render/effects/built_in_effects.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"
#include "support/test_support.h"

namespace kd::test {

const EffectCatalogue& builtInEffects() {
  // The initialiser of a local static runs once, even when threads arrive together, so the parts
  // are installed a single time however many tests ask for the catalogue.
  static const bool installed = [] {
    installBuiltInEffectParts();
    return true;
  }();
  (void)installed;
  return effectCatalogue();
}

const EffectDefinition& row(const QString& id) {
  const EffectDefinition* d = findEffect(builtInEffects(), id);
  // An unknown id ends the whole test program here, because a reference cannot stand for a missing
  // row.
  if (!d) std::abort();
  return *d;
}

EffectValues valuesOf(const QString& id, const std::map<QString, double>& overrides) {
  EffectValues values;
  values.numbers = defaultEffectValues(builtInEffects(), id);
  // Overrides are written over the defaults. A key that the defaults lack is added, not refused.
  for (const auto& [key, value] : overrides) values.numbers[key] = value;
  return values;
}

EffectContext contextAt(double scale, double time) {
  EffectContext context;
  context.scale = scale;
  context.time = time;
  context.frameRate = FrameRate{30, 1};
  context.sourceTimeUs = -1.0;
  return context;
}

QImage applied(const QString& id, const QImage& picture, const EffectValues& values, const EffectContext& context) {
  // The deep copy keeps the caller's picture unchanged, so one picture can serve many runs.
  // Converting the result gives all results one format, which an image comparison needs.
  QImage out = picture.copy();
  row(id).apply(out, values, context);
  return toPremultipliedArgb(out);
}

QImage appliedInline(const QString& id, const QImage& picture, const EffectValues& values, const EffectContext& context) {
  QImage out;
  // A single band one row high makes the kernel call the lambda once, and the passes that the
  // effect starts from inside that band then run inline. The wait is essential: the lambda writes
  // to out and reads the arguments by reference.
  std::vector<RowBand> bands{{0, 1}};
  startImageKernel(bands, [&](int, int) { out = applied(id, picture, values, context); }).waitForFinished();
  return out;
}

QImage testsrc2Frame(QSize size) {
  // The size is part of the file name, so ffmpeg runs once per size and later calls read the same
  // file.
  const QString path = QDir(scratchDir()).filePath(QStringLiteral("testsrc2-%1x%2.png").arg(size.width()).arg(size.height()));
  if (!QFile::exists(path)) {
    runFfmpeg({"-f", "lavfi", "-i",
               QStringLiteral("testsrc2=s=%1x%2:r=30").arg(size.width()).arg(size.height()), "-frames:v", "1",
               "-pix_fmt", "rgb24", path});
  }
  QImage image(path);
  return toPremultipliedArgb(image);
}

QImage semiTransparentBox(QSize size) {
  QImage image = testsrc2Frame(size);
  const int w = image.width(), h = image.height();
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const bool box = x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3;
      // Integer steps from 255 down to 0: with w = 5 the alphas are 255, 192, 128, 64 and 0. The
      // max keeps a picture one pixel wide from dividing by zero, and its column gets 255.
      const int a = box ? 0 : 255 - x * 255 / std::max(1, w - 1);
      const quint32 p = line[x];
      // The frame is opaque, so its channels are still straight colours and can be premultiplied
      // directly by the new alpha.
      line[x] = makePixel(a, premultiplyChannel(pixelRed(p), a), premultiplyChannel(pixelGreen(p), a),
                          premultiplyChannel(pixelBlue(p), a));
    }
  }
  return image;
}

QImage noisyPicture(QSize size, bool opaque, int run, quint32 seed) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  quint32 state = seed;
  // A linear congruential generator that relies on unsigned wrap-around. The low 8 bits are
  // dropped because they repeat with short periods in such a generator, and the small remainders
  // taken below would show it.
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      // Column 0 always draws a new pixel, so line[x - 1] stays inside the row and runs start
      // afresh on each row. With run 3 and width 38 the last run has two pixels. run must be at
      // least 1.
      if (x % run != 0) {
        line[x] = line[x - 1];
        continue;
      }
      int a = 255;
      if (!opaque) {
        // One draw in eight forces alpha 0 and another forces 255; the other six take a second
        // draw over 0..255.
        const int pick = int(next() % 8);
        a = pick == 0 ? 0 : pick == 1 ? 255 : int(next() % 256);
      }
      const auto channel = [&] { return a == 0 ? 0 : int(next() % quint32(a + 1)); };
      // Separate declarators fix the order of the draws as red, green, blue. Calls placed directly
      // in the argument list could run in any order and change the picture between compilers.
      const int r = channel(), g = channel(), b = channel();
      line[x] = makePixel(a, r, g, b);
    }
  }
  return image;
}

QImage everyOpaqueColour() {
  QImage all(4096, 4096, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 4096; ++y) {
    auto* line = reinterpret_cast<quint32*>(all.scanLine(y));
    // Row and column together form the 24-bit colour: y = 0x123 and x = 0x456 give 0xFF123456.
    // Green is split, with its high four bits from the row and its low four from the column.
    for (int x = 0; x < 4096; ++x) line[x] = 0xFF000000u | quint32(y) << 12 | quint32(x);
  }
  return all;
}

QImage everyColourAtAlphas(const std::vector<int>& alphas, int step) {
  int widest = 1;
  // A channel takes a / step + 1 values from 0 to a: alpha 10 with step 4 gives 0, 4 and 8. The
  // largest count, cubed, is the strip's width. step must be positive.
  for (int a : alphas) widest = std::max(widest, a / step + 1);
  QImage strip(widest * widest * widest, int(alphas.size()), QImage::Format_ARGB32_Premultiplied);
  // Rows of lower alphas use fewer columns than the widest, and their unused ends must be defined
  // pixels, here fully transparent ones.
  strip.fill(0u);
  for (int row = 0; row < int(alphas.size()); ++row) {
    const int a = alphas[size_t(row)];
    auto* line = reinterpret_cast<quint32*>(strip.scanLine(row));
    int x = 0;
    for (int r = 0; r <= a; r += step)
      for (int g = 0; g <= a; g += step)
        for (int b = 0; b <= a; b += step)
          line[x++] = quint32(a) << 24 | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
  }
  return strip;
}

std::vector<NamedPicture> exactnessPictures() {
  QImage clear(QSize(9, 5), QImage::Format_ARGB32_Premultiplied);
  clear.fill(0u);
  return {{"noisy opaque", noisyPicture({67, 33}, true, 1, 1u)},
          {"noisy semi-transparent", noisyPicture({61, 29}, false, 1, 2u)},
          {"fully transparent", clear},
          {"opaque runs", noisyPicture({40, 6}, true, 5, 3u)},
          {"semi-transparent runs", noisyPicture({38, 7}, false, 3, 4u)},
          {"one pixel", noisyPicture({1, 1}, true, 1, 5u)},
          {"odd narrow", noisyPicture({3, 7}, false, 1, 6u)},
          {"odd wide", noisyPicture({7, 3}, true, 1, 7u)}};
}

// The picture is taken by value and scanLine detaches it, so the caller's image keeps its pixels.
QImage plainUnpremultipliedPass(QImage picture, const std::function<void(double*)>& adjust) {
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const int a = pixelAlpha(line[x]);
      // Alpha 0 would divide by zero below. Its word is left as it is, even if it holds colour.
      if (a == 0) continue;
      double c[3] = {double(pixelRed(line[x])), double(pixelGreen(line[x])), double(pixelBlue(line[x]))};
      if (a < 255) {
        // At alpha 128 a channel of 64 becomes 127.5 for adjust, and the multiplication by a / 255
        // afterwards brings it back to 64. Opaque pixels skip both scalings, so adjust sees their
        // exact integers.
        for (double& v : c) v *= 255.0 / a;
      }
      adjust(c);
      if (a < 255) {
        for (double& v : c) v *= a / 255.0;
      }
      line[x] = makePixel(a, roundClamped(c[0], a), roundClamped(c[1], a), roundClamped(c[2], a));
    }
  }
  return picture;
}

int maxChannelDifference(const QImage& a, const QImage& b) {
  // 256 is above the largest possible byte difference, 255, so a size mismatch fails any limit a
  // test would set.
  if (a.size() != b.size()) return 256;
  QImage x = a, y = b;
  // These calls convert the local copies in place, so both images can be read as 32-bit words
  // whatever format they came in.
  toPremultipliedArgb(x);
  toPremultipliedArgb(y);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const quint32*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const quint32*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(int((p[col] >> shift) & 0xFF) - int((q[col] >> shift) & 0xFF)));
      }
    }
  }
  return worst;
}

void expectWithinOneStep(const QImage& actual, const QImage& expected) {
  // A failed ASSERT returns from this helper only, and the calling test goes on. It is needed
  // before the loops, which index both images by the expected size and read them as words of one
  // format.
  ASSERT_EQ(actual.size(), expected.size());
  ASSERT_EQ(actual.format(), expected.format());
  int worst = 0, wrongAlpha = 0, changedClear = 0;
  for (int y = 0; y < expected.height(); ++y) {
    const auto* a = reinterpret_cast<const quint32*>(actual.constScanLine(y));
    const auto* e = reinterpret_cast<const quint32*>(expected.constScanLine(y));
    for (int x = 0; x < expected.width(); ++x) {
      // A clear pixel is compared as a whole word, so even a colour change of one step, which the
      // limit below would allow, is counted.
      if (pixelAlpha(e[x]) == 0) changedClear += a[x] != e[x];
      wrongAlpha += pixelAlpha(a[x]) != pixelAlpha(e[x]);
      worst = std::max({worst, std::abs(pixelRed(a[x]) - pixelRed(e[x])),
                        std::abs(pixelGreen(a[x]) - pixelGreen(e[x])),
                        std::abs(pixelBlue(a[x]) - pixelBlue(e[x]))});
    }
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(wrongAlpha, 0);
  EXPECT_EQ(changedClear, 0);
}

// Suits rows whose result does not depend on the column or on horizontal neighbours, because a
// column alone is always column 0 of a picture of width 1.
void expectColumnsAloneAsInTheWhole(const QString& id, const QImage& picture, const EffectValues& values) {
  const QImage whole = applied(id, picture, values);
  for (int x = 0; x < picture.width(); ++x) {
    EXPECT_EQ(applied(id, picture.copy(x, 0, 1, picture.height()), values),
              whole.copy(x, 0, 1, picture.height()))
        << x;
  }
}

}  // namespace kd::test
