#pragma once

// The words and the look of a title clip (Clip::text). Plain value; the file reader clamps ranges,
// the type holds whatever is assigned. Colours are "#rrggbb" texts, not checked here.

#include <QString>

namespace kd {

enum class TextAlignment : int { Left = 0, Center = 1, Right = 2 };

struct TextStyle {
  QString text = QStringLiteral("Title");  // lines separated by "\n"
  QString fontFamily;                      // empty: the system's general font
  double fontSize = 96.0;                  // pixels at the sequence's picture size
  int weight = 700;
  bool italic = false;
  QString color = QStringLiteral("#ffffff");
  TextAlignment alignment = TextAlignment::Center;
  double letterSpacing = 0.0;
  double lineHeight = 1.2;
  double outlineWidth = 0.0;
  QString outlineColor = QStringLiteral("#000000");
  bool gradient = false;
  QString gradientColor = QStringLiteral("#ff8a00");
  double depth = 0.0;
  QString depthColor = QStringLiteral("#7a2e00");
  bool shadow = false;
  QString shadowColor = QStringLiteral("#000000");
  double shadowOffsetX = 4.0;
  double shadowOffsetY = 4.0;
  double shadowBlur = 8.0;
  double shadowOpacity = 0.6;
  bool background = false;
  QString backgroundColor = QStringLiteral("#000000");
  double backgroundOpacity = 0.6;
  double backgroundPadding = 18.0;
  QString letterAnim;               // letter animation id; empty: none
  double letterAnimDuration = 1.0;  // seconds
  bool letterAnimOut = false;

  // Every field exactly: texts case-sensitive, doubles by == (a NaN never compares equal).
  bool operator==(const TextStyle&) const = default;
};

}  // namespace kd
