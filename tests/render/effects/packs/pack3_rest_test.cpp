// The last five rows of pack 3: the contour styles and paper layers on flat and ramped pictures,
// the replay stripes and tag, the security clock, code rain on clear and tiny pictures, and values
// from outside the parameter ranges.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <vector>

#include "../effect_fixtures.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/security_lens.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {
namespace {

quint32 at(const QImage& image, int x, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
}

QImage flat(QSize size, int r, int g, int b) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(makePixel(255, r, g, b));
  return image;
}

// Opaque grey rising from black at the left to white at the right.
QImage lumaRamp(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int v = x * 255 / (size.width() - 1);
      line[x] = makePixel(255, v, v, v);
    }
  }
  return image;
}

bool every(const QImage& image, const std::function<bool(quint32)>& test) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!test(at(image, x, y))) return false;
    }
  }
  return true;
}

TEST(Pack3Rest, PaperLayersAndInkMapOnFlatPictures) {
  const QImage paper = test::applied(QStringLiteral("paper_cutout"), flat({120, 80}, 0, 0, 0),
                                     test::valuesOf(QStringLiteral("paper_cutout"), {{"layers", 2}}));
  EXPECT_TRUE(every(paper, [](quint32 p) {
    const int r = pixelRed(p);
    return pixelAlpha(p) == 255 && r == pixelGreen(p) && r == pixelBlue(p) && r >= 77 && r <= 82;
  }));

  const EffectValues ink = test::valuesOf(QStringLiteral("topo_lines"), {{"style", 1}});
  EXPECT_TRUE(every(test::applied(QStringLiteral("topo_lines"), flat({120, 80}, 100, 100, 100), ink),
                    [](quint32 p) { return p == makePixel(255, 216, 207, 186); }));
  // Flat black lies exactly on level 0; with no gradient it is still paper, not a solid line.
  const EffectValues still = test::valuesOf(QStringLiteral("topo_lines"), {{"style", 1}, {"speed", 0}});
  for (double frame : {0.0, 45.0}) {
    EXPECT_TRUE(every(test::applied(QStringLiteral("topo_lines"), flat({120, 80}, 0, 0, 0), still,
                                    test::contextAt(1.0, frame)),
                      [](quint32 p) { return p == makePixel(255, 199, 190, 171); }))
        << frame;
  }
}

// On a ramp the levels k / lines fall on known columns: lines there, the plain style between. The
// blurred luma is 8-bit, so on a ramp of one level per 7.5 columns (black to white over 1920) a
// line is lit where the staircase steps next to its level: within a few columns of it.
TEST(Pack3Rest, ContourLinesSitOnTheLevels) {
  const QSize size(1920, 24);
  const QImage ramp = lumaRamp(size);
  constexpr int kLines = 10;
  const auto brightness = [](quint32 p) { return pixelRed(p) + pixelGreen(p) + pixelBlue(p); };
  for (int style : {0, 2}) {
    SCOPED_TRACE(style);
    const QImage out = test::applied(
        QStringLiteral("topo_lines"), ramp,
        test::valuesOf(QStringLiteral("topo_lines"), {{"style", style}, {"lines", kLines}, {"speed", 0}}));
    const int y = size.height() / 2;
    for (int k = 1; k < kLines; ++k) {
      SCOPED_TRACE(k);
      const int level = int(std::lround(double(k) / kLines * (size.width() - 1)));
      const int between = int(std::lround((k + 0.5) / kLines * (size.width() - 1)));
      int brightest = 0;
      for (int x = level - 8; x <= level + 8; ++x) brightest = std::max(brightest, brightness(at(out, x, y)));
      const quint32 gap = at(out, between, y);
      if (style == 2) {
        // White lines over the picture dimmed to 85 %.
        EXPECT_GE(brightest, 3 * 200);
        EXPECT_NEAR(pixelRed(gap), 0.85 * pixelRed(at(ramp, between, y)), 2.0);
      } else {
        EXPECT_GT(brightest, brightness(gap) + 200);
      }
    }
  }
}

