#include "ui/kit/theme.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

namespace kd {
namespace {

// The program's own style: Fusion underneath, so that later look changes have one place to go.
class KadrelinoStyle : public QProxyStyle {
 public:
  KadrelinoStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QStringLiteral("kadrelino"));
  }
};

QString rgb(int index) {
  return theme()[static_cast<size_t>(index)].name(QColor::HexRgb);
}

QPalette themePalette() {
  QPalette palette;
  auto set = [&palette](QPalette::ColorRole role, int index) {
    palette.setColor(QPalette::All, role, theme()[static_cast<size_t>(index)]);
  };
  set(QPalette::Window, WindowColor);
  set(QPalette::WindowText, TextColor);
  set(QPalette::Base, InputColor);
  set(QPalette::AlternateBase, PanelColor);
  set(QPalette::ToolTipBase, ToolTipColor);
  set(QPalette::ToolTipText, TextColor);
  set(QPalette::PlaceholderText, MutedTextColor);
  set(QPalette::Text, TextColor);
  set(QPalette::Button, PanelColor);
  set(QPalette::ButtonText, TextColor);
  set(QPalette::BrightText, TextOnAccentColor);
  set(QPalette::Light, StrongLineColor);
  set(QPalette::Midlight, LineColor);
  set(QPalette::Mid, LineColor);
  set(QPalette::Dark, WindowColor);
  set(QPalette::Shadow, WindowColor);
  set(QPalette::Highlight, AccentColor);
  set(QPalette::HighlightedText, TextOnAccentColor);
  set(QPalette::Link, AccentColor);
  set(QPalette::LinkVisited, AccentPressedColor);
  const QColor disabled = theme()[DisabledTextColor];
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  return palette;
}

QString styleSheet() {
  return QStringLiteral(
             "QToolTip { color: %1; background: %2; border: 1px solid %3; }"
             "QPushButton[role=\"primary\"] { color: %4; background: %5; border: 1px solid %5;"
             " border-radius: 4px; padding: 4px 14px; }"
             "QPushButton[role=\"primary\"]:hover { background: %6; }"
             "QPushButton[role=\"primary\"]:pressed { background: %7; }"
             "QLabel[role=\"muted\"] { color: %8; }"
             "QLabel[role=\"warning\"] { color: %9; }")
      .arg(rgb(TextColor), rgb(ToolTipColor), rgb(StrongLineColor), rgb(TextOnAccentColor), rgb(AccentColor),
           rgb(AccentHoverColor), rgb(AccentPressedColor), rgb(MutedTextColor), rgb(WarningColor));
}

}  // namespace

const std::array<QColor, kThemeColorCount>& theme() {
  static const std::array<QColor, kThemeColorCount> colours = {
      QColor(24, 26, 30),   QColor(30, 33, 37),   QColor(38, 41, 46),    QColor(20, 22, 25),
      QColor(46, 50, 56),   QColor(69, 74, 83),   QColor(216, 219, 224), QColor(150, 155, 163),
      QColor(92, 97, 105),  QColor(227, 162, 59), QColor(240, 180, 84),  QColor(196, 136, 42),
      QColor(24, 26, 30),   QColor(74, 60, 35),   QColor(230, 126, 34),  QColor(220, 76, 70),
      QColor(86, 180, 110), QColor(86, 150, 220), QColor(52, 92, 140),   QColor(46, 120, 88),
      QColor(140, 86, 160), QColor(160, 110, 60), QColor(90, 110, 150),  QColor(240, 70, 70),
      QColor(240, 200, 60), QColor(44, 48, 54),   QColor(60, 64, 72),    QColor(80, 84, 92),
      QColor(227, 162, 59),
  };
  return colours;
}

void applyTheme(QApplication* application) {
  if (!application) return;
  QApplication::setStyle(new KadrelinoStyle);
  QApplication::setPalette(themePalette());
  application->setStyleSheet(styleSheet());
}

}  // namespace kd
