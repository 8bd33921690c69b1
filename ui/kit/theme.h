#pragma once

// The program's look: the constant colour table, the application style and its style sheet.
//
// Thread: GUI thread. No failure.

#include <QColor>
#include <array>

class QApplication;

namespace kd {

// Indexes into theme(); the numbers are fixed, callers may use them directly.
enum ThemeColor : int {
  WindowColor = 0,         // the window behind the panels
  PanelColor = 1,          // panels and docks
  HoverColor = 2,          // a hovered row, raised surfaces
  InputColor = 3,          // text fields, lists
  LineColor = 4,           // separators and borders
  StrongLineColor = 5,     // borders that must be seen, handles
  TextColor = 6,           // ordinary text
  SecondaryTextColor = 7,  // labels beside values
  MutedTextColor = 8,      // hints, disabled-looking text
  AccentColor = 9,         // the current item, primary buttons
  AccentHoverColor = 10,
  AccentPressedColor = 11,
  TextOnAccentColor = 12,
  SelectionColor = 13,  // selected rows and text behind the text colour
  WarningColor = 14,
  ErrorColor = 15,
  SuccessColor = 16,
  InfoColor = 17,
  VideoClipColor = 18,
  AudioClipColor = 19,
  TitleClipColor = 20,
  EffectClipColor = 21,
  SubtitleClipColor = 22,
  PlayheadColor = 23,
  MarkerColor = 24,
  ToolTipColor = 25,
  ScrollHandleColor = 26,
  DisabledTextColor = 27,
  FocusColor = 28,
};

inline constexpr int kThemeColorCount = 29;

// The program's constant table of 29 opaque colours.
const std::array<QColor, kThemeColorCount>& theme();

// Sets the Fusion style inside the program's own proxy style, the palette from theme() and the
// application style sheet (widgets are styled by object name and by their "role" property).
void applyTheme(QApplication* application);

}  // namespace kd
