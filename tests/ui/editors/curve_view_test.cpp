// The keyframe curve view: the list of curves, ranges and zoom, painting, and the gestures that edit
// keys (one undo step each, refused on a locked track).

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "editors_fixture.h"
#include "model/keyframes.h"
#include "ui/editors/curve_view.h"
#include "ui/inspector/editor_parts_install.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

using test::EditorsFixture;

using test::trackOf;

// Sends one synthetic mouse event straight to the widget, so the view has handled it when the call
// returns. It follows Qt's own reporting: a release has no button held any more, and a move names
// no button as its cause but lists the held one. A drag is therefore a press, some moves and a
// release, and a middle-button drag must pass its button on each move, since the default is the
// left one.
void mouse(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button, buttons, mods);
  QCoreApplication::sendEvent(w, &event);
}

// A 101-frame clip whose view is fitted to 100 frames: 10 pixels a frame at width 1076.
struct CurveFixture {
  // Members are built in this order and destroyed in reverse: the view takes a pointer to the
  // document in `f`, so `f` has to come first.
  EditorsFixture f{{101}};
  CurveView view{f.document.get(), nullptr};
  QString id = f.clips[0];
  explicit CurveFixture(KeyframeTrack opacity, int width = 1076, int height = 300) {
    installInspectorEditorParts();
    // The keys are in the model before the view gets its clip. This edit is an undo step too, so
    // the tests read steps() after construction and compare with that number.
    f.change(id, [&](Clip& c) { c.keyframes[param::Opacity] = opacity; });
    // The plot is 76 pixels narrower than the view, so width 1076 leaves 1000 pixels for the 100
    // frames between frame 0 and frame 100.
    view.resize(width, height);
    view.setClip(id);
    view.setCurves(keyframeCurves(f.clip(id)), 0);
  }
  // The frame must hold a key of the current curve: without one keyPoint is empty and may not be
  // dereferenced. Take the point before a gesture that moves the key away from its frame.
  QPointF at(qint64 frame) const { return *view.keyPoint(frame); }
  // Rebuilds the curves from the model and keeps the current index. The fixture connects nothing
  // to the document, so a test calls this itself after an edit, and the index must still fit the
  // new list.
  void refresh() { view.setCurves(keyframeCurves(f.clip(id)), view.currentIndex()); }
  // Reads the model and not the view, so it shows what a gesture really stored. The clip must
  // still have an opacity track.
  std::vector<qint64> frames() const {
    std::vector<qint64> out;
    for (const Keyframe& k : f.clip(id).keyframes.at(param::Opacity)) out.push_back(k.frame);
    return out;
  }
};

TEST(CurveViewTest, CurvesOfAClip) {
  Clip clip;
  clip.duration = 100;
  // Both scale parameters get the very same track, which is what lets them share one curve.
  const KeyframeTrack scale = trackOf({{0, 1}, {50, 2}});
  clip.keyframes[param::ScaleX] = scale;
  clip.keyframes[param::ScaleY] = scale;
  clip.keyframes[param::Opacity] = trackOf({{0, 1}, {40, 1}});
  std::vector<KeyframeCurve> curves = keyframeCurves(clip);
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(curves[0].name, "Scale");
  EXPECT_EQ(curves[0].params, QStringList({param::ScaleX, param::ScaleY}));
  EXPECT_EQ(curves[0].color, QColor(0xe3a23b));
  EXPECT_EQ(curves[1].name, "Opacity");
  EXPECT_EQ(curves[1].color, QColor(0x5fb8e8));

  // One handle is enough to part them: frames and values are still equal, but a shared curve could
  // no longer show both easings.
  clip.keyframes[param::ScaleY].keys[0].handles.x1 = 0.3;
  curves = keyframeCurves(clip);
  ASSERT_EQ(curves.size(), 3u);
  EXPECT_EQ(curves[0].name, "Width");
  EXPECT_EQ(curves[1].name, "Height");

  // A deleted mask's track, an effect track without its effect, and the palette wrapping at eight.
  Clip many;
  // Nine tracks in all, seven of known parameters and two whose owner is missing. The orphaned
  // ones are still listed, after the others: the effect track under its raw id with display scale
  // 1, the mask track under a readable name.
  many.duration = 10;
  for (const QString& id : {param::PositionX, param::PositionY, param::Rotation, param::Opacity, param::AudioVolume,
                            param::AudioPan, param::TextReveal})
    many.keyframes[id] = trackOf({{0, 0}, {5, 1}});
  many.keyframes[QStringLiteral("mask.gone.feather")] = trackOf({{0, 0}});
  many.keyframes[QStringLiteral("fx.gone.amount")] = trackOf({{0, 0}});
  curves = keyframeCurves(many);
  ASSERT_EQ(curves.size(), 9u);
  EXPECT_EQ(curves[7].name, "fx.gone.amount");
  EXPECT_EQ(curves[7].displayScale, 1);
  EXPECT_EQ(curves[8].name, "Mask: feather");
  // Index 7 is the eighth curve, and it starts again with the colour of the first.
  EXPECT_EQ(curves[7].color, curves[0].color);
}