TEST(Pack3Rest, ReplayStripesAndTag) {
  const QImage white = flat({640, 360}, 255, 255, 255);
  const QImage stripes = test::applied(
      QStringLiteral("replay_cam"), white,
      test::valuesOf(QStringLiteral("replay_cam"), {{"amount", 0}, {"scanlines", 1}, {"tag", 2}}));
  for (int y = 0; y < 360; ++y) {
    const int expected = y % 3 == 0 ? 179 : 255;
    for (int x : {0, 320, 639}) ASSERT_NEAR(pixelRed(at(stripes, x, y)), expected, 1) << y;
  }

  const QImage source = test::testsrc2Frame(QSize(640, 360));
  const auto replay = [&](double tag, double frame) {
    return test::applied(QStringLiteral("replay_cam"), source,
                         test::valuesOf(QStringLiteral("replay_cam"), {{"tag", tag}}), test::contextAt(1.0, frame));
  };
  const QImage off = replay(2, 0);
  for (double tag : {0.0, 1.0}) {
    SCOPED_TRACE(tag);
    const QImage on = replay(tag, 0);
    // The box: its right end is the last column that differs on a row through it; its left end
    // the first column of its opaque red bar.
    int boxLeft = -1, boxRight = -1;
    for (int x = 0; x < 640; ++x) {
      if (at(on, x, 80) != at(off, x, 80)) boxRight = x;
      if (boxLeft < 0 && at(on, x, 80) == makePixel(255, 214, 32, 38)) boxLeft = x;
    }
    if (tag == 0.0) {
      EXPECT_EQ(boxLeft, 48);
    } else {
      EXPECT_EQ(boxRight, 640 - 48 - 1);
    }
    ASSERT_GE(boxLeft, 0);
    ASSERT_GT(boxRight, boxLeft + 150);
    for (int y = 44; y < 116; ++y) EXPECT_EQ(at(on, boxLeft + 4, y), makePixel(255, 214, 32, 38)) << y;
    // The blinking dot is red at its centre (42, 36) within the box in the first 0.6 s, gone after.
    EXPECT_EQ(at(on, boxLeft + 42, 44 + 36), makePixel(255, 230, 36, 40));
    EXPECT_NE(at(replay(tag, 20), boxLeft + 42, 44 + 36), makePixel(255, 230, 36, 40));
    // The box is dark glass; outside it the frame is the tag-off frame.
    EXPECT_LT(pixelGreen(at(on, boxLeft + 12, 48)), 90);
    for (int y = 0; y < 360; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (x >= boxLeft - 1 && x <= boxRight + 1 && y >= 43 && y <= 117) continue;
        ASSERT_EQ(at(on, x, y), at(off, x, y)) << x << "," << y;
      }
    }
  }
}

// The replay look as a pixel at a time, for its four-lane form: the bytes must be the same.
QImage plainReplayLook(QImage picture, float amount, float scanlines, int period) {
  const float dark = 1.0f - 0.3f * scanlines;
  forEachStraightPixel(picture, [&](float& r, float& g, float& b, int, int y) {
    const float Y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const auto fade = [Y](float c) { return (c - Y) * 0.45f + Y; };
    const float lookR = (fade(r) * 0.86f + 0.08f) * 1.1f, lookG = fade(g) * 0.84f + 0.07f,
                lookB = (0.8f * fade(b) + 0.07f) * 0.92f;
    const float stripe = y % period < period / 2 ? dark : 1.0f;
    r = (r + (lookR - r) * amount) * stripe;
    g = (g + (lookG - g) * amount) * stripe;
    b = (b + (lookB - b) * amount) * stripe;
  });
  return picture;
}

TEST(Pack3Rest, ReplayLookGivesThePlainBytes) {
  for (const test::NamedPicture& sample : test::exactnessPictures()) {
    for (const double amount : {0.0, 0.45, 1.0}) {
      for (const double scale : {1.0, 2.0}) {
        const EffectValues values =
            test::valuesOf(QStringLiteral("replay_cam"), {{"amount", amount}, {"scanlines", 0.7}, {"tag", 2}});
        const QImage picture = sample.picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage expected = plainReplayLook(picture, float(amount), 0.7f, scale > 1.0 ? 6 : 3);
        EXPECT_TRUE(test::applied(QStringLiteral("replay_cam"), picture, values, test::contextAt(scale)) == expected)
            << sample.name << " amount " << amount << " scale " << scale;
      }
    }
  }
}

TEST(Pack3Rest, SecurityClockAndOverlay) {
  struct Case {
    double seconds, hour;
    const char* text;
  };
  const Case cases[] = {{0, 2, "02:00:00"},    {1, 2, "02:00:01"},    {1.99, 2, "02:00:01"}, {3599, 23, "23:59:59"},
                        {3600, 23, "00:00:00"}, {86400 * 3 + 61, 0, "00:01:01"}, {0, 99, "23:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(securityClockText(c.seconds, c.hour), QLatin1String(c.text)) << c.seconds;

  // Clear pixels stay clear through the lens, and the texts fall within the picture's alpha.
  QImage clear(320, 180, QImage::Format_ARGB32_Premultiplied);
  clear.fill(Qt::transparent);
  EXPECT_TRUE(every(test::applied(QStringLiteral("security_cam"), clear, test::valuesOf(QStringLiteral("security_cam"))),
                    [](quint32 p) { return p == 0u; }));
  // Opaque: the camera number is drawn in the top left corner, the clock in the bottom right.
  const QImage grey = flat({640, 360}, 90, 90, 90);
  const QImage plain = test::applied(QStringLiteral("security_cam"), grey,
                                     test::valuesOf(QStringLiteral("security_cam"), {{"distortion", 0}}));
  const auto brightIn = [&](QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) n += pixelRed(at(plain, x, y)) > 200;
    }
    return n;
  };
  EXPECT_GT(brightIn(QRect(54, 54, 150, 40)), 50);
  EXPECT_GT(brightIn(QRect(640 - 54 - 200, 360 - 54 - 32, 200, 36)), 50);
  EXPECT_EQ(brightIn(QRect(200, 140, 240, 80)), 0);
}

