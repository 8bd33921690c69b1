// The quick ways of drawing titles held to the plain ones, byte for byte: the same pictures from any
// thread, on titles of every kind of look at several frames and sizes.

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <thread>
#include <vector>

#include "model/text_style.h"
#include "render/titles/layer_doubling.h"
#include "render/titles/letter_shapes.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_layout.h"
#include "render/titles/title_rendering.h"

namespace kd {
namespace {

struct TitleCase {
  const char* row;
  double time;  // seconds, negative: static
  double scale;
  double reveal = 1;
};

// Glow, shadow, outline, gradient, depth, split, clipped, blurred and typed-on letters, at sizes
// whose pictures come out odd and even.
const std::vector<TitleCase>& titleCases() {
  static const std::vector<TitleCase> cases = {
      {"letters_neon", 0.4, 1},         {"letters_neon", 1.1, 0.73},     {"letters_neon_flicker", 0.8, 1},
      {"game_loot", 0.6, 0.5},          {"retro_70s", 0.6, 1},           {"tech_glitch", 0.4, 0.61},
      {"letters_shake", 0.3, 1},        {"game_stat_slam", 0.4, 1},      {"social_hook_stack", 0.4, 0.5},
      {"retro_chrome", 0.7, 1},         {"game_versus", 0.45, 0.87},     {"retro_camcorder", 0.25, 1},
      {"letters_wave", 0.5, 1.13},      {"fun_comic", -1, 1},            {"social_sale", 0.45, 1},
      {"letters_split", 0.2, 1},        {"letters_orbit", 0.9, 0.5},     {"title_gold_block", -1, 0.77},
      {"retro_synthwave", -1, 1, 0.6},  {"letters_rise", 0.3, 1, 0.5},   {"letters_pop", 0.2, 1.5},
  };
  return cases;
}

TitleImage drawCase(const TitleCase& c, bool here) {
  const TextStyle& style = findTitleStyle(QString::fromLatin1(c.row))->style;
  return here ? renderTitleHere(style, c.reveal, c.scale, style.fontSize, c.time, 5)
              : renderTitle(style, c.reveal, c.scale, style.fontSize, c.time, 5);
}

void expectSame(const TitleImage& a, const TitleImage& b, const TitleCase& c) {
  EXPECT_EQ(a.rect, b.rect) << c.row << " at " << c.time;
  EXPECT_TRUE(a.image == b.image) << c.row << " at " << c.time << ", scale " << c.scale;
}

// renderTitle draws on a thread of Qt's global pool; drawn here on the test's own thread, and on a
// thread of no pool, Qt splits the fills over that pool instead.
TEST(TitleFastPathsTest, AnyThreadDrawsTheSameBytes) {
  ASSERT_FALSE(QThreadPool::globalInstance()->contains(QThread::currentThread()));
  for (const TitleCase& c : titleCases()) {
    ASSERT_NE(findTitleStyle(QString::fromLatin1(c.row)), nullptr) << c.row;
    const TitleImage pooled = drawCase(c, false);
    expectSame(pooled, drawCase(c, true), c);
    TitleImage plainThread;
    std::thread([&] { plainThread = drawCase(c, true); }).join();
    expectSame(pooled, plainThread, c);
  }
}

// A static title drawn again is handed out from the kept pictures: the bytes of drawing it afresh,
// never those of a title that differs in any argument or field, and a caller that paints on its
// copy changes nothing of the next one.
TEST(TitleFastPathsTest, KeptStaticTitlesAreTheDrawnOnes) {
  const TextStyle comic = findTitleStyle(QStringLiteral("fun_comic"))->style;
  TextStyle recoloured = comic;
  recoloured.outlineColor = QStringLiteral("#102030");
  TextStyle moved = findTitleStyle(QStringLiteral("letters_neon"))->style;
  struct Call {
    const TextStyle* style;
    double reveal, scale, fontSize, time;
  };
  const std::vector<Call> calls = {
      {&comic, 1, 1, 170, -1},      {&comic, 1, 1, 170, 2.5},     {&comic, 0.5, 1, 170, -1},
      {&comic, 1, 0.5, 170, -1},    {&comic, 1, 1, 150, -1},      {&recoloured, 1, 1, 170, -1},
      {&moved, 1, 1, 130, -1},      {&moved, 1, 1, 130, 0.4},     {&moved, 1, 1, 130, 0.5},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Call& c : calls) {
      TitleImage kept = renderTitle(*c.style, c.reveal, c.scale, c.fontSize, c.time, 5);
      const TitleImage fresh = renderTitleHere(*c.style, c.reveal, c.scale, c.fontSize, c.time, 5);
      EXPECT_EQ(kept.rect, fresh.rect);
      EXPECT_TRUE(kept.image == fresh.image) << "round " << round << ", reveal " << c.reveal << ", scale " << c.scale;
      kept.image.fill(Qt::red);
    }
  }
}

// Kept letters are the ones cut afresh, and a layout that differs in font, spacing, lines or
// alignment gets letters of its own.
TEST(TitleFastPathsTest, KeptLetterShapesAreTheCutOnes) {
  TextStyle style = findTitleStyle(QStringLiteral("social_hook_stack"))->style;
  std::vector<TextStyle> styles(5, style);
  styles[1].letterSpacing = 3;
  styles[2].alignment = TextAlignment::Right;
  styles[3].text = QStringLiteral("WATCH\nTILL THE EN");
  styles[4].italic = true;
  for (int round = 0; round < 2; ++round) {
    for (const TextStyle& s : styles) {
      for (const double scale : {1.0, 0.5}) {
        const TitleLayout layout = fitTitleLayout(s, scale, s.fontSize, true);
        const std::vector<LetterShape> cut = letterShapes(layout, s.alignment);
        const std::vector<LetterShape> kept = keptLetterShapes(layout, s.alignment);
        ASSERT_EQ(kept.size(), cut.size());
        for (size_t i = 0; i < cut.size(); ++i) {
          EXPECT_TRUE(kept[i].path == cut[i].path) << i;
          EXPECT_EQ(kept[i].baseline, cut[i].baseline);
          EXPECT_EQ(kept[i].firstChar, cut[i].firstChar);
        }
      }
    }
  }
}

// A transparent layer with translucent noise inside `painted` (premultiplied, alpha 0 to 255).
QImage noisyLayer(QSize size, const QRect& painted, quint32 seed) {
  QImage layer(size, QImage::Format_ARGB32_Premultiplied);
  layer.fill(0);
  QRandomGenerator random(seed);
  for (int y = painted.top(); y <= painted.bottom(); ++y) {
    auto* row = reinterpret_cast<quint32*>(layer.scanLine(y));
    for (int x = painted.left(); x <= painted.right(); ++x) {
      const int a = random.bounded(4) == 0 ? 0 : int(random.bounded(256));
      row[x] = qRgba(random.bounded(a + 1), random.bounded(a + 1), random.bounded(a + 1), a);
    }
  }
  return layer;
}

// The painted part doubled equals the whole layer doubled, and drawing it gives the bytes drawing
// the whole doubled layer gives, over noise, in the modes and opacities the titles use.
TEST(TitleFastPathsTest, DoubledPaintedPartIsTheWholeLayerDoubled) {
  struct Case {
    QSize size;
    QRect painted;
  };
  const std::vector<Case> cases = {
      {{57, 31}, {10, 7, 20, 9}},     {{200, 97}, {0, 0, 200, 97}},  {{121, 80}, {0, 30, 17, 50}},
      {{121, 80}, {100, 0, 21, 80}},  {{64, 300}, {3, 1, 58, 297}},  {{33, 33}, {16, 16, 1, 1}},
      {{1, 1}, {0, 0, 1, 1}},         {{2, 90}, {1, 0, 1, 90}},      {{515, 71}, {1, 1, 513, 69}},
      {{40, 40}, {}},                 {{300, 130}, {120, 2, 60, 125}},
  };
  quint32 seed = 1;
  for (const Case& c : cases) {
    const QImage layer = noisyLayer(c.size, c.painted, seed++);
    const QImage whole = layer.scaled(layer.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const DoubledPart part = doubledPaintedPart(layer);
    if (c.painted.isEmpty()) {
      EXPECT_TRUE(part.image.isNull());
      continue;
    }
    ASSERT_FALSE(part.image.isNull());
    EXPECT_EQ(part.image.format(), whole.format());
    EXPECT_TRUE(part.image == whole.copy(QRect(part.at, part.image.size()))) << c.size.width() << "x" << c.size.height();
    QImage outside = whole;
    QPainter clear(&outside);
    clear.setCompositionMode(QPainter::CompositionMode_Source);
    clear.fillRect(QRect(part.at, part.image.size()), Qt::transparent);
    clear.end();
    const auto* pixels = reinterpret_cast<const quint32*>(outside.constBits());
    EXPECT_TRUE(std::all_of(pixels, pixels + outside.sizeInBytes() / 4, [](quint32 p) { return p == 0; }));
    for (const auto mode : {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Plus}) {
      for (const double opacity : {1.0, 0.7}) {
        QImage a = noisyLayer(whole.size(), whole.rect(), seed++), b = a;
        QPainter pa(&a), pb(&b);
        for (QPainter* p : {&pa, &pb}) {
          p->setCompositionMode(mode);
          p->setOpacity(opacity);
        }
        pa.drawImage(0, 0, whole);
        pb.drawImage(part.at, part.image);
        pa.end();
        pb.end();
        EXPECT_TRUE(a == b) << "mode " << int(mode) << ", opacity " << opacity;
      }
    }
  }
}

TEST(TitleFastPathsTest, BytesDoubledSaturatingAsOneByOne) {
  for (const QSize size : {QSize(1, 1), QSize(3, 5), QSize(4, 2), QSize(37, 11), QSize(260, 3)}) {
    QImage image = noisyLayer(size, QRect(QPoint(), size), quint32(size.width() * 31 + size.height()));
    QImage expected = image.copy();
    for (int y = 0; y < expected.height(); ++y) {
      uchar* row = expected.scanLine(y);
      for (int x = 0; x < expected.width() * 4; ++x) row[x] = uchar(std::min(2 * int(row[x]), 255));
    }
    doubleBytesSaturating(image);
    EXPECT_TRUE(image == expected) << size.width() << "x" << size.height();
  }
}

}  // namespace
}  // namespace kd