TEST(CurveViewTest, ValueRangesAndZoomLimits) {
  // A flat curve has no height of its own, so the range comes from padding alone: 0.1 on either
  // side of an opacity of 1, but 1 on either side of a position of 0.
  CurveFixture flat(trackOf({{0, 1.0}, {50, 1.0}}));
  auto [lo, hi] = flat.view.autoValueRange();
  EXPECT_NEAR(lo, 0.9, 1e-12);
  EXPECT_NEAR(hi, 1.1, 1e-12);
  flat.f.change(flat.id, [](Clip& c) {
    // Opacity has to go, so that the position curve is the only one and index 0, which refresh()
    // keeps, points to it.
    c.keyframes.erase(param::Opacity);
    c.keyframes[param::PositionX] = trackOf({{0, 0}, {50, 0}});
  });
  flat.refresh();
  std::tie(lo, hi) = flat.view.autoValueRange();
  EXPECT_DOUBLE_EQ(lo, -1);
  EXPECT_DOUBLE_EQ(hi, 1);

  // setViewRange on a 101-frame clip: spans 4..100, clamped into the clip; the whole clip is fit.
  struct Case {
    // How the cases come out: 10..11 is too short and grows to 4 frames from its start, giving
    // 10..14; -5..20 keeps its 25 frames and slides to 0..25; 90..120 keeps its 30 and slides back
    // to 70..100.
    double a, b, start, end;
  } cases[] = {{10, 11, 10, 14}, {-5, 20, 0, 25}, {90, 120, 70, 100}, {0, 100, 0, 0}, {30, 60, 30, 60}};
  for (const Case& c : cases) {
    flat.view.setViewRange(c.a, c.b);
    const auto [f0, span] = flat.view.visibleFrameRange();
    // An end of 0 marks the case that must return to fit. It can't clash with a real range,
    // because the shortest one is 4 frames long and starts at 0 or later.
    if (c.end == 0) {
      EXPECT_FALSE(flat.view.isZoomed()) << c.a;
    } else {
      EXPECT_DOUBLE_EQ(f0, c.start) << c.a;
      EXPECT_DOUBLE_EQ(f0 + span, c.end) << c.a;
    }
  }
  // The spy starts after the loop, so it counts just the two calls below, one signal each. The
  // view stands at 30..60 here, so the first call is a real change.
  QSignalSpy changed(&flat.view, &CurveView::viewChanged);
  flat.view.setViewRange(10, 20);
  flat.view.zoomTime(false, 100, 0);
  EXPECT_FALSE(flat.view.isZoomed()) << "zooming out past the clip returns to fit";
  EXPECT_EQ(changed.count(), 2);
}

