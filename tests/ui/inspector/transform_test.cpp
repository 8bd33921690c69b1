// The Video tab's Transform and Compositing sections, the Quick row and picture-in-picture, on the
// clip page of a real panel; and the first path: a still moved, scaled and its opacity keyframed.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "inspector_fixture.h"
#include "smart/layouts/picture_in_picture.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/transform_edits.h"

namespace kd {
namespace {

using test::Fixture;

// Holds a live inspector panel over a fixture document and finds its widgets by name or label, so
// a test can drive the panel as a user would and then read the clip back from the document. The
// fixture is declared before the panel because the panel is built on its document and playback;
// members are destroyed in reverse, so the panel goes first.
struct Page {
  Fixture f;
  InspectorPanel panel;
  explicit Page(bool selectStill = true) : panel(f.document.get(), f.playback.get()) {
    panel.resize(400, 800);
    panel.show();
    if (selectStill) f.doc().setSelection({f.ids.still});
  }
  ClipInspector* page() { return panel.clipPage(); }
  // Labels repeat on the page: X and Y exist once for position and once for the anchor. The count
  // goes down only on a label match, because && stops early otherwise, so row("X", 1) skips the
  // position row and returns the anchor row. With too few matches it records a failure and gives
  // null.
  ParamRow* row(const QString& label, int nth = 0) {
    for (ParamRow* r : page()->paramRows()) {
      if (r->spec().label == label && nth-- == 0) return r;
    }
    ADD_FAILURE() << "no row " << label.toStdString();
    return nullptr;
  }
  // Looks the widget up afresh at each call, so a test can call it again after an edit instead of
  // keeping an older pointer. It records a failure when the name is absent; a test for absence has
  // to use findChild directly.
  template <typename T>
  T* child(const QString& name) {
    T* w = page()->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
};

// Steps are counted from a starting value, so whatever the fixture did while building its document
// does not matter. Typing three digits and pressing Return has to end as one step, not one for
// each key.
TEST(TransformTest, FirstPathMoveScaleAndKeyframeTheStillEachOneStep) {
  Page p;
  Fixture& f = p.f;
  const int start = f.steps();
  QDoubleSpinBox* x = p.row(QStringLiteral("X"))->spinBox();
  x->setFocus();
  x->selectAll();
  QTest::keyClicks(x, QStringLiteral("120"));
  QTest::keyClick(x, Qt::Key_Return);
  EXPECT_EQ(f.steps(), start + 1);
  EXPECT_EQ(f.lastStep(), QStringLiteral("Change X"));
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.positionX, 120);

  QDoubleSpinBox* scale = p.row(QStringLiteral("Scale"))->spinBox();
  scale->setFocus();
  scale->selectAll();
  QTest::keyClicks(scale, QStringLiteral("50"));
  QTest::keyClick(scale, Qt::Key_Return);
  EXPECT_EQ(f.steps(), start + 2);
  EXPECT_EQ(f.lastStep(), QStringLiteral("Change Scale"));
  // The single Scale row writes both axes, and the typed 50 is a percentage, so the model holds
  // 0.5 in each.
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.scaleX, 0.5);
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.scaleY, 0.5);

  ParamRow* opacity = p.row(QStringLiteral("Opacity"));
  f.seek(0);
  QTest::mouseClick(opacity->keyButton(), Qt::LeftButton);
  EXPECT_EQ(f.steps(), start + 3);
  EXPECT_EQ(f.lastStep(), QStringLiteral("Add Keyframe"));
  // Moving the playhead away from frame 0 is what makes the next value a second key. Typed at
  // frame 0, it would change the key just added there.
  f.seek(60);
  opacity = p.row(QStringLiteral("Opacity"));
  opacity->spinBox()->setFocus();
  opacity->spinBox()->selectAll();
  QTest::keyClicks(opacity->spinBox(), QStringLiteral("20"));
  QTest::keyClick(opacity->spinBox(), Qt::Key_Return);
  EXPECT_EQ(f.steps(), start + 4);
  const KeyframeTrack& keys = f.clip(f.ids.still).keyframes.at(param::Opacity);
  ASSERT_EQ(keys.size(), 2u);
  // Keys are in time order, so index 1 is the one at frame 60, and the typed 20 % is stored as
  // 0.2.
  EXPECT_DOUBLE_EQ(keys.keys[1].value, 0.2);
  // Undo back to the start and redo to the end.
  const Clip end = f.clip(f.ids.still);
  // Four undos match the four steps above: X, Scale, the first key and the second key. The redo
  // loop has to reproduce the whole clip, compared with a copy taken before the undos.
  for (int i = 0; i < 4; ++i) f.doc().undo();
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.positionX, 0);
  EXPECT_TRUE(f.clip(f.ids.still).keyframes.empty());
  for (int i = 0; i < 4; ++i) f.doc().redo();
  EXPECT_TRUE(f.clip(f.ids.still) == end);
}

