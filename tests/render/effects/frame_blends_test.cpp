// The slow-motion frame blends: the plain mix, the motion estimate on a real pan made by the
// ffmpeg tool, the morph against the plain blend on a three-frame pan, and a real H.264 clip in
// slow motion rendered through the compositor.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "compositor_fixtures.h"
#include "effect_fixtures.h"
#include "media/media_probe.h"
#include "render/decoder_pool.h"
#include "render/effects/frame_blends.h"
#include "render/frame_compositor.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/render_context.h"
#include "support/test_support.h"

namespace kd {
namespace {

QImage filled(QSize size, QRgb premultiplied) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(premultiplied);
  return image;
}

QString scratch(const QString& name) {
  return QDir(test::scratchDir()).filePath(name);
}

// A 1280x720 window onto a wider, grainy testsrc2 frame (the grain gives the flat bars texture), its left edge at offset: a smaller offset shows
// the content further right, as a camera panning left.
QImage panFrame(int offset) {
  const QString path = scratch(QStringLiteral("pan-%1.png").arg(offset));
  if (!QFile::exists(path)) {
    test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1360x720:r=30", "-vf",
                     QStringLiteral("noise=alls=50:allf=u,crop=1280:720:%1:0").arg(offset), "-frames:v", "1", "-pix_fmt", "rgb24", path});
  }
  QImage image(path);
  return toPremultipliedArgb(image);
}

double psnr(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int s = 0; s < 24; s += 8) {
        const double d = double((p >> s) & 0xFF) - double((q >> s) & 0xFF);
        sum += d * d;
      }
    }
  }
  const double mse = sum / (3.0 * a.width() * a.height());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(FrameBlends, PlainMixWeightsAndFallbacks) {
  const QImage a = filled(QSize(70, 70), 0xFF0A0A0Au), b = filled(QSize(70, 70), 0xFF0D0D0Du);
  EXPECT_EQ(blendFramesPlain(a, b, 0.5).pixel(3, 3), 0xFF0B0B0Bu);
  const QImage picture = test::testsrc2Frame(QSize(160, 90));
  QImage other = test::testsrc2Frame(QSize(641, 361)).scaled(160, 90).convertToFormat(QImage::Format_RGB32);
  const QImage otherConverted = other.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(blendFramesPlain(picture, other, 0), picture);
  EXPECT_EQ(blendFramesPlain(picture, other, -3), picture);
  EXPECT_EQ(blendFramesPlain(picture, other, 1), otherConverted);
  EXPECT_EQ(blendFramesPlain(picture, other, 7), otherConverted);
  // Another size: the first frame, not a stretched mix.
  const QImage small = test::testsrc2Frame(QSize(64, 36));
  EXPECT_EQ(blendFramesPlain(picture, small, 0.5), picture);
  EXPECT_EQ(morphBlend(picture, small, 0.5), picture);
  // Too narrow for a block: a plain mix.
  const QImage narrowA = filled(QSize(7, 5), 0xFF102030u), narrowB = filled(QSize(7, 5), 0xFF304050u);
  EXPECT_TRUE(estimateMotion(narrowA, narrowB).vectors.empty());
  EXPECT_EQ(morphBlend(narrowA, narrowB, 0.25), blendFramesPlain(narrowA, narrowB, 0.25));
  // Identical frames stay themselves.
  EXPECT_EQ(morphBlend(picture, picture, 0.37), picture);
}

// The plain mix byte by byte, as first written: the fast mix must give these bytes.
QImage plainMixByBytes(const QImage& from, const QImage& to, double factor) {
  QImage a = from.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage b = to.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int weight = int(std::lround(256.0 * std::clamp(factor, 0.0, 1.0)));
  for (int y = 0; y < a.height(); ++y) {
    auto* out = reinterpret_cast<quint32*>(a.scanLine(y));
    const auto* in = reinterpret_cast<const quint32*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      quint32 mixed = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const quint32 p = (out[x] >> shift) & 0xFF, q = (in[x] >> shift) & 0xFF;
        mixed |= ((p * quint32(256 - weight) + q * quint32(weight)) >> 8) << shift;
      }
      out[x] = mixed;
    }
  }
  return a;
}