TEST(CurveViewTest, GridLabelsAndTicks) {
  QStringList labels;
  // The grid works in the curve's own units: 0..1 is divided in steps of 0.2, and only the label
  // turns 0.2 into 20 %.
  for (double v : curveGridValues(0, 1)) labels << curveGridLabel(v * 100) + QStringLiteral("%");
  EXPECT_EQ(labels, QStringList({"0%", "20%", "40%", "60%", "80%", "100%"}));
  // 300 frames at 30 fps in a 420-pixel view (plot width 344): a tick every 5 s.
  const std::vector<double> ticks = curveGridSeconds(0, 299, 300, 30, 344);
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_EQ(curveGridLabel(ticks[1]), "0") << "the first tick lies one step before the range";
  EXPECT_EQ(curveGridLabel(ticks[2]), "5");
  // A step far below the resolution of huge values still ends.
  EXPECT_LE(curveGridValues(1e20, 1e20 + 1).size(), 200u);
  EXPECT_LE(curveGridSeconds(1e18, 1e18 + 1, 2, 30, 344).size(), 200u);
}

// Declared early because the painting test uses it before its definition further down. The default
// for `mods` stands here and may not be repeated there.
void wheel(QWidget* w, QPointF at, int dy, Qt::KeyboardModifiers mods = Qt::NoModifier);

TEST(CurveViewTest, PaintsEmptyStateAndKeys) {
  EditorsFixture f({101});
  CurveView empty(f.document.get(), nullptr);
  empty.resize(420, 220);
  // grab() renders the widget without showing it, so the painting tests need no visible window.
  const QImage none = empty.grab().toImage();
  EXPECT_EQ(none.pixelColor(5, 5), theme()[3]);
  bool text = false;
  // Looks at 40 rows around the middle of the 220-pixel height and stops at the first pixel that
  // isn't background, so the test depends on neither the font nor the wording.
  for (int x = 0; x < none.width() && !text; ++x)
    for (int y = 90; y < 130 && !text; ++y) text = none.pixelColor(x, y) != theme()[3];
  EXPECT_TRUE(text) << "the hint is drawn";

  CurveFixture c(trackOf({{10, 0.2}, {50, 0.9}, {90, 0.4}}), 600, 300);
  c.f.change(c.id, [](Clip& clip) {
    clip.keyframes[param::PositionX] = trackOf({{0, -100}, {60, 200}, {100, 0}});
    clip.keyframes[param::Opacity].keys[1].easing = Easing::Bezier;
  });
  // With the position track added, opacity is at index 1. It must be the current curve, since
  // at(50) below needs a key on frame 50 and the position track has none there.
  c.view.setCurves(keyframeCurves(c.f.clip(c.id)), 1);
  c.view.setPlayhead(50);
  c.view.selectKey(50, true);
  const QImage keys = c.view.grab().toImage();
  // The playhead runs through this very pixel, so the check also shows that the key is drawn on
  // top of it.
  const QPointF p = c.at(50);
  EXPECT_EQ(keys.pixelColor(p.toPoint()), theme()[9]) << "the selected key at the playhead is an accent diamond";

  // Zoomed in about the middle key (the outer ones leave the view), the keys in view are drawn as in
  // the fitted view.
  c.view.selectKeys({});
  // The colour of the unselected key in the fitted view is kept as the reference for the zoomed
  // view.
  const QColor unselected = c.view.grab().toImage().pixelColor(c.at(50).toPoint());
  c.view.selectKey(50, true);
  // Each notch shows 80 % of the span, so three lead from 100 to 51.2 frames. On the 524-pixel
  // plot key 90 then lies about 409 pixels right of key 50, outside the view. Key 50 stays under
  // the pointer.
  for (int notch = 0; notch < 3; ++notch) wheel(&c.view, c.at(50), 120);
  ASSERT_GT(c.at(90).x(), c.view.width() + 8.0);
  EXPECT_EQ(c.view.grab().toImage().pixelColor(c.at(50).toPoint()), theme()[9]);
  c.view.selectKeys({});
  EXPECT_EQ(c.view.grab().toImage().pixelColor(c.at(50).toPoint()), unselected);
  // Without this the comparison above could pass on bare background in both pictures.
  EXPECT_NE(unselected, theme()[3]);
}