// Runs the same refresh check over the value rows of the Transform section. The cases share one
// page, so each starts from what the former left behind.
TEST(TransformTest, RowsFollowUndoRedoAndOutsideEdits) {
  Page p;
  Fixture& f = p.f;
  struct Case {
    const char* label;
    int nth;
    // For example, 1.5 for Scale is 150 %, while the text expected after an outside edit to 2 is
    // "200 %". The committed and the outside value differ in each case, so a row that failed to
    // refresh would show the wrong text.
    double value;                       // model units
    std::function<void(Clip&)> outside;
    const char* outsideShown;
  };
  const Case cases[] = {
      {"X", 0, 30, [](Clip& c) { c.transform.positionX = -12; }, "-12 px"},
      {"Y", 0, 40, [](Clip& c) { c.transform.positionY = 7; }, "7 px"},
      {"Scale", 0, 1.5, [](Clip& c) { c.transform.scaleX = c.transform.scaleY = 2; }, "200 %"},
      {"W", 0, 0.8, [](Clip& c) { c.transform.scaleX = 0.25; }, "25 %"},
      {"H", 0, 1.2, [](Clip& c) { c.transform.scaleY = 3; }, "300 %"},
      {"Rotation", 0, 45, [](Clip& c) { c.transform.rotation = -30.5; }, "-30.5 °"},
      {"X", 1, 10, [](Clip& c) { c.transform.anchorX = 5; }, "5 px"},
      {"Y", 1, 20, [](Clip& c) { c.transform.anchorY = -5; }, "-5 px"},
      {"Opacity", 0, 0.3, [](Clip& c) { c.transform.opacity = 0.9; }, "90 %"},
  };
  for (const Case& c : cases) {
    const QString label = QString::fromLatin1(c.label);
    const int nth = c.nth;
    test::checkRefreshRule(f, f.ids.still,
                           {QStringLiteral("Change %1").arg(label),
                            [&] { return p.row(label, nth)->spinBox()->text(); },
                            [&] { p.row(label, nth)->commitValue(c.value); }, c.outside,
                            QString::fromUtf8(c.outsideShown), [&] {
                              // Commits the value the clip already has, which is the case of an
                              // edit that changes nothing.
                              ParamRow* r = p.row(label, nth);
                              r->commitValue(r->currentValue(f.clip(f.ids.still)));
                            }});
  }
  // The W row alone leaves the Scale row showing the new width.
  p.row(QStringLiteral("W"))->commitValue(0.6);
  EXPECT_EQ(p.row(QStringLiteral("Scale"))->spinBox()->text(), QStringLiteral("60 %"));
  EXPECT_EQ(p.row(QStringLiteral("X"), 1)->keyButton(), nullptr);  // anchors have no keys
}

// Emitting activated runs the handler of a user's choice but does not move the box's own index.
// The text read afterwards can therefore be right only if the panel refreshed the box from the
// model.
TEST(TransformTest, BlendModeBoxStoresNormalAsEmptyAndFollowsTheModel) {
  Page p;
  Fixture& f = p.f;
  auto* box = p.child<QComboBox>(QStringLiteral("blendMode"));
  EXPECT_EQ(box->currentData().toString(), QStringLiteral("normal"));
  test::checkRefreshRule(f, f.ids.still,
                         {QStringLiteral("Change Blend Mode"), [&] { return box->currentData().toString(); },
                          [&] { Q_EMIT box->activated(box->findData(QStringLiteral("screen"))); },
                          [](Clip& c) { c.blendMode = QStringLiteral("multiply"); }, QStringLiteral("multiply"),
                          [&] { Q_EMIT box->activated(box->findData(QStringLiteral("multiply"))); }});
  Q_EMIT box->activated(box->findData(QStringLiteral("normal")));
  EXPECT_TRUE(f.clip(f.ids.still).blendMode.isEmpty());
  // A mode the box doesn't list falls back to the first entry, while the clip keeps the unknown
  // name.
  f.outsideEdit(f.ids.still, [](Clip& c) { c.blendMode = QStringLiteral("unknown_mode"); });
  EXPECT_EQ(box->currentIndex(), 0);
}

