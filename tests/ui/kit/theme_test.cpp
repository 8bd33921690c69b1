#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QSlider>
#include <QTextDocumentFragment>
#include <QToolTip>

#include "ui/kit/theme.h"

namespace kd {
namespace {

TEST(Theme, TheTwentyNineColours) {
  const char* const expected[kThemeColorCount] = {
      "#0f1013", "#1b1d21", "#26292e", "#141619", "#2e3238", "#454a53", "#d8dbe0", "#8d939c",
      "#5c6169", "#e3a23b", "#1a1408", "#3d5f80", "#5a80a6", "#356e5e", "#4f9580", "#6a5586",
      "#7a623a", "#4a4f58", "#d8dbe0", "#8a2e2e", "#e05a4f", "#e3b341", "#6cbf8a", "#f2f4f7",
      "#1a1c1f", "#1c1e22", "#202226", "#5fb87a", "#62b0ff"};
  for (int i = 0; i < kThemeColorCount; ++i) {
    EXPECT_EQ(theme()[i].name(QColor::HexRgb), QString::fromLatin1(expected[i])) << i;
    EXPECT_EQ(theme()[i].alpha(), 255) << i;
  }
}

TEST(Theme, StyleSheetHasEveryMarkerFilled) {
  const QString sheet = applicationStyleSheet();
  // No marker survives: a missed %n would leave a broken declaration that Qt drops silently.
  EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("%\\d")))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("QToolTip { background: #26292e; color: #d8dbe0; border: 1px solid #454a53;")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("QLabel#exportStatusText[state=\"ready\"] { color: #6cbf8a; }")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("QToolButton[role=\"segment\"] { background: #141619;")));
  EXPECT_TRUE(sheet.endsWith(QStringLiteral("QMenu { border: 1px solid #454a53; border-radius: 0; }")));
  // The rule count of the template plus the appended menu frame.
  EXPECT_EQ(sheet.count(QLatin1Char('{')), 195);
  // Disabled checked boxes and radio buttons are drawn greyed, not as if they could be changed.
  EXPECT_TRUE(sheet.contains(QStringLiteral("QCheckBox::indicator:checked:disabled {")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("QRadioButton::indicator:checked:disabled {")));
}

TEST(Theme, ApplyingSetsStylePaletteFontAndImages) {
  applyTheme(qApp);
  // The style sheet wraps the application style, which the application owns.
  auto* style = dynamic_cast<AppStyle*>(qApp->findChild<QProxyStyle*>(QStringLiteral("kadrelino")));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->baseStyle()->name(), QStringLiteral("fusion"));
  EXPECT_EQ(style->styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton | Qt::MiddleButton));
  EXPECT_EQ(style->styleHint(QStyle::SH_Slider_PageSetButtons), int(Qt::NoButton));
  const QPalette palette = QApplication::palette();
  EXPECT_EQ(palette.color(QPalette::Window), theme()[ThemeRole::panel]);
  EXPECT_EQ(palette.color(QPalette::Base), theme()[ThemeRole::base]);
  EXPECT_EQ(palette.color(QPalette::Highlight), theme()[ThemeRole::accent]);
  EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), theme()[ThemeRole::textDisabled]);
  EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), theme()[ThemeRole::text]);
  EXPECT_EQ(QApplication::font().pointSize(), 9);
  for (const char* image : {":/ui/check.png", ":/ui/arrow-up.png", ":/ui/arrow-down.png"})
    EXPECT_FALSE(QImage(QString::fromLatin1(image)).isNull()) << image;
  EXPECT_EQ(QImage(QStringLiteral(":/ui/check.png")).size(), QSize(13, 13));
  EXPECT_EQ(QImage(QStringLiteral(":/ui/arrow-down@2x.png")).size(), QSize(16, 10));

  // Selectors on "role" reach widgets: a muted label gets the muted colour.
  QLabel label(QStringLiteral("hint"));
  label.setProperty("role", QStringLiteral("muted"));
  label.ensurePolished();
  EXPECT_EQ(label.palette().color(QPalette::WindowText), theme()[ThemeRole::textMuted]);
  qApp->setStyleSheet(QString());
}

TEST(Theme, ShortcutTexts) {
  EXPECT_EQ(shortcutText(QKeySequence(Qt::CTRL | Qt::Key_Return)), QStringLiteral("Ctrl+Enter"));
  EXPECT_EQ(shortcutText(QKeySequence()), QString());
  EXPECT_EQ(tooltipWithShortcut(QStringLiteral("<Cut>"), QKeySequence()), QStringLiteral("<Cut>"));
  EXPECT_EQ(tooltipWithShortcut(QStringLiteral("Cut & paste"), QKeySequence(Qt::CTRL | Qt::Key_X)),
            QStringLiteral("<span style=\"white-space:pre\">Cut &amp; paste    <span "
                           "style=\"color:#8d939c\">Ctrl+X</span></span>"));
  QAction action(QStringLiteral("&Split"));
  action.setShortcut(QKeySequence(Qt::Key_S));
  refreshActionTooltip(&action);
  EXPECT_TRUE(action.toolTip().startsWith(QStringLiteral("<span style=\"white-space:pre\">Split    ")));
}

// The text of the tooltip shown for a tooltip event at the widget's centre; empty when the filter left
// the event to Qt.
QString wrappedTooltip(QWidget& widget) {
  TooltipWrapFilter filter(nullptr);
  QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), widget.mapToGlobal(QPoint(5, 5)));
  if (!filter.eventFilter(&widget, &event)) return QString();
  const QString text = QToolTip::text();
  QToolTip::hideText();
  return text;
}

TEST(Theme, LongPlainTooltipsAreWrapped) {
  QLabel widget(QStringLiteral("x"));
  widget.resize(40, 20);
  widget.show();
  widget.setToolTip(QString(70, QLatin1Char('a')));
  EXPECT_EQ(wrappedTooltip(widget), QString());
  widget.setToolTip(QStringLiteral("<b>rich</b> ") + QString(80, QLatin1Char('a')));
  EXPECT_EQ(wrappedTooltip(widget), QString());

  const QString text = QStringLiteral("a < b & c\n") + QString(61, QLatin1Char('z'));
  widget.setToolTip(text);
  const int width = QFontMetrics(widget.font()).horizontalAdvance(QLatin1Char('n')) * 60;
  const QString shown = wrappedTooltip(widget);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("<table width=\"%1\">").arg(width))) << shown.toStdString();
  // Read as the person reads it: the characters as typed, the line break kept.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(shown).toPlainText().trimmed(), text);
}

}  // namespace
}  // namespace kd