// A reference curve is drawn one run of rows per pixel column; it must cover the rows the plain drawing
// (one antialiased path through the samples, pen 1.2 at alpha 90) covers, column by column.
TEST(CurveViewTest, ReferenceCurvesCoverThePlainPathColumnByColumn) {
  // The shapes differ in how many rows they fill in a column: a gentle slope, jumps within one
  // frame (about 7 pixels wide here), no height at all, and turning points.
  const std::vector<std::pair<const char*, KeyframeTrack>> shapes = {
      {"ramp", trackOf({{0, 0}, {100, 1}})},
      {"steep steps", trackOf({{0, 0}, {30, 0}, {31, 5}, {60, 5}, {61, -3}, {100, -3}})},
      {"flat", trackOf({{0, 2}, {100, 2}})},
      {"wave", [] {
         KeyframeTrack t;
         // 51 keys, two frames apart. One period of the sine is about 21 frames, so nearly five
         // waves fit into the clip.
         for (int k = 0; k <= 100; k += 2) t.setKey(k, std::sin(k * 0.3));
         return t;
       }()},
  };
  for (const auto& [name, shape] : shapes) {
    SCOPED_TRACE(name);
    CurveFixture c(trackOf({{10, 0.2}, {90, 0.8}}), 800, 300);
    c.f.change(c.id, [&](Clip& clip) { clip.keyframes[param::PositionX] = shape; });
    std::vector<KeyframeCurve> curves = keyframeCurves(c.f.clip(c.id));
    // Both curves are looked up by their first parameter, so the test doesn't rely on their order
    // in the list. The iterators point into `curves`, which must stay unchanged while they are
    // used.
    const auto opacity = std::find_if(curves.begin(), curves.end(),
                                      [](const KeyframeCurve& k) { return k.params.front() == param::Opacity; });
    const auto reference = std::find_if(curves.begin(), curves.end(),
                                        [](const KeyframeCurve& k) { return k.params.front() == param::PositionX; });
    ASSERT_TRUE(opacity != curves.end() && reference != curves.end());
    // Two pictures with the same current curve: the reference curve is their only difference, so a
    // pixel that changes belongs to it.
    c.view.setCurves({*opacity}, 0);
    const QImage without = c.view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    c.view.setCurves({*opacity, *reference}, 0);
    const QImage with = c.view.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The plain drawing, from the samples as the view takes them.
    double lo = shape.front().value, hi = lo;
    for (const Keyframe& key : shape) {
      lo = std::min(lo, key.value);
      hi = std::max(hi, key.value);
    }
    // A quarter of the height is added at the top and at the bottom, or 1 for a flat curve: the
    // ramp 0..1 gets -0.25..1.25, the flat 2 gets 1..3. The lower bound of 1e-9 keeps the division
    // by hi - lo below away from zero.
    const double pad = std::max(0.25 * (hi - lo) + (hi - lo < 1e-9 ? 1.0 : 0.0), 1e-9);
    lo -= pad;
    hi += pad;
    const QRectF plot = c.view.plotRect();
    const auto [f0, span] = c.view.visibleFrameRange();
    // One interval for each pixel of plot width, hence n + 1 points including both ends.
    const int n = std::max(int(plot.width()), 2);
    QPainterPath path;
    for (int i = 0; i <= n; ++i) {
      const double f = f0 + i * span / n;
      // The value is turned upside down, because y grows downwards: `lo` lies on the bottom edge
      // of the plot and `hi` on the top.
      const QPointF p(c.view.frameToX(f), plot.top() + plot.height() - (shape.valueAt(f) - lo) / (hi - lo) * plot.height());
      if (i == 0)
        path.moveTo(p);
      else
        path.lineTo(p);
    }
    // Painting starts from the picture without the reference, so both candidates can be compared
    // with the same background.
    QImage plain = without;
    {
      QPainter painter(&plain);
      painter.setRenderHint(QPainter::Antialiasing);
      // Leaves out the columns left of 52, the last 8 columns and the 18 rows at the bottom. At
      // 800 x 300 that is x from 52 to 792 and y up to 282.
      painter.setClipRect(QRectF(52, 0, plain.width() - 60, plain.height() - 18));
      QColor color = reference->color;
      color.setAlpha(90);
      painter.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPath(path);
    }
    auto inked = [&](const QImage& image, int x, int y) {
      // Adds up the change in the three colour channels. Up to 12 counts as no ink, which leaves
      // out the faintest edges of the antialiasing.
      const QRgb a = image.pixel(x, y), b = without.pixel(x, y);
      return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 12;
    };
    // Columns where the current curve, drawn over the reference, hides it are left out. Elsewhere the
    // run lies within the rows the plain path touches and covers most of them: a steep stretch is a
    // pixel column wide where the plain path spreads its pen over two.
    const QColor current = opacity->color;
    auto currentNear = [&](int x, int from, int to) {
      // Searches the picture without the reference, three rows beyond the run on both sides and
      // kept inside the image. A summed channel distance below 90 counts as the current curve's
      // colour, so its softened edges match too.
      for (int y = std::max(0, from - 3); y <= std::min(without.height() - 1, to + 3); ++y) {
        const QColor p = without.pixelColor(x, y);
        if (std::abs(p.red() - current.red()) + std::abs(p.green() - current.green()) + std::abs(p.blue() - current.blue()) < 90)
          return true;
      }
      return false;
    };
    int columns = 0, differing = 0;
    for (int x = int(plot.left()) + 2; x < int(plot.right()) - 2; ++x) {
      // Index 0 is the view's drawing and index 1 the plain path; -1 means no ink yet. Just the
      // first and last inked rows are kept, so a gap between them isn't noticed.
      int top[2] = {-1, -1}, bottom[2] = {-1, -1};
      for (int y = 0; y < with.height() - 18; ++y)
        for (int k = 0; k < 2; ++k)
          if (inked(k ? plain : with, x, y)) {
            if (top[k] < 0) top[k] = y;
            bottom[k] = y;
          }
      // Skips columns in which the plain path leaves no ink, as there is nothing to compare with.
      if (top[1] < 0 || currentNear(x, top[1], bottom[1])) continue;
      ++columns;
      // One row of tolerance at each end. A column that the view left empty counts as differing.
      const bool inside = top[0] >= 0 && top[0] >= top[1] - 1 && bottom[0] <= bottom[1] + 1;
      // At least half of the plain path's rows, rounded down: a plain run of 10 rows asks for 5,
      // one of 3 rows for 1.
      const bool most = bottom[0] - top[0] + 1 >= (bottom[1] - top[1] + 1) / 2;
      if (!inside || !most) ++differing;
    }
    // About 720 columns are examined. This guards against a pass in which nearly all of them were
    // skipped.
    EXPECT_GT(columns, 600);
    // One column in a hundred may differ, for instance 7 of 700.
    EXPECT_LE(differing, columns / 100) << differing << " of " << columns << " columns differ";
  }
}