// The still is 1440 x 1080 in a 1920 x 1080 frame. Filling takes the larger ratio, 1920 / 1440 =
// 1.333, shown as 133 %; fitting takes the smaller, 1080 / 1080 = 1. Scale and position keys go,
// since both are set anew, and rotation and opacity keys stay.
TEST(TransformTest, FillAndFitUseThePictureAndKeepOtherKeys) {
  Page p;
  Fixture& f = p.f;
  f.outsideEdit(f.ids.still, [](Clip& c) {
    c.keyframes[param::ScaleX].setKey(0, 2.0);
    c.keyframes[param::PositionX].setKey(0, 5.0);
    c.keyframes[param::Rotation].setKey(0, 10.0);
    c.keyframes[param::Opacity].setKey(0, 0.5);
  });
  p.child<QPushButton>(QStringLiteral("fillFrame"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Fill Frame"));
  const Clip& c = f.clip(f.ids.still);
  EXPECT_NEAR(c.transform.scaleX, 1920.0 / 1440.0, 1e-12);
  EXPECT_EQ(p.row(QStringLiteral("Scale"))->spinBox()->text(), QStringLiteral("133 %"));
  EXPECT_FALSE(c.keyframes.count(param::ScaleX));
  EXPECT_FALSE(c.keyframes.count(param::PositionX));
  EXPECT_TRUE(c.keyframes.count(param::Rotation));
  EXPECT_TRUE(c.keyframes.count(param::Opacity));
  p.child<QPushButton>(QStringLiteral("fitFrame"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Fit to Frame"));
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).transform.scaleX, 1.0);
  // Pressing Fit again changes nothing: no step.
  const int steps = f.steps();
  p.child<QPushButton>(QStringLiteral("fitFrame"))->click();
  EXPECT_EQ(f.steps(), steps);

  // A picture turned 450 degrees counts as a quarter turn: 1440 x 1080 fitted to 1440 x 1080 turned.
  Sequence s = f.doc().sequence();
  // A copy, so the helpers can be tried at odd angles without touching the document or its steps.
  Clip turned = f.clip(f.ids.still);
  turned.transform.rotation = 450;
  fitClipToFrame(1440, 1080, turned, s);
  // Turned, the picture stands 1080 wide and 1440 high. The height limits it: 1080 / 1440 = 0.75
  // is less than 1920 / 1080 = 1.78.
  EXPECT_NEAR(turned.transform.scaleX, std::min(1080.0 / 1440.0, 1920.0 / 1080.0), 1e-12);
  turned.transform.rotation = -90;
  fillFrameWithClip(1920, 1080, turned, s);  // 16:9 turned stands 1080 wide: it must grow to 1920
  EXPECT_NEAR(turned.transform.scaleX, 1920.0 / 1080.0, 1e-9);
}

// Without keys the angle lands on a quarter turn: 45 goes to 180, not to 135, and 270 wraps to 0.
// Negative angles are not brought into 0 to 360, so -180 gives -90. With keys, each value simply
// gains 90, which keeps the animation's shape: 0 and 45 become 90 and 135.
TEST(TransformTest, QuarterTurnsAndMirrors) {
  struct Case {
    double from, to;
  };
  for (const Case c : {Case{0, 90}, Case{90, 180}, Case{180, 270}, Case{270, 0}, Case{45, 180}, Case{-90, 0},
                       Case{-180, -90}}) {
    Clip clip;
    clip.transform.rotation = c.from;
    rotateClip90(clip);
    EXPECT_DOUBLE_EQ(clip.transform.rotation, c.to) << c.from;
  }
  Page p;
  Fixture& f = p.f;
  f.outsideEdit(f.ids.still, [](Clip& c) {
    c.keyframes[param::Rotation].setKey(0, 0.0);
    c.keyframes[param::Rotation].setKey(30, 45.0);
  });
  p.child<QToolButton>(QStringLiteral("rotate90"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Rotate 90°"));
  const KeyframeTrack& keys = f.clip(f.ids.still).keyframes.at(param::Rotation);
  EXPECT_DOUBLE_EQ(keys.keys[0].value, 90);
  EXPECT_DOUBLE_EQ(keys.keys[1].value, 135);
  const int steps = f.steps();
  auto* mirror = p.child<QToolButton>(QStringLiteral("flipHorizontal"));
  mirror->click();
  EXPECT_TRUE(f.clip(f.ids.still).transform.flipH);
  p.child<QToolButton>(QStringLiteral("flipHorizontal"))->click();
  EXPECT_FALSE(f.clip(f.ids.still).transform.flipH);
  // Two flips in a row are two steps; they are not merged, although the second undoes the first.
  EXPECT_EQ(f.steps(), steps + 2);
  EXPECT_EQ(f.lastStep(), QStringLiteral("Flip Horizontal"));
}

TEST(TransformTest, ResetTransformClearsKeysAndFollowing) {
  Page p;
  Fixture& f = p.f;
  f.outsideEdit(f.ids.still, [](Clip& c) {
    c.transform.opacity = 0.2;
    c.transform.positionX = 50;
    c.keyframes[param::Opacity].setKey(0, 0.5);
    c.followsObject = true;
  });
  p.child<QToolButton>(QStringLiteral("resetTransform"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Reset Transform"));
  const Clip& c = f.clip(f.ids.still);
  // Opacity was changed too, so reset covers it along with the position.
  EXPECT_TRUE(c.transform.isIdentity());
  EXPECT_TRUE(c.keyframes.empty());
  EXPECT_FALSE(c.followsObject);
}

// Starts with nothing selected and uses findChild directly, because child() would count an absent
// button as a failure. Turning works for a title, but fitting and picture-in-picture need a
// picture.
TEST(TransformTest, QuickRowButtonsDependOnTheClip) {
  Page p(false);
  Fixture& f = p.f;
  f.doc().setSelection({f.ids.title});
  EXPECT_EQ(p.page()->findChild<QPushButton*>(QStringLiteral("fitFrame")), nullptr);
  EXPECT_EQ(p.page()->findChild<QToolButton*>(QStringLiteral("pip_TopLeft")), nullptr);
  EXPECT_NE(p.page()->findChild<QToolButton*>(QStringLiteral("rotate90")), nullptr);
  f.doc().setSelection({f.ids.video});
  EXPECT_NE(p.page()->findChild<QToolButton*>(QStringLiteral("pip_BottomRight")), nullptr);
}

TEST(TransformTest, PictureInPicturePlacesTheClipOrSaysWhyNot) {
  Page p(false);
  Fixture& f = p.f;
  f.doc().setSelection({f.ids.video});
  p.child<QToolButton>(QStringLiteral("pip_BottomRight"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Picture in Picture: Bottom Right"));
  const Clip& c = f.clip(f.ids.video);
  // At 0.32 a 1920 x 1080 picture is 614.4 x 345.6. Positions are measured from the centre, so the
  // right edge lies at 604.8 + 307.2 = 912 and the bottom at 319.2 + 172.8 = 492, each 48 short of
  // the frame's edge at 960 and 540.
  EXPECT_NEAR(c.transform.scaleX, 0.32, 1e-12);
  EXPECT_NEAR(c.transform.positionX, 604.8, 1e-9);
  EXPECT_NEAR(c.transform.positionY, 319.2, 1e-9);
  QString error;
  EXPECT_FALSE(applyPictureInPicture(f.document.get(), f.ids.title, PipCorner::TopLeft, &error));
  EXPECT_EQ(error, QStringLiteral("Picture-in-picture needs a video or image clip."));
  (void)f.doc().edit(QStringLiteral("lock"), [](Sequence& s) {
    s.videoTracks[0].locked = true;
    return true;
  });
  // Counted after the lock edit, so that only a step pushed by the refused call would show.
  const int steps = f.steps();
  EXPECT_FALSE(applyPictureInPicture(f.document.get(), f.ids.video, PipCorner::TopLeft, &error));
  EXPECT_EQ(error, QStringLiteral("Track V1 is locked."));
  EXPECT_EQ(f.steps(), steps);
}

}  // namespace
}  // namespace kd