// The lens pass takes eight pixels a register where the processor runs AVX2 and four otherwise:
// both give the same bytes, on noisy, translucent, clear and odd-sized pictures whose rows end after
// the groups, with the lens off, half and full, the frame's noise and its scan lines.
TEST(Pack3Rest, SecurityLensInEightsAsInFours) {
  std::vector<test::NamedPicture> pictures = test::exactnessPictures();
  pictures.push_back({"noisy translucent 97x61", test::noisyPicture({97, 61}, false, 1, 11u)});
  pictures.push_back({"noisy opaque 203x45", test::noisyPicture({203, 45}, true, 1, 12u)});
  for (const test::NamedPicture& sample : pictures) {
    for (const SecurityLens lens : {SecurityLens{1.0f, 0.7f, 3, 0x1234567u}, SecurityLens{0.6f, 0.35f, 2, 0xBEEFu},
                                    SecurityLens{0.0f, 0.0f, 5, 7u}}) {
      SCOPED_TRACE(std::string(sample.name) + " " + std::to_string(lens.strength));
      QImage wide = sample.picture.copy(), four = sample.picture.copy();
      runSecurityLens(wide, lens);
      runSecurityLens(four, lens, false);
      EXPECT_EQ(wide, four);
    }
  }
}

TEST(Pack3Rest, CodeRainOnClearAndTinyPictures) {
  QImage clear(200, 120, QImage::Format_ARGB32_Premultiplied);
  clear.fill(Qt::transparent);
  for (double amount : {0.0, 1.0}) {
    for (double frame : {0.0, 17.0, 300.0}) {
      const QImage out = test::applied(QStringLiteral("code_rain"), clear,
                                       test::valuesOf(QStringLiteral("code_rain"), {{"amount", amount}, {"size", 8}}),
                                       test::contextAt(1.0, frame));
      EXPECT_TRUE(every(out, [](quint32 p) { return p == 0u; })) << amount << " " << frame;
    }
  }
  for (QSize size : {QSize(1, 1), QSize(3, 7), QSize(7, 200), QSize(300, 5), QSize(20, 20)}) {
    const QImage out = test::applied(QStringLiteral("code_rain"), test::testsrc2Frame(QSize(64, 64)).scaled(size),
                                     test::valuesOf(QStringLiteral("code_rain")), test::contextAt(1.0, 40));
    EXPECT_EQ(out.size(), size);
  }
  // The rain falls: an opaque black picture gets glyphs in the rain's green.
  const QImage rain = test::applied(QStringLiteral("code_rain"), flat({320, 180}, 0, 0, 0),
                                    test::valuesOf(QStringLiteral("code_rain")), test::contextAt(1.0, 90));
  int green = 0;
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) green += pixelGreen(at(rain, x, y)) > 60 && pixelGreen(at(rain, x, y)) > pixelRed(at(rain, x, y));
  }
  EXPECT_GT(green, 100);
}

// Preset files can carry any number: the callables bound their own counts and sizes.
TEST(Pack3Rest, HugeValuesReturnAtOnce) {
  const QImage source = test::testsrc2Frame(QSize(160, 90));
  struct Case {
    const char* id;
    std::map<QString, double> values;
  };
  const Case cases[] = {{"code_rain", {{"size", 1e8}, {"amount", 1e9}, {"speed", 1e30}}},
                        {"lens_rain", {{"amount", 1e9}, {"size", 1e8}, {"speed", 1e30}}},
                        {"paper_cutout", {{"layers", 1e9}, {"shadow", 1e9}, {"smooth", 1e9}}},
                        {"topo_lines", {{"lines", 1e9}, {"thickness", 1e9}, {"speed", 1e30}, {"style", 1e9}}},
                        {"security_cam", {{"camera", 1e9}, {"clock", -1e9}, {"distortion", 1e9}}},
                        {"replay_cam", {{"tag", 1e9}, {"scanlines", 1e9}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    QElapsedTimer timer;
    timer.start();
    const QImage out = test::applied(QLatin1String(c.id), source, test::valuesOf(QLatin1String(c.id), c.values),
                                     test::contextAt(3.0, 1e9));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(out.size(), source.size());
    EXPECT_TRUE(every(out, [](quint32 p) {
      const int a = pixelAlpha(p);
      return pixelRed(p) <= a && pixelGreen(p) <= a && pixelBlue(p) <= a;
    }));
  }
}

}  // namespace
}  // namespace kd
