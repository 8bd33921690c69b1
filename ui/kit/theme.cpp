/*
 * Gives the whole application its look and its tooltip behaviour. applyTheme is the entry point:
 * it installs the style, the tooltip filter, the palette, the font and the style sheet on the
 * application. The palette and the shortcut hints take their colours from the one table in
 * theme(). Tooltip text is wrapped by the same helper whether it is prepared through plainToolTip
 * or caught by the filter when it is about to appear.
 */
#include "ui/kit/theme.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPalette>
#include <QStyleFactory>
#include <QTextDocument>
#include <QToolTip>

namespace kd {

// Entries are looked up by position with the ThemeRole values, so the order here has to follow
// theirs. An entry inserted in the middle would shift the colour of every role after it.
const std::array<QColor, kThemeColorCount>& theme() {
  static const std::array<QColor, kThemeColorCount> colours = {
      QColor(0x0f, 0x10, 0x13), QColor(0x1b, 0x1d, 0x21), QColor(0x26, 0x29, 0x2e), QColor(0x14, 0x16, 0x19),
      QColor(0x2e, 0x32, 0x38), QColor(0x45, 0x4a, 0x53), QColor(0xd8, 0xdb, 0xe0), QColor(0x8d, 0x93, 0x9c),
      QColor(0x5c, 0x61, 0x69), QColor(0xe3, 0xa2, 0x3b), QColor(0x1a, 0x14, 0x08), QColor(0x3d, 0x5f, 0x80),
      QColor(0x5a, 0x80, 0xa6), QColor(0x35, 0x6e, 0x5e), QColor(0x4f, 0x95, 0x80), QColor(0x6a, 0x55, 0x86),
      QColor(0x7a, 0x62, 0x3a), QColor(0x4a, 0x4f, 0x58), QColor(0xd8, 0xdb, 0xe0), QColor(0x8a, 0x2e, 0x2e),
      QColor(0xe0, 0x5a, 0x4f), QColor(0xe3, 0xb3, 0x41), QColor(0x6c, 0xbf, 0x8a), QColor(0xf2, 0xf4, 0xf7),
      QColor(0x1a, 0x1c, 0x1f), QColor(0x1c, 0x1e, 0x22), QColor(0x20, 0x22, 0x26), QColor(0x5f, 0xb8, 0x7a),
      QColor(0x62, 0xb0, 0xff),
  };
  return colours;
}

namespace {
bool motionOn = true;
}  // namespace

bool animationsEnabled() { return motionOn; }

void setAnimationsEnabledForTesting(bool on) { motionOn = on; }

// Based on the system's fixed-width font, not on the application font that applyTheme sets.
QFont uiFont(int pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(pointSize);
  return font;
}

QString shortcutText(const QKeySequence& keys) {
  if (keys.isEmpty()) return QString();
  QString text = keys.toString(QKeySequence::NativeText);
  text.replace(QStringLiteral("Return"), QStringLiteral("Enter"));
  return text;
}

// Without a shortcut the text comes back unchanged and unescaped; with one the result is rich
// text, so both parts are escaped. The pre style keeps the run of spaces between them from
// collapsing. Passing all three values in one arg call keeps a %1 inside the text from being
// replaced.
QString tooltipWithShortcut(const QString& text, const QKeySequence& keys) {
  const QString key = shortcutText(keys);
  if (key.isEmpty()) return text;
  return QStringLiteral("<span style=\"white-space:pre\">%1    <span style=\"color:%2\">%3</span></span>")
      .arg(text.toHtmlEscaped(), theme()[ThemeRole::textMuted].name(QColor::HexRgb), key.toHtmlEscaped());
}

void refreshActionTooltip(QAction* action) {
  if (!action) return;
  QString text = action->text();
  text.remove(QLatin1Char('&'));
  action->setToolTip(tooltipWithShortcut(text, action->shortcut()));
}

AppStyle::AppStyle(QStyle* base) : QProxyStyle(base) { setObjectName(QStringLiteral("kadrelino")); }

AppStyle::~AppStyle() = default;

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  // With these two hints a left click on a slider's groove jumps to that spot instead of moving by
  // a page.
  if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
  if (hint == SH_Slider_PageSetButtons) return Qt::NoButton;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

namespace {

constexpr int kWrapAboveChars = 70;

// Sixty times the width of an n, so the wrap width grows with the font.
int toolTipWrapWidth(const QFont& font) { return QFontMetrics(font).horizontalAdvance(QLatin1Char('n')) * 60; }

// Plain text as rich text that shows it literally; long text in a table of that width, so that it wraps.
QString wrappedPlainToolTip(const QString& text, int width) {
  const QString body = Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
  if (text.size() <= kWrapAboveChars) return body;
  return QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>").arg(width).arg(body);
}

}  // namespace

QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return QString();
  return wrappedPlainToolTip(text, toolTipWrapWidth(QApplication::font()));
}

