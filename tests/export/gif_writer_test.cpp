/*
 * Checks the GIF writer by writing small files to a scratch folder and reading them back. Solid or
 * random frames pass through open, addFrame and close, and the file is examined only after close
 * has finished it. Most tests use readGif, which walks the blocks for sizes, delays and rectangles
 * but skips the compressed pixels; the noise test compares decoded pixels instead. The last test
 * covers the palette builder on its own.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <random>

#include "export/gif_writer.h"
#include "export_fixtures.h"

namespace kd {
namespace {

// The blocks of a GIF file, read by the format's own rules (independent of the writer).
struct GifFrame {
  // Hundredths of a second, the unit the format stores.
  int delay = 0;
  int left = 0, top = 0, width = 0, height = 0;
};
// Stays invalid unless the walk reaches a trailer in the last byte. A loopCount of -1 means no
// loop extension was found, while 0 is the stored value for repeating forever.
struct GifFile {
  bool valid = false;
  int width = 0, height = 0;
  int loopCount = -1;
  std::vector<GifFrame> frames;
  qint64 size = 0;
};

// Steps from block to block by their stored lengths. An unknown block type ends the walk with
// valid still false, though the frames found so far are returned.
GifFile readGif(const QString& path) {
  GifFile gif;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return gif;
  const QByteArray data = file.readAll();
  gif.size = data.size();
  // A read past the end gives -1 instead of touching memory outside the array, so a truncated file
  // yields negative values and not a crash.
  auto u8 = [&](qsizetype at) { return at < data.size() ? int(uint8_t(data[at])) : -1; };
  auto u16 = [&](qsizetype at) { return u8(at) | (u8(at + 1) << 8); };
  if (!data.startsWith("GIF89a")) return gif;
  gif.width = u16(6);
  gif.height = u16(8);
  // Blocks start after the 6-byte signature, the 7-byte screen descriptor and the global colour
  // table, if its flag is set. A size field of 7 means 2 << 7 = 256 colours, or 768 bytes, so the
  // first block is at 781.
  qsizetype at = 13 + ((u8(10) & 0x80) ? 3 * (2 << (u8(10) & 7)) : 0);
  // Data is a chain of length-prefixed pieces ended by a zero length; the final increment steps
  // over that zero.
  auto skipSubBlocks = [&]() {
    while (at < data.size() && u8(at) != 0) at += u8(at) + 1;
    ++at;
  };
  int delay = 0;
  while (at < data.size()) {
    const int type = u8(at);
    if (type == 0x3B) {
      gif.valid = at == data.size() - 1;
      break;
    }
    if (type == 0x21) {
      const int label = u8(at + 1);
      // The delay precedes the image it belongs to, so it is held until the next image descriptor
      // picks it up.
      if (label == 0xF9) delay = u16(at + 4);
      if (label == 0xFF && data.mid(at + 3, 11) == "NETSCAPE2.0") gif.loopCount = u16(at + 16);
      // Past the introducer and label comes the first length byte, so extensions of every kind can
      // be skipped in the same way.
      at += 2;
      skipSubBlocks();
    } else if (type == 0x2C) {
      // The descriptor holds left, top, width and height as 16-bit values. The fixed step that
      // follows relies on the image having no local colour table.
      gif.frames.push_back(GifFrame{delay, u16(at + 1), u16(at + 3), u16(at + 5), u16(at + 7)});
      at += 10 + 1;  // descriptor and the LZW minimum code size
      skipSubBlocks();
    } else {
      return gif;
    }
  }
  return gif;
}

// Holds each grey level exactly, so the grey frames of these tests have a perfect match in the
// palette.
std::vector<QRgb> greyPalette() {
  std::vector<QRgb> palette;
  for (int i = 0; i < 256; ++i) palette.push_back(qRgb(i, i, i));
  return palette;
}

QImage solid(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

TEST(GifWriter, EmptyFileHasHeaderTableLoopAndTrailer) {
  const QString path = test::scratchPath(QStringLiteral("empty.gif"));
  GifWriter writer;
  QString error;
  ASSERT_TRUE(writer.open(path, QSize(8, 8), {qRgb(255, 0, 0)}, &error, 10));
  ASSERT_TRUE(writer.close(&error));
  // The size is 13 bytes of header, 768 of colour table, 19 of loop extension and 1 of trailer.
  // The table is full size even though one colour was given.
  EXPECT_EQ(QFileInfo(path).size(), 801);
  const GifFile gif = readGif(path);
  EXPECT_TRUE(gif.valid);
  EXPECT_EQ(gif.loopCount, 0);
  EXPECT_TRUE(gif.frames.empty());
  // A writer can be closed only once; the second call must fail with a message.
  EXPECT_FALSE(writer.close(&error));
  EXPECT_EQ(error, QStringLiteral("The GIF is not open."));
}

// A refused open must leave the writer closed, which the addFrame call then proves, and the same
// writer must still accept a valid open afterwards.
TEST(GifWriter, RefusesBadInput) {
  GifWriter writer;
  QString error;
  EXPECT_FALSE(writer.open(test::scratchPath(QStringLiteral("a.gif")), QSize(0, 8), greyPalette(), &error, 10));
  EXPECT_EQ(error, QStringLiteral("Invalid GIF size."));
  EXPECT_FALSE(writer.open(test::scratchPath(QStringLiteral("a.gif")), QSize(8, 8), {}, &error, 10));
  EXPECT_EQ(error, QStringLiteral("Invalid GIF palette."));
  EXPECT_FALSE(writer.addFrame(solid(QSize(8, 8), 0), &error));
  EXPECT_EQ(error, QStringLiteral("The GIF is not open."));
  ASSERT_TRUE(writer.open(test::scratchPath(QStringLiteral("a.gif")), QSize(8, 8), greyPalette(), &error, 10));
  EXPECT_FALSE(writer.addFrame(solid(QSize(9, 8), 0), &error));
  EXPECT_EQ(error, QStringLiteral("GIF frame has the wrong size."));
}

TEST(GifWriter, StillFramesMergeIntoOne) {
  const QString path = test::scratchPath(QStringLiteral("still.gif"));
  GifWriter writer;
  QString error;
  ASSERT_TRUE(writer.open(path, QSize(16, 16), greyPalette(), &error, 10));
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(writer.addFrame(solid(QSize(16, 16), qRgb(90, 90, 90)), &error));
  ASSERT_TRUE(writer.close(&error));
  const GifFile gif = readGif(path);
  ASSERT_TRUE(gif.valid);
  ASSERT_EQ(gif.frames.size(), 1u);
  // Thirty frames at 10 fps last 3 seconds, so the single stored image must carry all 300
  // hundredths.
  EXPECT_EQ(gif.frames[0].delay, 300);
  EXPECT_EQ(test::probeStream(path, QStringLiteral("v"), QStringLiteral("codec_name,width,height")),
            QStringLiteral("gif,16,16"));
}

TEST(GifWriter, OnePixelChangeWritesOnePixel) {
  const QString path = test::scratchPath(QStringLiteral("pixel.gif"));
  GifWriter writer;
  QString error;
  ASSERT_TRUE(writer.open(path, QSize(16, 16), greyPalette(), &error, 10));
  QImage frame = solid(QSize(16, 16), qRgb(0, 0, 0));
  ASSERT_TRUE(writer.addFrame(frame, &error));
  // Only the rectangle that changed should be stored, so the second image is expected to be 1 by 1
  // at this position.
  frame.setPixel(5, 9, qRgb(255, 255, 255));
  ASSERT_TRUE(writer.addFrame(frame, &error));
  ASSERT_TRUE(writer.close(&error));
  const GifFile gif = readGif(path);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].width, 16);
  EXPECT_EQ(gif.frames[1].left, 5);
  EXPECT_EQ(gif.frames[1].top, 9);
  EXPECT_EQ(gif.frames[1].width, 1);
  EXPECT_EQ(gif.frames[1].height, 1);
}

// Delays come from rounded running times, not from one rounded frame length. At 30 fps the frames
// end at 3.33, 6.67 and 10, rounded to 3, 7 and 10, which gives delays 3, 4, 3. At 240 fps a
// second has room for at most 50 images of delay 2, so fewer images than frames are written, yet
// the total must remain 100.
TEST(GifWriter, DelaysKeepTheTotalExactAndNeverFallBelowTwo) {
  struct Case {
    double fps;
    int frames;
    std::vector<int> firstDelays;
    int total;
  };
  for (const Case& c : std::vector<Case>{{30, 30, {3, 4, 3, 3, 4, 3}, 100}, {60, 60, {2, 3, 2, 3}, 100},
                                         {240, 240, {2, 2, 2}, 100}}) {
    SCOPED_TRACE(c.fps);
    const QString path = test::scratchPath(QStringLiteral("delays.gif"));
    GifWriter writer;
    QString error;
    ASSERT_TRUE(writer.open(path, QSize(4, 4), greyPalette(), &error, c.fps));
    // Neighbouring frames differ in grey level, so they are not merged merely for being identical.
    for (int i = 0; i < c.frames; ++i) ASSERT_TRUE(writer.addFrame(solid(QSize(4, 4), qRgb((i * 8) % 256, (i * 8) % 256, (i * 8) % 256)), &error));
    ASSERT_TRUE(writer.close(&error));
    const GifFile gif = readGif(path);
    ASSERT_TRUE(gif.valid);
    int total = 0;
    for (size_t i = 0; i < gif.frames.size(); ++i) {
      EXPECT_GE(gif.frames[i].delay, 2) << i;
      if (i < c.firstDelays.size()) {
        EXPECT_EQ(gif.frames[i].delay, c.firstDelays[i]) << i;
      }
      total += gif.frames[i].delay;
    }
    // Lists the delays for the failure message, since a wrong total alone does not show where the
    // drift began.
    std::string all;
    for (const GifFrame& f : gif.frames) all += std::to_string(f.delay) + " ";
    EXPECT_EQ(total, c.total) << all;
  }
}

// Random indices rarely repeat in long runs, so 65536 of them fill the 4096 codes that GIF
// compression allows and exercise what happens after that.
TEST(GifWriter, NoiseThatFillsTheDictionaryDecodesExactly) {
  // 256 colours at the centres of distinct 5-bit cells map to their own index without dithering error.
  std::vector<QRgb> palette;
  // For example, i = 77 gives red 5 * 32 + 4 = 164, green 1 * 32 + 4 = 36 and blue 1 * 64 + 4 =
  // 68.
  for (int i = 0; i < 256; ++i) palette.push_back(qRgb((i & 7) * 32 + 4, ((i >> 3) & 7) * 32 + 4, ((i >> 6) & 3) * 64 + 4));
  QImage noise(256, 256, QImage::Format_RGB32);
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<int> expected;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const int index = int(random() % 256);
      expected.push_back(index);
      noise.setPixel(x, y, palette[size_t(index)]);
    }
  const QString path = test::scratchPath(QStringLiteral("noise.gif"));
  GifWriter writer;
  QString error;
  ASSERT_TRUE(writer.open(path, QSize(256, 256), palette, &error, 10));
  ASSERT_TRUE(writer.addFrame(noise, &error));
  ASSERT_TRUE(writer.close(&error));
  const QByteArray rgb = test::decodedPicture(path, 0, QStringLiteral("rgb24"));
  ASSERT_EQ(rgb.size(), 256 * 256 * 3);
  int wrong = 0;
  // Pixels were recorded row by row, the order of the decoded bytes. Mismatches are counted so
  // that a broken file gives one failure and not thousands.
  for (int i = 0; i < 256 * 256; ++i) {
    const QRgb colour = palette[size_t(expected[size_t(i)])];
    if (uint8_t(rgb[i * 3]) != qRed(colour) || uint8_t(rgb[i * 3 + 1]) != qGreen(colour) ||
        uint8_t(rgb[i * 3 + 2]) != qBlue(colour))
      ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

// The inner scope makes the destructor run before the last check. A writer destroyed without close
// must remove its unfinished file.
TEST(GifWriter, DestroyingAnOpenWriterLeavesNoFile) {
  const QString path = test::scratchPath(QStringLiteral("gone.gif"));
  {
    GifWriter writer;
    QString error;
    ASSERT_TRUE(writer.open(path, QSize(4, 4), greyPalette(), &error, 10));
    ASSERT_TRUE(writer.addFrame(solid(QSize(4, 4), 0), &error));
    EXPECT_TRUE(QFile::exists(path));
  }
  EXPECT_FALSE(QFile::exists(path));
}

// No pictures give black and white, and one colour gives a palette of one entry. Two colours come
// back exactly, black first, with no unused entries up to the limit of 256.
TEST(GifPalette, MedianCut) {
  EXPECT_EQ(buildGifPalette({}, 256), (std::vector<QRgb>{0xff000000u, 0xffffffffu}));
  EXPECT_EQ(buildGifPalette({solid(QSize(10, 10), qRgb(10, 20, 30))}, 256), (std::vector<QRgb>{qRgb(10, 20, 30)}));
  QImage halves(10, 10, QImage::Format_RGB32);
  halves.fill(qRgb(0, 0, 0));
  for (int y = 0; y < 10; ++y)
    for (int x = 5; x < 10; ++x) halves.setPixel(x, y, qRgb(200, 100, 0));
  const std::vector<QRgb> two = buildGifPalette({halves}, 256);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], qRgb(0, 0, 0));
  EXPECT_EQ(two[1], qRgb(200, 100, 0));
  EXPECT_EQ(buildGifPalette({halves}, 1).size(), 2u);  // at least 2 are allowed
}

}  // namespace
}  // namespace kd