TEST(FrameBlends, PlainMixGivesTheByteByByteMix) {
  const std::vector<test::NamedPicture> pictures = test::exactnessPictures();
  for (const test::NamedPicture& first : pictures) {
    for (const test::NamedPicture& second : pictures) {
      if (first.picture.size() != second.picture.size()) continue;
      for (double factor : {0.5, 1.0 / 256.0, 0.3, 0.77, 255.0 / 256.0}) {
        SCOPED_TRACE(std::string(first.name) + " with " + second.name + " at " + std::to_string(factor));
        EXPECT_EQ(blendFramesPlain(first.picture, second.picture, factor),
                  plainMixByBytes(first.picture, second.picture, factor));
        EXPECT_EQ(blendFramesPlain(second.picture, first.picture, factor),
                  plainMixByBytes(second.picture, first.picture, factor));
      }
    }
  }
  // A row whose pixels differ in every byte, long enough for groups and a remainder.
  const QImage white = filled(QSize(13, 2), 0xFFFFFFFFu), dark = filled(QSize(13, 2), 0x80402010u);
  EXPECT_EQ(blendFramesPlain(white, dark, 0.6), plainMixByBytes(white, dark, 0.6));
}

TEST(FrameBlends, MotionOfARealPanAndTheMorphAgainstThePlainBlend) {
  const QImage f0 = panFrame(40), f1 = panFrame(20), f2 = panFrame(0);
  const MotionField field = estimateMotion(f0, f1);
  ASSERT_EQ(field.columns, 40);
  ASSERT_EQ(field.rows, 22);
  // f1 shows f0 moved right by 20 pixels; the inner blocks see that.
  int near = 0, inner = 0;
  for (int r = 2; r < field.rows - 2; ++r) {
    for (int c = 2; c < field.columns - 2; ++c) {
      const MotionVector v = field.vectors[size_t(c + r * field.columns)];
      ++inner;
      near += std::abs(v.dx - 20) <= 4 && std::abs(v.dy) <= 4;
    }
  }
  EXPECT_GT(near, inner * 8 / 10);
  const MotionField wide = estimateMotion(f0, f2);
  const MotionVector middle = wide.vectorAt(640, 360);
  EXPECT_NEAR(middle.dx, 40, 4);
  EXPECT_NEAR(middle.dy, 0, 4);

  const QImage morphed = morphBlend(f0, f2, 0.5), plain = blendFramesPlain(f0, f2, 0.5);
  const double morphPsnr = psnr(morphed, f1), plainPsnr = psnr(plain, f1);
  double yardstick = -1;
  const QString pair = scratch(QStringLiteral("pan-pair-%02d.png"));
  QFile::copy(scratch(QStringLiteral("pan-40.png")), scratch(QStringLiteral("pan-pair-00.png")));
  // minterpolate holds frames back: pad with copies of the second so that the first pair comes out.
  for (int i = 1; i <= 4; ++i)
    QFile::copy(scratch(QStringLiteral("pan-0.png")), scratch(QStringLiteral("pan-pair-%1.png").arg(i, 2, 10, QLatin1Char('0'))));
  const QString out = scratch(QStringLiteral("pan-minterpolate-%02d.png"));
  if (test::runFfmpeg({"-framerate", "1", "-i", pair, "-vf", "minterpolate=fps=2:mi_mode=mci:me_mode=bidir", "-pix_fmt", "rgb24", out})) {
    QImage reference(scratch(QStringLiteral("pan-minterpolate-02.png")));
    if (!reference.isNull()) yardstick = psnr(toPremultipliedArgb(reference), f1);
  }
  std::printf("PSNR against the real middle frame: morph %.2f dB, plain blend %.2f dB, minterpolate %.2f dB\n",
              morphPsnr, plainPsnr, yardstick);
  EXPECT_GT(morphPsnr, plainPsnr + 3);
}

TEST(FrameBlends, MorphColourNeverExceedsAlpha) {
  const QImage a = test::semiTransparentBox(QSize(320, 180));
  QImage b = test::semiTransparentBox(QSize(360, 180)).copy(20, 0, 320, 180);
  for (const double t : {0.2, 0.5, 0.9}) {
    const QImage out = morphBlend(a, b, t);
    for (int y = 0; y < out.height(); ++y) {
      for (int x = 0; x < out.width(); ++x) {
        const QRgb p = reinterpret_cast<const quint32*>(out.constScanLine(y))[x];
        ASSERT_LE(std::max({pixelRed(p), pixelGreen(p), pixelBlue(p)}), pixelAlpha(p)) << x << "," << y;
      }
    }
  }
}

