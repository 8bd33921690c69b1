#pragma once

// The program's one dark look: the constant colour table, the application style, palette, font and
// style sheet, and the small text helpers for tooltips that carry a shortcut.
//
// Thread: GUI thread (theme() itself may be read from any thread: the table never changes). No failure.

#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QObject>
#include <QProxyStyle>
#include <QString>
#include <array>

class QAction;
class QApplication;

namespace kd {

// The role of each entry of theme(); callers index the table by these numbers.
namespace ThemeRole {
enum : int {
  base = 0,           // deepest background: windows, dialogs, status bar, top bar
  panel = 1,          // panels, dock titles, menu bar, lists
  raised = 2,         // buttons, hover fills, tooltips, chips, cards
  field = 3,          // input fields and segment buttons
  line = 4,           // borders and dividers
  lineStrong = 5,     // hover borders, outlines of popups
  text = 6,           // normal text and plain vector icons
  textMuted = 7,      // secondary text: labels, counters, the key in tooltips
  textDisabled = 8,   // disabled text and handles
  accent = 9,         // amber accent: focus, checked, progress, primary buttons
  onAccent = 10,      // text on the accent
  videoClip = 11,
  videoClipEdge = 12,
  audioClip = 13,
  audioClipEdge = 14,
  pictureClip = 15,
  textClip = 16,
  subtitleCue = 17,
  textAlt = 18,       // the value of text again
  offlineClip = 19,
  error = 20,
  warning = 21,
  success = 22,
  playhead = 23,
  ruler = 24,
  trackArea = 25,
  subtitleLane = 26,
  meterLevel = 27,
  info = 28,
};
}  // namespace ThemeRole

// Older names of the first ten entries, kept for the panels that use them.
enum ThemeColor : int {
  WindowColor = ThemeRole::base,
  PanelColor = ThemeRole::panel,
  HoverColor = ThemeRole::raised,
  InputColor = ThemeRole::field,
  LineColor = ThemeRole::line,
  StrongLineColor = ThemeRole::lineStrong,
  TextColor = ThemeRole::text,
  SecondaryTextColor = ThemeRole::textMuted,
  MutedTextColor = ThemeRole::textDisabled,
  AccentColor = ThemeRole::accent,
};

inline constexpr int kThemeColorCount = 29;

// The constant table of 29 opaque colours, valid for the whole run.
const std::array<QColor, kThemeColorCount>& theme();

// Whether UI motion (tours, animated progress bars, card previews) runs; true unless a test switched it.
bool animationsEnabled();
// Tests: switches UI motion off (false) or back on, for the branches that jump instead of sliding.
void setAnimationsEnabledForTesting(bool on);

// The system's fixed-width font at that point size (time codes, rulers, read-outs).
QFont uiFont(int pointSize);

// The sequence as native text with every "Return" shown as "Enter"; empty for an empty sequence.
QString shortcutText(const QKeySequence& keys);

// Rich text "<text>    <key>" with the key in the muted colour (both escaped); the text unchanged when
// the sequence is empty.
QString tooltipWithShortcut(const QString& text, const QKeySequence& keys);

// The same under the name the window's code uses.
inline QString toolTipWithKey(const QString& text, const QKeySequence& keys) { return tooltipWithShortcut(text, keys); }

// Text we did not write (a name, a path, a message) as a tooltip that shows exactly that text: never
// read as rich text, its line breaks kept, wrapped as long plain tooltips are. Empty for empty text.
QString plainToolTip(const QString& text);

// Sets the action's tooltip from its text (without "&") and its shortcut.
void refreshActionTooltip(QAction* action);

// Fusion inside AppStyle, the tooltip wrapper, the palette, the 9-point font and the style sheet.
void applyTheme(QApplication* application);

// The application style sheet as applyTheme sets it.
QString applicationStyleSheet();

// Fusion with two slider hints changed: a press on the groove jumps the handle there, and clicks never
// page.
class AppStyle : public QProxyStyle {
 public:
  explicit AppStyle(QStyle* base);
  ~AppStyle() override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
};

// Wraps long plain tooltips (more than 70 characters) at 60 times the width of "n".
class TooltipWrapFilter : public QObject {
 public:
  explicit TooltipWrapFilter(QObject* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kd