TooltipWrapFilter::TooltipWrapFilter(QObject* parent) : QObject(parent) {}

// Returning false leaves the event to the widget's usual handling; true means the wrapped tooltip
// was shown here and the widget must not show its own.
bool TooltipWrapFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  auto* help = static_cast<QHelpEvent*>(event);
  QString text;
  // An item view receives tooltip events on its viewport, a child widget, while the text belongs
  // to the item under the mouse. So the parent is checked and the model asked instead of the
  // widget.
  auto* view = widget->parentWidget() ? qobject_cast<QAbstractItemView*>(widget->parentWidget()) : nullptr;
  if (view && view->viewport() == widget) {
    const QModelIndex index = view->indexAt(help->pos());
    if (index.isValid()) text = index.data(Qt::ToolTipRole).toString();
  } else {
    text = widget->toolTip();
  }
  // Short text needs no wrapping, and rich text, such as that from tooltipWithShortcut, would be
  // escaped and show its tags.
  if (text.size() <= kWrapAboveChars || Qt::mightBeRichText(text)) return false;
  QToolTip::showText(help->globalPos(), wrappedPlainToolTip(text, toolTipWrapWidth(widget->font())), widget, QRect(),
                     widget->toolTipDuration());
  return true;
}

namespace {

QPalette themePalette() {
  using namespace ThemeRole;
  QPalette palette;
  auto set = [&palette](QPalette::ColorRole role, int index) {
    palette.setColor(QPalette::All, role, theme()[static_cast<size_t>(index)]);
  };
  set(QPalette::Window, panel);
  set(QPalette::WindowText, text);
  set(QPalette::Base, base);
  set(QPalette::AlternateBase, raised);
  set(QPalette::ToolTipBase, raised);
  set(QPalette::ToolTipText, text);
  set(QPalette::PlaceholderText, textMuted);
  set(QPalette::Text, text);
  set(QPalette::Button, raised);
  set(QPalette::ButtonText, text);
  palette.setColor(QPalette::All, QPalette::BrightText, Qt::white);
  set(QPalette::Highlight, accent);
  set(QPalette::HighlightedText, onAccent);
  set(QPalette::Link, accent);
  set(QPalette::Mid, line);
  set(QPalette::Dark, base);
  set(QPalette::Light, lineStrong);
  // The disabled colours come after the calls above, which write to every colour group and would
  // overwrite them.
  const QColor disabled = theme()[textDisabled];
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  return palette;
}

}  // namespace

void applyTheme(QApplication* application) {
  if (!application) return;
  QStyle* base = QStyleFactory::create(QStringLiteral("Fusion"));
  // Creates a fresh instance of the current style instead of passing the running one, because
  // QProxyStyle takes ownership of its base.
  if (!base) base = QStyleFactory::create(QApplication::style()->name());
  QApplication::setStyle(new AppStyle(base));
  // The application is the filter's parent, so the filter lives as long as it does.
  application->installEventFilter(new TooltipWrapFilter(application));
  QApplication::setPalette(themePalette());
  QFont font = QApplication::font();
  font.setPointSize(9);
  QApplication::setFont(font);
  application->setStyleSheet(applicationStyleSheet());
}

}  // namespace kd