TEST(CurveViewTest, ShiftDragMovesSelectedKeysInOneStep) {
  CurveFixture c(trackOf({{10, 0.1}, {20, 0.9}, {30, 0.5}, {33, 0.2}}));
  c.view.setSelection({10, 20, 30}, 30, true);
  const int before = c.f.steps();
  const QPointF start = c.at(30);
  mouse(&c.view, QEvent::MouseButtonPress, start);
  // The pointer goes 50 pixels or 5 frames to the right, but the unselected key on 33 stops key 30
  // at 32. The whole selection stops with it, so 10 and 20 also move by just 2 and the spacing
  // stays.
  for (int dx = 10; dx <= 50; dx += 10)
    mouse(&c.view, QEvent::MouseMove, start + QPointF(dx, 3), Qt::LeftButton, Qt::ShiftModifier);
  mouse(&c.view, QEvent::MouseButtonRelease, start + QPointF(50, 3));
  EXPECT_EQ(c.frames(), std::vector<qint64>({12, 22, 32, 33}));
  EXPECT_EQ(c.f.clip(c.id).keyframes.at(param::Opacity).keys[2].value, 0.5) << "Shift keeps the value";
  // Five moves and a release, yet one undo step: the steps of a drag are merged.
  EXPECT_EQ(c.f.steps(), before + 1);
  EXPECT_EQ(c.f.lastStep(), "Move Keyframes");
  EXPECT_EQ(c.view.selectedKeys(), std::set<qint64>({12, 22, 32}));
  EXPECT_EQ(c.view.activeKey(), std::make_pair(qint64(32), true));

  // The next drag of one key is a step of its own.
  c.refresh();
  c.view.selectKey(33, true);
  const QPointF last = c.at(33);
  mouse(&c.view, QEvent::MouseButtonPress, last);
  // Straight up, so the frame stays 33 and the value grows. The two moves must again merge, but
  // not with the drag before, or the count would stay at one step.
  mouse(&c.view, QEvent::MouseMove, last + QPointF(0, -30), Qt::LeftButton);
  mouse(&c.view, QEvent::MouseMove, last + QPointF(0, -60), Qt::LeftButton);
  mouse(&c.view, QEvent::MouseButtonRelease, last + QPointF(0, -60));
  EXPECT_EQ(c.f.steps(), before + 2);
  EXPECT_EQ(c.f.lastStep(), "Move Keyframe");
  EXPECT_GT(c.f.clip(c.id).keyframes.at(param::Opacity).keys[3].value, 0.2);
}

