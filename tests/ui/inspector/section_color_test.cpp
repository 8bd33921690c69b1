// Collapsible sections remember their state per title across a restart; the colour button paints its
// colour and announces only picks.

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "inspector_fixture.h"
#include "ui/kit/color_button.h"
#include "ui/inspector/inspector_section.h"

namespace kd {
namespace {

// Exercises two small widgets through real clicks. A Section reads its open state from QSettings
// under a key made from its title when it is built, and saves it when the header is clicked, but
// not when code calls setExpanded(). Each block destroys its section before the next is built,
// which stands for a restart. ColorButton has the same split: a pick emits a signal, setColor()
// does not.
TEST(SectionTest, OpenStateSurvivesARestartAndAClickAnywhereOnTheHeaderToggles) {
  {
    QWidget page;
    // The last argument is the state used when nothing is saved for the title, so this first
    // section relies on there being no stored value yet.
    auto* section = new Section(QStringLiteral("Transform Test"), &page, true);
    page.show();
    EXPECT_TRUE(section->isExpanded());
    // A click on the header's empty part closes it; a right click does nothing.
    QTest::mouseClick(section->header(), Qt::RightButton, {}, QPoint(section->header()->width() - 3, 5));
    EXPECT_TRUE(section->isExpanded());
    QTest::mouseClick(section->header(), Qt::LeftButton, {}, QPoint(section->header()->width() - 3, 5));
    EXPECT_FALSE(section->isExpanded());
  }
  QSettings().sync();
  {
    QWidget page;
    // The saved closed state wins over the default of true.
    auto* again = new Section(QStringLiteral("Transform Test"), &page, true);
    EXPECT_FALSE(again->isExpanded());
    // A page opening it itself writes nothing.
    again->setExpanded(true);
    EXPECT_TRUE(again->isExpanded());
  }
  QWidget page;
  // Closed again, although the section before was open when it was destroyed.
  EXPECT_FALSE((new Section(QStringLiteral("Transform Test"), &page, true))->isExpanded());
}

TEST(SectionTest, TitlesThatCouldNestSettingsGroupsGetASafeKey) {
  EXPECT_EQ(Section::settingsKeyFor(QStringLiteral("Transform")), QStringLiteral("inspector/sections/Transform"));
  EXPECT_EQ(Section::settingsKeyFor(QStringLiteral("Voice & Noise")),
            QStringLiteral("inspector/sections/Voice & Noise"));
  for (const QString& title : {QStringLiteral("Mask/../../x"), QStringLiteral("a\\b"), QStringLiteral("Größe")}) {
    const QString key = Section::settingsKeyFor(title);
    // The two slashes are those of the prefix. QSettings reads a slash as a group separator, so
    // one from the title would move the value into another group.
    EXPECT_EQ(key.count(QLatin1Char('/')), 2) << key.toStdString();
    EXPECT_FALSE(key.contains(QLatin1Char('\\')));
    // Cleaning a title must not make two different titles share one saved state.
    EXPECT_NE(key, Section::settingsKeyFor(title + QLatin1Char('x')));
  }
}

TEST(ColorButtonTest, PaintsItsColourAndEmitsOnlyPicks) {
  ColorButton button(QStringLiteral("#ff0000"));
  EXPECT_EQ(button.size(), QSize(34, 22));
  const QImage picture = button.grab().toImage();
  // The middle of the 34 x 22 button.
  EXPECT_EQ(picture.pixelColor(17, 11), QColor(255, 0, 0));
  QSignalSpy spy(&button, &ColorButton::colorChosen);
  button.setColor(QStringLiteral("#00ff00"));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(button.grab().toImage().pixelColor(17, 11), QColor(0, 255, 0));

  test::InspectorPrompts prompts;
  QColor offered;
  prompts.responder.color = [&](const QColor& initial) {
    offered = initial;
    // An invalid colour is how the picker reports a cancel; the button must keep its colour and
    // stay silent.
    return QColor();  // cancel
  };
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(offered, QColor(0, 255, 0));
  // The alpha of 128 is dropped: the colour is announced and kept as plain "#1234ab".
  prompts.responder.color = [](const QColor&) { return QColor(0x12, 0x34, 0xAB, 128); };
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("#1234ab"));
  EXPECT_EQ(button.color(), QStringLiteral("#1234ab"));
}

}  // namespace
}  // namespace kd
