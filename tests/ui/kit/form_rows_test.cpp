/*
 * Builds the form widgets, drives them with synthetic mouse and key events, and reads back their
 * geometry, properties and rendered pixels. Colours are checked by comparing single pixels with
 * the theme, curve icons by measuring where the stroke crosses a pixel column. The language table
 * outlives a test, so the one that switches it to French puts English back, because label widths
 * expected elsewhere depend on it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "app/core/translation.h"
#include "ui/kit/form_rows.h"
#include "ui/kit/theme.h"
#include "ui/kit/toggle_switch.h"

namespace kd {
namespace {

// grab() renders the widget even while it is hidden. The image is in device pixels, so x and y
// match widget coordinates at a device pixel ratio of 1.
QColor at(QWidget& widget, int x, int y) { return widget.grab().toImage().pixelColor(x, y); }

// The probe points rely on the knob's side. Switched on, the knob is on the right, so x = 22 hits
// the knob and x = 5 the track; switched off, x = 8 hits the knob and x = 24 the track.
TEST(ToggleSwitch, PaintsTrackAndKnobByState) {
  ToggleSwitch toggle;
  EXPECT_EQ(toggle.size(), QSize(30, 18));
  EXPECT_EQ(toggle.sizeHint(), QSize(30, 18));
  toggle.setChecked(true);
  EXPECT_EQ(at(toggle, 5, 9), theme()[ThemeRole::accent]);
  EXPECT_EQ(at(toggle, 22, 9), theme()[ThemeRole::onAccent]);
  toggle.setChecked(false);
  EXPECT_EQ(at(toggle, 8, 9), theme()[ThemeRole::text]);
  EXPECT_EQ(at(toggle, 24, 9), theme()[ThemeRole::lineStrong]);
  toggle.setEnabled(false);
  EXPECT_EQ(at(toggle, 24, 9), theme()[ThemeRole::line]);
  EXPECT_EQ(at(toggle, 8, 9), theme()[ThemeRole::text]);  // the knob keeps its side and colour
  toggle.setChecked(true);
  EXPECT_EQ(at(toggle, 5, 9), theme()[ThemeRole::line]);
  EXPECT_EQ(at(toggle, 22, 9), theme()[ThemeRole::onAccent]);
}

TEST(ToggleSwitch, FocusByTabOnlyAndSpaceBeatsWindowShortcuts) {
  QMainWindow window;
  auto* central = new QWidget(&window);
  auto* layout = new QHBoxLayout(central);
  auto* field = new QLineEdit(central);
  auto* toggle = new ToggleSwitch(central);
  layout->addWidget(field);
  layout->addWidget(toggle);
  window.setCentralWidget(central);
  int played = 0;
  auto* play = new QAction(&window);
  play->setShortcut(QKeySequence(Qt::Key_Space));
  play->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(play, &QAction::triggered, [&played]() { ++played; });
  window.addAction(play);
  window.show();
  window.activateWindow();
  // Focus and window shortcuts depend on the active window, so the steps below mean nothing before
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus();

  // The click toggles the switch but leaves the focus in the line edit, so the middle of the top
  // edge must not show the ring.
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_FALSE(toggle->hasFocus());
  EXPECT_NE(at(*toggle, 15, 0), theme()[ThemeRole::accent]);

  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_TRUE(toggle->hasFocus());
  EXPECT_EQ(at(*toggle, 15, 0), theme()[ThemeRole::accent]);  // the focus ring on the top edge

  // The window's action is bound to the same key. The focused switch must take Space first: its
  // state changes and the counter stays at 0.
  QTest::keyClick(toggle, Qt::Key_Space);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(played, 0);
  // Elsewhere Space still reaches the window's shortcut.
  toggle->clearFocus();
  window.setFocus();
  QTest::keyClick(&window, Qt::Key_Space);
  EXPECT_EQ(played, 1);
}

TEST(FormRows, LabelWidthFollowsTheLanguage) {
  EXPECT_EQ(fieldLabelWidth(), 86);
  ASSERT_TRUE(setLanguageTable(QStringLiteral("fr"), R"({"Opacity": "Opacité"})"));
  EXPECT_EQ(fieldLabelWidth(), 114);
  QWidget parent;
  QWidget* row = makeFieldRow(QStringLiteral("Opacity"), {new QSpinBox}, &parent);
  auto* label = row->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Opacité"));
  // The row has been neither shown nor laid out here, so the label must already carry its full
  // width.
  EXPECT_EQ(label->width(), 114);
  ASSERT_TRUE(setLanguageTable(QStringLiteral("en"), "{}"));
  EXPECT_EQ(fieldLabelWidth(), 86);
}

TEST(FormRows, FieldsKeepTheirWidthUnlessTheyExpand) {
  QWidget parent;
  auto* fixed = new QSpinBox;
  auto* expanding = new QLineEdit;
  expanding->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QWidget* plain = makeFieldRow(QStringLiteral("Size"), {fixed}, &parent);
  QWidget* wide = makeFieldRow(QStringLiteral("Name"), {new QSpinBox, expanding}, &parent);
  for (QWidget* row : {plain, wide}) {
    row->resize(400, 30);
    row->show();
    // Applies the layout at once, so that the geometry can be read without running the event loop.
    row->layout()->activate();
  }
  auto* label = plain->findChild<QLabel*>();
  EXPECT_EQ(label->property("role").toString(), QStringLiteral("fieldLabel"));
  EXPECT_EQ(label->width(), 86);
  EXPECT_EQ(fixed->width(), fixed->sizeHint().width());
  // right() is the last column inside the label, hence the + 1; 6 is the gap. A label 86 wide at x
  // = 0 puts the field at 85 + 1 + 6 = 92.
  EXPECT_EQ(fixed->x(), label->geometry().right() + 1 + 6);
  EXPECT_EQ(expanding->geometry().right(), 399);  // the expanding field takes the spare width
  EXPECT_EQ(plain->layout()->contentsMargins(), QMargins(0, 2, 0, 2));
}

TEST(FormRows, SegmentedControl) {
  const struct {
    QStringList labels;
    int checked;
    QStringList places;
  } cases[] = {
      {{"One"}, 0, {"first"}},
      {{"A", "B"}, 1, {"first", "last"}},
      {{"A", "B", "C", "D"}, 2, {"first", "middle", "middle", "last"}},
      {{"A", "B"}, 5, {"first", "last"}},
  };
  for (const auto& c : cases) {
    QWidget parent;
    QWidget* row = nullptr;
    // One tip is passed for up to four labels; buttons beyond the end of the tip list must get an
    // empty tool tip.
    QButtonGroup* group = makeSegmentedControl(c.labels, {QStringLiteral("tip A")}, c.checked, &parent, &row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(group->parent(), row);
    EXPECT_TRUE(group->exclusive());
    // An index past the last label checks nothing: 5 with two labels gives -1, the id QButtonGroup
    // reports when no button is checked.
    EXPECT_EQ(group->checkedId(), c.checked < c.labels.size() ? c.checked : -1);
    for (int i = 0; i < c.labels.size(); ++i) {
      auto* button = qobject_cast<QToolButton*>(group->button(i));
      ASSERT_NE(button, nullptr) << i;
      EXPECT_EQ(button->text(), c.labels.at(i));
      EXPECT_EQ(button->property("segment").toString(), c.places.at(i)) << i;
      EXPECT_EQ(button->property("role").toString(), QStringLiteral("segment"));
      EXPECT_EQ(button->toolTip(), i == 0 ? QStringLiteral("tip A") : QString()) << i;
    }
  }
}

TEST(FormRows, SmallWidgets) {
  QWidget parent;
  QToolButton* button = makeIconButton(IconId::Reset, QStringLiteral("Reset"), &parent);
  EXPECT_EQ(button->size(), QSize(24, 24));
  EXPECT_EQ(button->iconSize(), QSize(14, 14));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Reset"));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Reset"));
  EXPECT_TRUE(button->autoRaise());
  EXPECT_EQ(button->property("role").toString(), QStringLiteral("icon"));
  QLabel* hint = makeMutedLabel(QStringLiteral("<b>as given</b>"), &parent);
  EXPECT_TRUE(hint->wordWrap());
  EXPECT_EQ(hint->property("role").toString(), QStringLiteral("muted"));
  EXPECT_EQ(hint->contentsMargins(), QMargins(0, 4, 0, 4));
}

// The middle of the curve's stroke in column x of the 36 x 36 icon (device pixels, alpha-weighted);
// -1 when the stroke does not cross the column.
double strokeRowAt(const QIcon& curve, int x) {
  // 18 logical pixels at ratio 2 give the 36 device pixels. ARGB32 is not premultiplied, so a
  // half-transparent edge pixel keeps the accent colour and passes the colour test below.
  const QImage image = curve.pixmap(QSize(18, 18), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
  const QColor accent = theme()[ThemeRole::accent];
  double weight = 0, sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb pixel = image.pixel(x, y);
    if (std::abs(qRed(pixel) - accent.red()) < 30 && std::abs(qGreen(pixel) - accent.green()) < 40) {
      weight += qAlpha(pixel);
      // y + 0.5 is the centre of the pixel row: equal alpha in rows 10 and 11 gives (10.5 + 11.5)
      // / 2 = 11.
      sum += qAlpha(pixel) * (y + 0.5);
    }
  }
  return weight > 0 ? sum / weight : -1;
}

TEST(FormRows, CurveIconsPlotTheEasing) {
  const QImage image = interpolationIcon(Easing::Linear).pixmap(QSize(18, 18), 2.0).toImage();
  EXPECT_EQ(image.size(), QSize(36, 36));
  // Linear: the diagonal from (2.5, 14.5) to (15.5, 3.5) in logical pixels.
  for (const double t : {0.25, 0.5, 0.75}) {
    const int x = static_cast<int>(2 * (2.5 + 13 * t));
    // The cast drops the fraction, so t is recomputed for the centre of the chosen column. For t =
    // 0.5, x is 18 and its centre 18.5 gives t of about 0.519, so the expected row is about 17.6
    // instead of 18.
    const double tAtColumn = ((x + 0.5) / 2 - 2.5) / 13;
    EXPECT_NEAR(strokeRowAt(interpolationIcon(Easing::Linear), x), 2 * (14.5 - 11 * tAtColumn), 1.0) << t;
  }
  // Hold stays on the base line until the step at the right end.
  EXPECT_NEAR(strokeRowAt(interpolationIcon(Easing::Hold), 2 * 9), 2 * 14.5, 1.0);
  // Overshoot rises above the 11-pixel band somewhere.
  double highest = 36;
  for (int x = 6; x < 31; ++x) {
    const double row = strokeRowAt(interpolationIcon(Easing::Overshoot), x);
    // Columns without a stroke return -1, which would otherwise win as the highest row.
    if (row >= 0) highest = std::min(highest, row);
  }
  EXPECT_LT(highest, 2 * 3.5 - 1);
  // Custom handles of a straight line give the diagonal too.
  EXPECT_NEAR(strokeRowAt(curveIcon(CubicBezier{0.25, 0.25, 0.75, 0.75}), 18),
              strokeRowAt(interpolationIcon(Easing::Linear), 18), 0.5);
}

}  // namespace
}  // namespace kd
