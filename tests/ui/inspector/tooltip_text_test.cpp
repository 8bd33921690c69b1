// Tooltips of the inspector show outside text exactly as it was typed: no entity, no markup, and a
// long name wraps instead of running off the screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QToolTip>

#include "inspector_fixture.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

using test::Fixture;

// What a hover over the widget shows, as plain text.
QString shownToolTip(QWidget* widget) {
  QToolTip::hideText();
  const QPoint at(2, 2);
  QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &help);
  if (!QToolTip::isVisible()) return QStringLiteral("<no tooltip>");
  // A wrapped tooltip is a one-cell table, whose frame reads as line breaks around the text.
  return QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText().trimmed();
}

TEST(ToolTipText, OutsideTextIsShownAsTyped) {
  applyTheme(qApp);  // the long-tooltip wrapper, as the program installs it
  Fixture f;
  InspectorPanel panel(f.document.get(), f.playback.get());
  panel.resize(420, 900);
  panel.show();
  f.doc().setSelection({f.ids.title});
  const QString font = QStringLiteral("Font \"No <Such> & Font\" is not installed; a fallback is used.");
  const QString names[] = {QStringLiteral("Title & \"more\""), QStringLiteral("<b>x</b>"), font,
                           QString(120, QLatin1Char('w')) + QStringLiteral(" & <i>end</i>")};
  for (const QString& name : names) {
    f.outsideEdit(f.ids.title, [&](Clip& c) { c.name = name; });
    auto* title = panel.clipPage()->findChild<QLabel*>(QStringLiteral("inspectorTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(shownToolTip(title), name) << name.toStdString();
  }

  f.outsideEdit(f.ids.title, [](Clip& c) { c.text.fontFamily = QStringLiteral("No <Such> & Font"); });
  panel.clipPage()->showTab(QStringLiteral("text"));
  auto* fontBox = panel.clipPage()->findChild<QFontComboBox*>(QStringLiteral("titleFont"));
  ASSERT_NE(fontBox, nullptr);
  EXPECT_EQ(shownToolTip(fontBox), font);
  QToolTip::hideText();
}

TEST(ToolTipText, TheHelperWrapsLongTextAndKeepsLines) {
  EXPECT_EQ(plainToolTip(QString()), QString());
  const QString lines = QStringLiteral("first & <line>\nsecond");
  EXPECT_EQ(QTextDocumentFragment::fromHtml(plainToolTip(lines)).toPlainText(), lines);
  EXPECT_TRUE(Qt::mightBeRichText(plainToolTip(QStringLiteral("plain"))));  // never guessed from the text
  EXPECT_TRUE(plainToolTip(QString(71, QLatin1Char('a'))).startsWith(QStringLiteral("<table width=")));
  EXPECT_FALSE(plainToolTip(QString(70, QLatin1Char('a'))).startsWith(QStringLiteral("<table")));
}

}  // namespace
}  // namespace kd