TEST(CurveViewTest, AddDeleteBandAndSeek) {
  CurveFixture c(trackOf({{10, 0.1}, {60, 0.9}}));
  const int before = c.f.steps();
  // Double-clicks are built by hand because they replace the press; the first one lands right on a
  // key.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, c.at(10), c.view.mapToGlobal(c.at(10)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&c.view, &dbl);
  EXPECT_EQ(c.f.steps(), before) << "no second key on an existing one";
  // Frame 40 lies between the two keys, so this double-click hits no key and adds one there.
  const QPointF empty(c.view.frameToX(40), 100);
  QMouseEvent add(QEvent::MouseButtonDblClick, empty, c.view.mapToGlobal(empty), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(&c.view, &add);
  EXPECT_EQ(c.f.lastStep(), "Add Keyframe");
  EXPECT_EQ(c.frames(), std::vector<qint64>({10, 40, 60}));
  c.refresh();
  EXPECT_EQ(c.view.selectedKeys(), std::set<qint64>({40}));

  // A band of at most 4 x 4 px selects nothing; a thin tall one selects what it crosses.
  QSignalSpy seeks(&c.view, &CurveView::seekRequested);
  const QPointF k = c.at(10);
  // The band is 4 x 3 pixels, within the limit. It still clears the selection, which was key 40.
  mouse(&c.view, QEvent::MouseButtonPress, k + QPointF(-2, -40));
  mouse(&c.view, QEvent::MouseMove, k + QPointF(2, -37));
  mouse(&c.view, QEvent::MouseButtonRelease, k + QPointF(2, -37));
  EXPECT_TRUE(c.view.selectedKeys().empty());
  // Just 2 pixels wide but 80 high, so it is past the limit in one direction, and that is enough.
  // It crosses key 10.
  mouse(&c.view, QEvent::MouseButtonPress, k + QPointF(-1, -40));
  mouse(&c.view, QEvent::MouseMove, k + QPointF(1, 40));
  mouse(&c.view, QEvent::MouseButtonRelease, k + QPointF(1, 40));
  EXPECT_EQ(c.view.selectedKeys(), std::set<qint64>({10}));
  ASSERT_FALSE(seeks.isEmpty());

  // Delete with nothing selected is left to others; with keys selected it is one step.
  c.view.selectKey(0, false);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  // A new key event counts as accepted. Ignoring it first means that it could be accepted
  // afterwards only if the view had claimed it.
  del.ignore();
  QCoreApplication::sendEvent(&c.view, &del);
  EXPECT_FALSE(del.isAccepted());
  c.view.selectKey(40, true);
  QKeyEvent del2(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(&c.view, &del2);
  EXPECT_EQ(c.f.lastStep(), "Delete Keyframe");
  EXPECT_EQ(c.frames(), std::vector<qint64>({10, 60}));

  // A click in the ruler seeks to that frame of the clip.
  seeks.clear();
  mouse(&c.view, QEvent::MouseButtonPress, QPointF(c.view.frameToX(25), c.view.height() - 10));
  mouse(&c.view, QEvent::MouseButtonRelease, QPointF(c.view.frameToX(25), c.view.height() - 10));
  ASSERT_EQ(seeks.count(), 1);
  // The view counts frames from the start of the clip, while the signal carries the position on
  // the timeline, so the start is added.
  EXPECT_EQ(seeks[0][0].toLongLong(), c.f.clip(c.id).start + 25);
}

TEST(CurveViewTest, EasingMenuAndLockedTrack) {
  CurveFixture c(trackOf({{10, 0.1}, {60, 0.9}}));
  c.f.change(c.id, [](Clip& clip) { clip.keyframes[param::Opacity].keys[0].easing = Easing::EaseIn; });
  InspectorPromptResponder responder;
  QStringList titles;
  // Stands in for the open menu: it notes the titles of the top level, looks through the submenus
  // for the entry and returns it as the user's choice.
  responder.menu = [&](QMenu* menu) -> QAction* {
    QAction* snappy = nullptr;
    for (QAction* a : menu->actions()) {
      titles << a->text();
      if (a->menu())
        for (QAction* e : a->menu()->actions())
          if (e->text() == "Snappy") snappy = e;
    }
    return snappy;
  };
  setInspectorPromptResponder(&responder);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, c.at(10).toPoint(), c.view.mapToGlobal(c.at(10).toPoint()));
  QCoreApplication::sendEvent(&c.view, &menu);
  // The responder lives on this function's stack and is reached through a global pointer, so it is
  // withdrawn as soon as the menu is done.
  setInspectorPromptResponder(nullptr);
  EXPECT_EQ(titles, QStringList({"Easing after this key", "Delete Keyframe"}));
  EXPECT_EQ(c.f.lastStep(), "Set Easing");
  const Keyframe& key = c.f.clip(c.id).keyframes.at(param::Opacity).keys[0];
  // The preset isn't an easing kind of its own: it is stored as a Bezier with fixed handles, and
  // the ease-in set above is gone.
  EXPECT_EQ(key.easing, Easing::Bezier);
  EXPECT_EQ(key.handles, (CubicBezier{0.16, 1, 0.3, 1}));

  // A locked track keeps its keys.
  c.f.setLocked(true);
  // Counted after the lock, because locking is an edit too.
  const int before = c.f.steps();
  c.refresh();
  c.view.selectKey(10, true);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(&c.view, &del);
  // Alt + Right would move the selected key. Like Delete it must leave the step count alone, and
  // the view keeps the reason in lastRefusal().
  QKeyEvent nudge(QEvent::KeyPress, Qt::Key_Right, Qt::AltModifier);
  QCoreApplication::sendEvent(&c.view, &nudge);
  EXPECT_EQ(c.f.steps(), before);
  EXPECT_EQ(c.view.lastRefusal(), "Track V1 is locked.");
  EXPECT_EQ(c.frames(), std::vector<qint64>({10, 60}));
}

void wheel(QWidget* w, QPointF at, int dy, Qt::KeyboardModifiers mods) {
  // The pixel delta stays empty and `dy` goes in as the angle delta, where 120 is one notch of a
  // common wheel.
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

TEST(CurveViewTest, WheelZoomAndMiddlePan) {
  CurveFixture c(trackOf({{10, 0.1}, {60, 0.9}}));
  // One notch toward the graph shows 80 % of the span around the frame under the pointer.
  const QPointF at(c.view.frameToX(50), 100);
  // Frame 50 is in the middle, so the view goes from 0..100 to 10..90.
  wheel(&c.view, at, 120);
  auto [f0, span] = c.view.visibleFrameRange();
  EXPECT_NEAR(span, 80, 1e-9);
  EXPECT_NEAR(c.view.frameToX(50), at.x(), 1e-9) << "the frame under the pointer stays put";
  // Middle drag pans the zoomed time range; in values only after Ctrl + wheel.
  const auto values = c.view.visibleValueRange();
  // 100 pixels to the left are a tenth of the plot, so the 80-frame view moves 8 frames on, to
  // 18..98, without reaching the clip's end. The 50 pixels downwards are ignored, as the values
  // still fit.
  mouse(&c.view, QEvent::MouseButtonPress, QPointF(500, 100), Qt::MiddleButton);
  mouse(&c.view, QEvent::MouseMove, QPointF(400, 150), Qt::MiddleButton);
  mouse(&c.view, QEvent::MouseButtonRelease, QPointF(400, 150), Qt::MiddleButton);
  const auto [g0, span2] = c.view.visibleFrameRange();
  EXPECT_NEAR(g0, f0 + 100.0 / 1000 * span, 1e-9);
  EXPECT_EQ(c.view.visibleValueRange(), values);
  wheel(&c.view, QPointF(500, 100), 120, Qt::ControlModifier);
  EXPECT_TRUE(c.view.isZoomed());
  const auto zoomed = c.view.visibleValueRange();
  EXPECT_NEAR(zoomed.second - zoomed.first, 0.8 * (values.second - values.first), 1e-9);
  // The same drag downwards now has an effect: the curve follows the pointer, so higher values
  // come into view at the lower edge.
  mouse(&c.view, QEvent::MouseButtonPress, QPointF(500, 100), Qt::MiddleButton);
  mouse(&c.view, QEvent::MouseMove, QPointF(500, 160), Qt::MiddleButton);
  mouse(&c.view, QEvent::MouseButtonRelease, QPointF(500, 160), Qt::MiddleButton);
  EXPECT_GT(c.view.visibleValueRange().first, zoomed.first);
  // F fits again.
  QKeyEvent fit(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier);
  QCoreApplication::sendEvent(&c.view, &fit);
  EXPECT_FALSE(c.view.isZoomed());
  (void)span2;
}

TEST(CurveViewTest, RefreshAfterUndoAndOutsideEdits) {
  CurveFixture c(trackOf({{10, 0.1}, {20, 0.5}, {60, 0.9}}));
  c.view.setSelection({10, 20}, 10, true);
  // The edit bypasses the view. Its selection goes by frame, so it doesn't follow the key to 14:
  // frame 10 drops out, and the active key passes to 20, which is left.
  c.f.change(c.id, [](Clip& clip) { clip.keyframes[param::Opacity].moveKey(10, 14); });
  c.refresh();
  EXPECT_EQ(c.view.selectedKeys(), std::set<qint64>({20}));
  EXPECT_EQ(c.view.activeKey(), std::make_pair(qint64(20), true));
  c.f.undo();
  c.refresh();
  EXPECT_TRUE(c.view.keyPoint(10).has_value()) << "the view reads the keys after undo";
  EXPECT_FALSE(c.view.keyPoint(14).has_value());
}

}  // namespace
}  // namespace kd
