#pragma once

// The look of subtitles (a subtitle track's, or an item's own). Plain value.

#include <QString>

namespace kd {

enum class CaptionPosition : int { Bottom = 0, Top = 1, Middle = 2 };

struct CaptionStyle {
  QString fontFamily;
  double fontSize = 54.0;
  QString color = QStringLiteral("#ffffff");
  double outlineWidth = 3.0;
  QString outlineColor = QStringLiteral("#000000");
  bool background = false;
  QString backgroundColor = QStringLiteral("#000000");
  double backgroundOpacity = 0.55;
  CaptionPosition position = CaptionPosition::Bottom;
  double marginV = 0.08;  // fraction of the picture height
  bool bold = false;
  bool italic = false;
  QString animation;  // caption word animation id; empty: the whole subtitle at once
  QString highlightColor = QStringLiteral("#ffd400");
  QString keyColor = QStringLiteral("#ffd400");
  bool uppercase = false;
  double shadow = 0.0;  // fraction of the font size
  bool glow = false;

  bool operator==(const CaptionStyle&) const = default;
};

}  // namespace kd