// The wide search and morph against their one-value-at-a-time forms: moving noise (opaque, with
// every alpha, with runs of equal pixels that take the single-neighbour path), a pan, odd sizes and
// pictures shifted far enough that the search meets the edges.
TEST(FrameBlends, WideLanesGiveTheOneByOneBytes) {
  struct Pair {
    const char* name;
    QImage from, to;
  };
  std::vector<Pair> pairs;
  for (const QSize size : {QSize(8, 8), QSize(37, 23), QSize(161, 97), QSize(330, 187)}) {
    for (const bool opaque : {true, false}) {
      for (const int run : {1, 5}) {
        const QImage base = test::noisyPicture(size + QSize(12, 6), opaque, run, 7u + quint32(size.width()));
        pairs.push_back({"noise", base.copy(0, 0, size.width(), size.height()),
                         base.copy(run == 1 ? 3 : 12, run == 1 ? 2 : 6, size.width(), size.height())});
      }
    }
  }
  pairs.push_back({"pan", panFrame(40).scaled(641, 361), panFrame(20).scaled(641, 361)});
  for (const Pair& pair : pairs) {
    const MotionField wide = estimateMotion(pair.from, pair.to), plain =
        estimateMotion(pair.from, pair.to, BlendLanes::OneByOne);
    ASSERT_EQ(wide.vectors.size(), plain.vectors.size()) << pair.name;
    for (size_t i = 0; i < wide.vectors.size(); ++i) {
      ASSERT_EQ(wide.vectors[i].dx, plain.vectors[i].dx) << pair.name << " " << i;
      ASSERT_EQ(wide.vectors[i].dy, plain.vectors[i].dy) << pair.name << " " << i;
    }
    for (const double t : {0.0, 0.25, 0.5, 0.73, 1.0}) {
      EXPECT_EQ(morphBlend(pair.from, pair.to, t), morphBlend(pair.from, pair.to, t, BlendLanes::OneByOne))
          << pair.name << " " << pair.from.width() << "x" << pair.from.height() << " at " << t;
    }
  }
}

TEST(FrameBlends, BlendAtHalfMatchesTblendAverage) {
  const QString first = scratch(QStringLiteral("tblend-00.png")), second = scratch(QStringLiteral("tblend-01.png"));
  panFrame(40).convertToFormat(QImage::Format_RGB888).save(first);
  panFrame(0).convertToFormat(QImage::Format_RGB888).save(second);
  const QString out = scratch(QStringLiteral("tblend-out-%02d.png"));
  ASSERT_TRUE(test::runFfmpeg({"-framerate", "1", "-i", scratch(QStringLiteral("tblend-%02d.png")), "-vf",
                               "tblend=all_mode=average", "-pix_fmt", "rgb24", out}));
  QImage theirs(scratch(QStringLiteral("tblend-out-01.png")));
  ASSERT_FALSE(theirs.isNull());
  EXPECT_LE(test::maxChannelDifference(blendFramesPlain(panFrame(40), panFrame(0), 0.5), toPremultipliedArgb(theirs)), 1);
}

TEST(FrameBlends, SlowMotionClipRendersTheMorphOfItsDecodedNeighbours) {
  test::builtInEffects();
  const QString path = scratch(QStringLiteral("slowmo.mp4"));
  if (!QFile::exists(path)) {
    test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                     "yuv420p", path});
  }
  const ProbeResult probe = probeMedia(path);
  ASSERT_TRUE(probe.ok) << probe.error.toStdString();
  MediaItem item;
  item.id = item.name = QStringLiteral("src");
  item.path = path;
  item.info = probe.info;
  Project project = test::makeProject(1, QSize(320, 180));
  project.media = {item};
  project.sequence.videoTracks[0].clips = {test::mediaClip("src", item, 0, 30)};
  DecoderPool pool;
  RenderContext context{&pool};
  const auto render = [&](qint64 frame) {
    QStringList problems;
    const QImage image = renderFrame(context, project, frame, QSize(320, 180), 1, &problems, RenderOptions{});
    EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    return image;
  };
  // Source frames 4 and 5 as the clip shows them at normal speed.
  const QImage before = render(4), after = render(5);
  ASSERT_NE(before, after);
  Clip& clip = project.sequence.videoTracks[0].clips[0];
  clip.speed = 0.25;
  clip.slowMotion = SlowMotion::NewFrames;
  // Timeline frame 18 at a quarter speed lies half way between source frames 4 and 5.
  const QImage slow = render(18);
  const QImage expected = morphBlend(before, after, 0.5);
  EXPECT_EQ(slow, expected);
  EXPECT_NE(slow, before);
  EXPECT_NE(slow, after);
  EXPECT_NE(slow, blendFramesPlain(before, after, 0.5));
}

}  // namespace
}  // namespace kd
