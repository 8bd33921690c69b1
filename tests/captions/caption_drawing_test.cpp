// Captions drawn into pictures: the whole-text path and the word-timed one, probed by geometry and
// colour on transparent images (DejaVu fonts, the only ones on the build machines).

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include <functional>
#include <string_view>

#include "captions/caption_drawing.h"
#include "captions/path_pieces.h"
#include "model/sequence.h"
#include "render/titles/text_font.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

const QString kFont = QStringLiteral("DejaVu Sans");

QImage canvas(int w = 1920, int h = 1080) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Rows and columns that hold any pixel matching the test; an empty rect when none does.
QRect extent(const QImage& image, const std::function<bool(QRgb)>& match = [](QRgb p) { return qAlpha(p) > 0; }) {
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (!match(row[x])) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool reddish(QRgb p) {
  return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}
bool whiteish(QRgb p) {
  return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
}

CaptionStyle plainStyle() {
  CaptionStyle s;
  s.fontFamily = kFont;
  s.fontSize = 50;
  s.outlineWidth = 0;
  s.color = QStringLiteral("#ffffff");
  s.highlightColor = QStringLiteral("#ff0000");
  s.outlineColor = QStringLiteral("#ff0000");
  s.keyColor = QStringLiteral("#00ff00");
  s.position = CaptionPosition::Middle;
  return s;
}

SubtitleItem item(const char* text, qint64 duration, std::vector<qint64> words = {}) {
  SubtitleItem i;
  i.start = 0;
  i.end = duration;
  i.text = QString::fromUtf8(text);
  i.words = std::move(words);
  return i;
}

QImage drawn(const SubtitleItem& i, const CaptionStyle& s, qint64 frame, double fps = 25) {
  QImage image = canvas();
  QPainter painter(&image);
  drawSubtitleItem(&painter, i, s, frame, 1920, 1080, 1.0, fps);
  return image;
}

Sequence sequenceWith(const char* text) {
  Sequence seq;
  SubtitleTrack track = SubtitleTrack::makeNew();
  track.style.fontFamily = kFont;
  SubtitleItem i;
  i.id = QStringLiteral("a");
  i.start = 100;
  i.end = 200;
  i.text = QString::fromUtf8(text);
  track.items.push_back(i);
  seq.subtitleTracks.push_back(track);
  return seq;
}

QImage frameOf(const Sequence& seq, qint64 frame) {
  QImage image = canvas();
  QPainter painter(&image);
  drawSubtitles(&painter, seq, frame, 1.0);
  return image;
}

TEST(CaptionDrawing, WholeTextTracksAndFrames) {
  Sequence seq = sequenceWith("Hello");
  EXPECT_TRUE(extent(frameOf(seq, 200)).isNull());
  EXPECT_TRUE(extent(frameOf(seq, 99)).isNull());
  const QRect at100 = extent(frameOf(seq, 100));
  ASSERT_FALSE(at100.isNull());
  EXPECT_LT(at100.bottom(), 997);  // 54 px at the bottom, margin 0.08 of 1080, outline 3
  EXPECT_GT(at100.bottom(), 960);
  EXPECT_NEAR(at100.center().x(), 960, 3);

  seq.subtitleTracks[0].locked = true;
  EXPECT_EQ(extent(frameOf(seq, 150)), at100);
  seq.subtitleTracks[0].hidden = true;
  EXPECT_TRUE(extent(frameOf(seq, 150)).isNull());

  // Two tracks at the same place: both draw, the second over the first.
  Sequence two = sequenceWith("Hello");
  two.subtitleTracks[0].style.color = QStringLiteral("#ff0000");
  two.subtitleTracks.push_back(two.subtitleTracks[0]);
  two.subtitleTracks[1].style.color = QStringLiteral("#0000ff");
  two.subtitleTracks[1].style.outlineWidth = 0;
  const QImage both = frameOf(two, 150);
  // The second track's fill covers the first one's; the first one's black outline shows round it.
  EXPECT_TRUE(extent(both, reddish).isNull());
  EXPECT_FALSE(extent(both, [](QRgb p) { return qAlpha(p) > 200 && qBlue(p) > 200 && qRed(p) < 60; }).isNull());
  EXPECT_FALSE(extent(both, [](QRgb p) { return qAlpha(p) == 255 && qRed(p) < 30 && qBlue(p) < 30; }).isNull());

  // An item with its own style uses it.
  seq.subtitleTracks[0].hidden = false;
  seq.subtitleTracks[0].items[0].hasOwnStyle = true;
  seq.subtitleTracks[0].items[0].style = plainStyle();
  EXPECT_NEAR(extent(frameOf(seq, 150)).center().y(), 540, 25);
}

// A whole-text caption is drawn once and then laid down from its kept picture: every later frame,
// and a painter moved by whole pixels, shows the same pixels as drawing it afresh (a painter at
// an opacity a hair under 1 draws it afresh), up to one step of rounding.
TEST(CaptionDrawing, AKeptCaptionLooksLikeOneDrawnAfresh) {
  CaptionStyle style;
  style.fontFamily = kFont;
  style.background = true;
  const SubtitleItem two = item("Kept pictures look\nlike fresh ones", 100);
  auto draw = [&](double opacity, QPoint offset) {
    QImage image = canvas();
    QPainter painter(&image);
    painter.setOpacity(opacity);
    painter.translate(offset);
    drawSubtitleItem(&painter, two, style, 10, 1920, 1080, 1.0, 30);
    return image;
  };
  const QImage fresh = draw(0.99999, QPoint());
  const QImage first = draw(1.0, QPoint());
  const QImage again = draw(1.0, QPoint());
  const QImage moved = draw(1.0, QPoint(7, -3));
  ASSERT_FALSE(extent(fresh).isNull());
  auto largestStep = [](const QImage& a, const QImage& b, QPoint shift) {
    int largest = 0;
    for (int y = 8; y < a.height() - 8; ++y)
      for (int x = 8; x < a.width() - 8; ++x) {
        const QRgb p = a.pixel(x, y);
        const QRgb q = b.pixel(x + shift.x(), y + shift.y());
        largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                            std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      }
    return largest;
  };
  EXPECT_LE(largestStep(fresh, first, QPoint()), 1);
  EXPECT_EQ(largestStep(first, again, QPoint()), 0);
  EXPECT_EQ(largestStep(first, moved, QPoint(7, -3)), 0);
  EXPECT_EQ(extent(first), extent(again));
}

TEST(CaptionDrawing, WholeTextPositionsAndBox) {
  CaptionStyle s = plainStyle();
  s.fontSize = 54;
  s.marginV = 0.08;
  const auto block = [&](CaptionPosition position, const char* text) {
    s.position = position;
    QImage image = canvas();
    QPainter painter(&image);
    drawCaptionText(&painter, QString::fromUtf8(text), s, 1920, 1080, 1.0);
    return extent(image);
  };
  // "Ég" reaches close to the line's ascent and descent, so the ink stands for the block.
  const QRect bottom = block(CaptionPosition::Bottom, "Ég\nÉg");
  EXPECT_NEAR(bottom.bottom() + 1, 1080 - 86.4, 8);
  EXPECT_LE(bottom.bottom() + 1, 1080 - 86.4);
  const QRect top = block(CaptionPosition::Top, "Ég\nÉg");
  EXPECT_NEAR(top.top(), 86.4, 8);
  EXPECT_GE(top.top(), 86);
  const QRect middle = block(CaptionPosition::Middle, "Ég\nÉg");
  EXPECT_NEAR(middle.center().y(), 540, 8);
  EXPECT_EQ(middle.height(), top.height());
  // An empty line in the middle keeps its height.
  EXPECT_GT(block(CaptionPosition::Top, "Ég\n\nÉg").height(), top.height() + 40);

  const auto boxAlpha = [&](double opacity, const char* text) {
    s.position = CaptionPosition::Middle;
    s.background = true;
    s.backgroundColor = QStringLiteral("#000000");
    s.backgroundOpacity = opacity;
    QImage image = canvas();
    QPainter painter(&image);
    drawCaptionText(&painter, QString::fromUtf8(text), s, 1920, 1080, 1.0);
    painter.end();
    return std::make_pair(qAlpha(image.pixel(960, 540 - 30)), extent(image));
  };
  EXPECT_EQ(boxAlpha(1.5, "Hello").first, 255);
  EXPECT_TRUE(extent(canvas()).isNull());
  // -0.2: no box, only the text.
  const auto none = boxAlpha(-0.2, "Hello");
  EXPECT_EQ(none.second, boxAlpha(0.0, "Hello").second);
  // A text of spaces: one empty line, a box 2 x pad wide; an empty text: nothing at all.
  const double pad = QFontMetricsF(makeTextFont(kFont, 500, false, 54)).height() * 0.25;
  EXPECT_NEAR(boxAlpha(1.0, "   ").second.width(), 2 * pad, 1.5);
  EXPECT_TRUE(boxAlpha(1.0, "").second.isNull());
}

TEST(CaptionDrawing, WordTimedTakesThePathItNeeds) {
  const SubtitleItem plain = item("Hello there", 50);
  CaptionStyle s = plainStyle();
  EXPECT_FALSE(captionNeedsWordTiming(plain, s));
  for (const auto& change : std::vector<std::function<void(SubtitleItem&, CaptionStyle&)>>{
           [](SubtitleItem&, CaptionStyle& c) { c.animation = QStringLiteral("pop"); },
           [](SubtitleItem&, CaptionStyle& c) { c.uppercase = true; },
           [](SubtitleItem& i, CaptionStyle&) { i.key = QStringList{QStringLiteral("there")}; },
           [](SubtitleItem&, CaptionStyle& c) { c.shadow = 0.08; },
           [](SubtitleItem&, CaptionStyle& c) { c.glow = true; }}) {
    SubtitleItem i = plain;
    CaptionStyle c = s;
    change(i, c);
    EXPECT_TRUE(captionNeedsWordTiming(i, c));
  }
  // A text of spaces draws nothing on the word-timed path, not even a box.
  s.animation = QStringLiteral("highlight");
  s.background = true;
  EXPECT_TRUE(extent(drawn(item("   ", 50), s, 0)).isNull());
}

TEST(CaptionDrawing, WordTimedProbes) {
  // Two words, the second spoken from frame 10 of 20.
  const SubtitleItem two = item("aaaa bbbb", 20, {0, 10});
  CaptionStyle none = plainStyle();
  none.animation = QStringLiteral("unknown");  // word-timed, without an effect
  const QRect full = extent(drawn(two, none, 12));
  ASSERT_FALSE(full.isNull());
  const QFontMetricsF m(makeTextFont(kFont, 500, false, 50));
  const double a = m.horizontalAdvance(QStringLiteral("bbbb"));

  {  // Shadow 0.08 at 50 px: 4 px right and down, in the outline colour.
    CaptionStyle s = none;
    s.shadow = 0.08;
    const QImage image = drawn(two, s, 12);
    const QRect red = extent(image, reddish);
    EXPECT_NEAR(red.right(), full.right() + 4, 1);
    EXPECT_NEAR(red.bottom(), full.bottom() + 4, 1);
    EXPECT_NEAR(red.left(), full.left() + 4, 1);
  }
  {  // Reveal: before the second word only the first, at its place in the whole centred line.
    CaptionStyle s = none;
    s.animation = QStringLiteral("reveal");
    const QRect shown = extent(drawn(two, s, 5));
    EXPECT_EQ(shown.left(), full.left());
    EXPECT_LT(shown.right(), full.center().x());
  }
  {  // Pop, 0.12 s (3 frames at 25 fps) into the second word: 1.096x, the line wider by as much.
    CaptionStyle s = none;
    s.animation = QStringLiteral("pop");
    const QRect popped = extent(drawn(two, s, 13));
    EXPECT_NEAR(popped.width() - full.width(), 0.096 * a, 3);
    EXPECT_LT(popped.left(), full.left());  // the other word moved aside
    EXPECT_FALSE(extent(drawn(two, s, 13), reddish).isNull());  // the spoken word highlighted
  }
  {  // Bounce: the word starts at 55 %.
    CaptionStyle s = none;
    s.animation = QStringLiteral("bounce");
    const SubtitleItem one = item("bbbb", 20, {0});
    const QRect start = extent(drawn(one, s, 0));
    const QRect settled = extent(drawn(one, s, 10));
    EXPECT_NEAR(double(start.width()) / settled.width(), 0.55, 0.03);
  }
  {  // Type: 3 letters of 5 at progress 0.5, and the cursor in the highlight colour.
    CaptionStyle s = none;
    s.animation = QStringLiteral("type");
    const QImage image = drawn(item("abcde", 10, {0}), s, 5);
    const QRect letters = extent(image, whiteish);
    EXPECT_NEAR(letters.width(), extent(drawn(item("abc", 10, {0}), none, 5), whiteish).width(), 1);
    const QRect cursor = extent(image, reddish);
    ASSERT_FALSE(cursor.isNull());
    EXPECT_GT(cursor.left(), letters.right());
  }
  {  // Wipe at 0.5: the left half of the word's box in the highlight colour; on a Hebrew line the right.
    CaptionStyle s = none;
    s.animation = QStringLiteral("wipe");
    for (const char* text : {"wwww", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"}) {
      SCOPED_TRACE(text);
      const QImage image = drawn(item(text, 10, {0}), s, 5);
      const QRect all = extent(image);
      const QRect red = extent(image, reddish);
      const QRect white = extent(image, whiteish);
      ASSERT_FALSE(red.isNull());
      ASSERT_FALSE(white.isNull());
      const bool rtl = QString::fromUtf8(text).isRightToLeft();
      EXPECT_NEAR(red.width(), all.width() / 2.0, 4);
      if (rtl) {
        EXPECT_NEAR(red.right(), all.right(), 1);
        EXPECT_LT(white.left(), red.left());
      } else {
        EXPECT_NEAR(red.left(), all.left(), 1);
        EXPECT_GT(white.right(), red.right());
      }
    }
  }
  {  // Dim: later words at 35 % opacity.
    CaptionStyle s = none;
    s.animation = QStringLiteral("dim");
    const QImage image = drawn(two, s, 2);
    int strongest = 0;
    for (int y = full.top(); y <= full.bottom(); ++y)
      for (int x = full.center().x() + 10; x <= full.right(); ++x) strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    EXPECT_NEAR(strongest, 89, 2);
  }
  {  // A key word: 1.15x wide in the key colour; capitals keep it matching.
    SubtitleItem keyed = two;
    keyed.key = QStringList{QStringLiteral("BBBB!")};
    CaptionStyle s = none;
    s.animation.clear();
    const QImage image = drawn(keyed, s, 2);
    const QRect green = extent(image, [](QRgb p) { return qAlpha(p) > 200 && qGreen(p) > 200 && qRed(p) < 60; });
    ASSERT_FALSE(green.isNull());
    const QRect plainWord = extent(drawn(two, none, 2), whiteish).adjusted(0, 0, 0, 0);
    EXPECT_NEAR(green.width(), 1.15 * m.boundingRect(QStringLiteral("bbbb")).width(), 4);
    EXPECT_GT(plainWord.width(), 0);
    s.uppercase = true;
    EXPECT_FALSE(extent(drawn(keyed, s, 2), [](QRgb p) { return qAlpha(p) > 200 && qGreen(p) > 200 && qRed(p) < 60; }).isNull());
  }
  {  // Glow only round a highlighted word: none with "box".
    CaptionStyle s = none;
    s.animation = QStringLiteral("highlight");
    s.glow = true;
    const QRect glowing = extent(drawn(two, s, 12));
    EXPECT_GT(glowing.right(), full.right() + 3);
    EXPECT_EQ(glowing.left(), full.left());
    s.animation = QStringLiteral("reveal");
    EXPECT_EQ(extent(drawn(two, s, 12)), full);
  }
}

// Word-timed captions keep each drawn word as a picture: every frame, drawn again or with the
// painter moved by whole pixels, over nothing or over a busy picture, matches drawing it afresh (a
// painter at an opacity a hair under 1 draws afresh) up to a step of rounding, for every animation.
TEST(CaptionDrawing, KeptWordsLookLikeWordsDrawnAfresh) {
  // Half a 1080p frame at scale 0.5, to keep the test quick.
  QImage busy(960, 540, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < busy.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(busy.scanLine(y));
    for (int x = 0; x < busy.width(); ++x) row[x] = qRgb((x * 7 + y * 3) & 255, (x * y) & 255, (x ^ y) & 255);
  }
  auto largestStep = [](const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
      const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
      const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
      for (int x = 0; x < a.width(); ++x)
        largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                            std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
    }
    return largest;
  };
  SubtitleItem words = item("kept words look\nlike fresh ones", 60, {0, 10, 20, 30, 40});
  words.key = QStringList{QStringLiteral("look")};
  for (const char* animation : {"pop", "highlight", "box", "reveal", "bounce", "single", "wipe", "dim", "type", ""}) {
    SCOPED_TRACE(animation);
    CaptionStyle s = plainStyle();
    s.animation = QString::fromUtf8(animation);
    s.outlineWidth = 3;
    s.shadow = 0.08;
    s.glow = true;
    s.background = std::string_view(animation) == "box";
    for (const bool overBusy : {false, true}) {
      auto draw = [&](qint64 frame, double opacity, QPoint offset) {
        // Moved by `offset`, over the busy picture moved as much, then moved back.
        QImage image = overBusy ? busy.copy(QRect(-offset, busy.size())) : canvas(960, 540);
        QPainter painter(&image);
        painter.setOpacity(opacity);
        painter.translate(offset);
        drawSubtitleItem(&painter, words, s, frame, 960, 540, 0.5, 25);
        painter.end();
        return offset.isNull() ? image : image.copy(QRect(offset, image.size()));
      };
      for (const qint64 frame : {0, 11, 15, 25, 44}) {
        SCOPED_TRACE(frame);
        const QImage kept = draw(frame, 1.0, QPoint());
        ASSERT_FALSE(extent(kept).isNull());
        EXPECT_LE(largestStep(draw(frame, 0.99999, QPoint()), kept), overBusy ? 2 : 1);
        EXPECT_EQ(largestStep(draw(frame, 1.0, QPoint()), kept), 0);
        const QRect inside(8, 8, 940, 520);
        EXPECT_EQ(largestStep(draw(frame, 1.0, QPoint(-5, -3)).copy(inside), kept.copy(inside)), 0);
      }
    }
  }
}

// The missing word pictures of a frame are painted on however many paint threads there are, in
// whatever order they take them, from a thread of their pool or another: a pop caption played from
// new (its earlier pictures pushed out by other captions) comes out the same on one thread, the
// usual count and many, and when drawn from a task of the pool itself.
TEST(CaptionDrawing, WordPicturesDoNotDependOnTheThreads) {
  SubtitleItem words = item("one glowing word pops\nwhile the others move", 60, {0, 8, 16, 24, 32, 40, 48});
  words.key = QStringList{QStringLiteral("others")};
  CaptionStyle s = plainStyle();
  s.animation = QStringLiteral("pop");
  s.outlineWidth = 3;
  s.shadow = 0.08;
  s.glow = true;
  QThreadPool* pool = QThreadPool::globalInstance();
  const int usual = pool->maxThreadCount();
  const auto play = [&] {
    // More captions than the drawer keeps layouts for, so that nothing of the pop caption is kept.
    for (int other = 0; other < 20; ++other) drawn(item(QByteArray::number(other).constData(), 10, {0}), s, 0);
    std::vector<QImage> frames;
    for (qint64 frame = 0; frame < 30; ++frame) {
      QImage image = canvas(960, 540);
      QPainter painter(&image);
      drawSubtitleItem(&painter, words, s, frame, 960, 540, 0.5, 30);
      painter.end();
      frames.push_back(image);
    }
    return frames;
  };
  const std::vector<QImage> first = play();
  ASSERT_FALSE(extent(first[10]).isNull());
  struct Case {
    int threads;
    bool fromPool;
  };
  for (const Case c : {Case{1, false}, Case{usual, false}, Case{8, false}, Case{1, true}, Case{usual, true}}) {
    SCOPED_TRACE(testing::Message() << c.threads << (c.fromPool ? " threads, from the pool" : " threads"));
    pool->setMaxThreadCount(c.threads);
    std::vector<QImage> frames;
    if (c.fromPool) {
      QSemaphore done;
      pool->start([&] {
        frames = play();
        done.release();
      });
      done.acquire();
    } else {
      frames = play();
    }
    ASSERT_EQ(frames.size(), first.size());
    for (std::size_t f = 0; f < frames.size(); ++f) EXPECT_TRUE(frames[f] == first[f]) << "frame " << f;
  }
  pool->setMaxThreadCount(usual);
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// Outlines and fills laid down piece by piece, all outlines first or each piece whole in any order,
// show exactly the pixels of the whole path drawn at once, for thin and thick pens, painters moved
// by fractions of a pixel, scaled and turned, and glyphs with holes; pieces split only where their
// pixels stay apart.
TEST(CaptionDrawing, PathPiecesDrawLikeTheWholePath) {
  struct Case {
    const char* text;
    double pixels;
    double pen;
    QTransform device;
    std::size_t pieces;  // 0: not checked
  };
  const Case cases[] = {
      {"The quick brown fox jumps", 24, 2.7, QTransform(), 5},
      {"over the lazy dog again", 24, 2.7, QTransform::fromTranslate(0.37, 0.61), 5},
      {"boo bob odd", 48, 0, QTransform(), 0},
      {"a b c", 30, 40, QTransform(), 1},
      {"wide   gaps", 36, 6, QTransform().translate(3.25, 1.5).scale(1.5, 1.5), 2},
      {"turned words here", 28, 4, QTransform().translate(200, 40).rotate(12), 0},
      {"Straße ÅØ äöü 123", 32, 3, QTransform(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QFont sized = makeTextFont(kFont, 500, false, c.pixels);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addText(QPointF(20.3, 2 * c.pixels + 0.45), sized, QString::fromUtf8(c.text));
    path.addText(QPointF(31.7, 3.4 * c.pixels + 0.2), sized, QString::fromUtf8(c.text));
    const std::vector<QPainterPath> pieces = separatePathPieces(path, c.pen / 2, c.device);
    if (c.pieces) {
      EXPECT_EQ(pieces.size(), 2 * c.pieces - (c.pieces == 1 ? 1 : 0));
    }
    const QPen pen(QBrush(QColor(255, 0, 0, 230)), c.pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const auto draw = [&](const std::vector<QPainterPath>& paths) {
      QImage image = canvas(960, 400);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setTransform(c.device);
      if (c.pen > 0) {
        for (const QPainterPath& p : paths) painter.strokePath(p, pen);
      }
      for (const QPainterPath& p : paths) painter.fillPath(p, QColor(255, 255, 255, 240));
      return image;
    };
    const QImage whole = draw({path});
    ASSERT_FALSE(extent(whole).isNull());
    EXPECT_TRUE(draw(pieces) == whole);
    // Each piece outlined and filled on its own, in any order (as the kernel threads do): the same.
    QImage each = canvas(960, 400);
    {
      QPainter painter(&each);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setTransform(c.device);
      for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        if (c.pen > 0) painter.strokePath(*it, pen);
        painter.fillPath(*it, QColor(255, 255, 255, 240));
      }
    }
    EXPECT_TRUE(each == whole);
  }
  EXPECT_TRUE(separatePathPieces(QPainterPath(), 1, QTransform()).empty());
}

}  // namespace
}  // namespace kd
