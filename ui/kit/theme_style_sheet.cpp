// The application style sheet. Markers: %1 base, %2 panel, %3 raised, %4 line, %5 text, %6 accent,
// %7 lineStrong, %8 textDisabled, %9 onAccent, %10 textMuted, %11 error, %12 warning, %13 field,
// %14 success. Later rules win over earlier ones of equal weight, so the order of the groups matters.

#include <QRegularExpression>
#include <QString>

#include "ui/kit/theme.h"

namespace kd {
namespace {

// The text is a raw string, so it reaches Qt exactly as typed, quotes and colons included. For a
// disabled tool button that is also checked, both rules have equal weight, and
// QToolButton:disabled wins because it stands after :checked; swapping the two would show the
// accent on a dead button. In the same way :pressed follows :hover on QPushButton, since a pressed
// button is usually hovered too. Literal colours such as #2c2618 are not markers, so a change to
// theme() leaves them as they are. Selectors with # match the widget's object name, and those in
// brackets match its Qt properties.
const char* const kTemplate = R"CSS(
QMainWindow, QDialog { background: %1; }
QMainWindow::separator { background: %1; width: 3px; height: 3px; }
QMainWindow::separator:hover { background: %6; }
QDockWidget { color: %5; }
QDockWidget::title { background: %2; padding: 4px 8px; }
QToolBar { background: %2; border: none; spacing: 2px; padding: 2px; }
QToolBar::separator { background: %4; width: 1px; margin: 4px 3px; }
QToolButton { background: transparent; border: 1px solid transparent; border-radius: 5px; padding: 3px; color: %5; }
QToolButton:hover { background: %3; border-color: %4; }
QToolButton:pressed, QToolButton:checked { background: #2c2618; border-color: #6b5428; color: %6; }
QToolButton:disabled { color: %8; background: transparent; border-color: transparent; }
QPushButton { background: %3; border: 1px solid %4; border-radius: 5px; padding: 4px 12px; color: %5; min-height: 18px; }
QPushButton:hover { border-color: %7; background: #2c3036; }
QPushButton:pressed { background: %4; border-color: %6; }
QPushButton:disabled { color: %8; border-color: %4; background: %2; }
QPushButton[primary="true"] { background: %6; color: %9; border-color: %6; font-weight: 600; }
QPushButton[primary="true"]:disabled { background: #5a4a2f; color: #2a2418; }
QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox, QPlainTextEdit, QTextEdit { background: %13; border: 1px solid %4; border-radius: 5px; padding: 4px 6px; color: %5; selection-background-color: %6; selection-color: %9; }
QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus { border-color: %6; }
QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QComboBox:disabled { color: %8; background: %2; }
QDoubleSpinBox[role="value"] { background: transparent; border: 1px solid transparent; padding: 2px 4px; }
QDoubleSpinBox[role="value"]:hover { border-color: %4; background: %13; }
QDoubleSpinBox[role="value"]:focus { border-color: %6; background: %13; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border; width: 16px; background: transparent; border: none; }
QAbstractSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 5px; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 5px; }
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: %3; }
QAbstractSpinBox::up-button:pressed, QAbstractSpinBox::down-button:pressed { background: %4; }
QAbstractSpinBox::up-arrow { image: url(:/ui/arrow-up.png); width: 8px; height: 5px; }
QAbstractSpinBox::down-arrow { image: url(:/ui/arrow-down.png); width: 8px; height: 5px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 18px; border: none; }
QComboBox::down-arrow { image: url(:/ui/arrow-down.png); width: 8px; height: 5px; }
QComboBox QAbstractItemView { background: %2; border: 1px solid %7; color: %5; selection-background-color: #2e2818; selection-color: #f4dfb8; outline: none; }
QMenuBar { background: %2; color: %5; }
QMenuBar::item { background: transparent; padding: 4px 9px; border-radius: 4px; }
QMenuBar::item:selected { background: %3; }
QMenu { background: #202328; border: none; padding: 5px; }
QMenu::item { padding: 5px 24px 5px 10px; border-radius: 4px; color: %5; }
QMenu::item:selected { background: #2e2818; color: #f4dfb8; }
QMenu::item:disabled { color: %8; background: transparent; }
QMenu::icon { padding-left: 6px; }
QMenu::separator { height: 1px; background: %4; margin: 4px 6px; }
QMenu::indicator { width: 13px; height: 13px; }
QStatusBar { background: %1; color: %10; border-top: 1px solid %4; }
QStatusBar::item { border: none; }
QTabWidget::pane { border: 1px solid %4; border-radius: 5px; top: -1px; }
QTabBar::tab { background: transparent; color: %10; padding: 6px 12px; border: none; border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: %5; border-bottom: 2px solid %6; }
QTabBar::tab:hover { color: %5; }
QListView, QTreeView, QTableView, QTableWidget { background: %2; alternate-background-color: %3; border: 1px solid %4; border-radius: 5px; color: %5; outline: none; }
QListView::item:selected, QTreeView::item:selected, QTableView::item:selected { background: #3a3f47; color: %5; }
QHeaderView::section { background: %2; color: %10; border: none; border-bottom: 1px solid %4; padding: 4px 6px; }
QScrollBar:vertical { background: %1; width: 12px; margin: 0; border: none; }
QScrollBar:horizontal { background: %1; height: 12px; margin: 0; border: none; }
QScrollBar::handle { background: #3a3e45; border-radius: 4px; min-height: 24px; min-width: 24px; margin: 2px; }
QScrollBar::handle:hover { background: %7; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QGroupBox { border: 1px solid %4; border-radius: 6px; margin-top: 14px; padding-top: 6px; color: %5; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: %10; }
QProgressBar { background: %1; border: 1px solid %4; border-radius: 3px; text-align: center; color: %5; height: 16px; }
QProgressBar::chunk { background: %6; border-radius: 2px; }
QCheckBox, QRadioButton { color: %5; spacing: 7px; }
QCheckBox::indicator, QRadioButton::indicator { width: 14px; height: 14px; background: %1; border: 1px solid %7; }
QCheckBox::indicator { border-radius: 3px; }
QRadioButton::indicator { border-radius: 8px; }
QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: %6; }
QCheckBox::indicator:checked { background: %6; border-color: %6; image: url(:/ui/check.png); }
QRadioButton::indicator:checked { border: 1px solid %6; background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %6, stop: 0.5 %6, stop: 0.62 %1, stop: 1 %1); }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: %4; background: %2; }
QCheckBox::indicator:checked:disabled { background: %8; border-color: %8; }
QRadioButton::indicator:checked:disabled { border-color: %8; background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %8, stop: 0.5 %8, stop: 0.62 %2, stop: 1 %2); }
QToolTip { background: %3; color: %5; border: 1px solid %7; padding: 5px 9px; }
QFrame#commandSearch { background: %2; border: 1px solid %7; border-radius: 10px; }
QLabel[role="muted"] { color: %10; }
QLabel[role="section"] { color: %10; font-weight: 600; }
QFrame[role="panelHeader"] { background: %2; border-bottom: 1px solid %4; }
QLabel[role="error"] { color: %11; }
QLabel[role="warning"] { color: %12; }
QMainWindow[framed="true"] { border: 1px solid %7; }
QFrame#topBar { background: %1; border-bottom: 1px solid %4; }
QToolButton[role="windowButton"] { background: transparent; border: none; border-radius: 0; padding: 0; }
QToolButton[role="windowButton"]:hover { background: %3; }
QToolButton#windowClose:hover { background: #c42b1c; }
QFrame#topBar QMenuBar { background: transparent; }
QFrame#topBar QMenuBar::item { padding: 5px 9px; color: %5; border-radius: 5px; }
QFrame#topBar QMenuBar::item:selected { background: %3; }
QLabel#projectTitle { color: %5; font-weight: 600; padding: 0 8px; }
QPushButton#exportButton { padding: 6px 20px; border-radius: 6px; background: %3; color: %5; border: 1px solid %6; }
QPushButton#exportButton:hover { background: #2c2618; }
QPushButton#exportButton:pressed { background: %6; color: %9; }
QToolButton[role="record"]::menu-indicator { image: none; width: 0; }
QFrame#timelineTools { background: %2; border-bottom: 1px solid %4; }
QFrame#toolSeparator { background: %4; }
QToolButton[role="tool"] { border: none; border-radius: 5px; padding: 4px; }
QToolButton[role="tool"]:hover { background: %3; }
QToolButton[role="tool"]:checked { background: #2c2618; }
QToolButton[role="tool"]::menu-indicator { image: none; width: 0; }
QSlider::groove:horizontal { height: 4px; background: %3; border-radius: 2px; }
QSlider::sub-page:horizontal { background: %6; border-radius: 2px; }
QSlider::handle:horizontal { background: %5; width: 12px; height: 12px; margin: -4px 0; border-radius: 6px; }
QSlider::sub-page:horizontal:disabled { background: %8; }
QSlider::handle:horizontal:disabled { background: %8; }
QSlider::handle:horizontal:hover { background: #ffffff; }
QWidget#inspectorHeader { background: %2; border-bottom: 1px solid %4; }
QLabel#inspectorTitle { color: %5; font-weight: 600; }
QLabel[role="chip"] { background: %3; color: %10; border-radius: 4px; padding: 1px 6px; font-size: 7pt; font-weight: 700; }
QTabBar#inspectorTabs { background: %2; }
QTabBar#inspectorTabs::tab { padding: 6px 10px; color: %10; }
QTabBar#inspectorTabs::tab:selected { color: %5; border-bottom: 2px solid %6; }
QTabBar#inspectorTabs::tab:hover { color: %5; }
QWidget#inspectorPage { background: %2; }
QWidget#inspectorSection { background: %2; border-bottom: 1px solid %4; }
QLabel[role="sectionTitle"] { color: %5; font-weight: 600; }
QLabel[role="fieldLabel"] { color: %10; }
QLabel[role="fieldPrefix"] { color: %10; padding-right: 2px; }
QToolButton[role="icon"], QToolButton[role="key"] { background: transparent; border: none; border-radius: 4px; padding: 2px; }
QToolButton[role="icon"]:hover, QToolButton[role="key"]:hover { background: %3; }
QPushButton[role="chip"] { background: %3; border: 1px solid %4; border-radius: 11px; padding: 3px 10px; color: %10; min-height: 14px; }
QPushButton[role="chip"]:hover { border-color: %7; color: %5; }
QPushButton[role="chip"]:checked { background: #2c2618; border-color: #6b5428; color: %6; }
QPushButton[role="danger"] { background: transparent; border: none; color: %11; padding: 4px 6px; }
QPushButton[role="danger"]:hover { background: %3; }
QToolButton[role="segment"] { background: %13; border: 1px solid %4; border-radius: 5px; padding: 4px 10px; color: %10; }
QToolButton[role="segment"][segment="first"] { border-top-right-radius: 0; border-bottom-right-radius: 0; }
QToolButton[role="segment"][segment="middle"] { border-radius: 0; border-left: none; }
QToolButton[role="segment"][segment="last"] { border-top-left-radius: 0; border-bottom-left-radius: 0; border-left: none; }
QToolButton[role="segment"]:checked { background: #2c2618; color: %6; }
QToolButton[role="segment"]:hover { color: %5; }
QToolButton[role="tile"] { background: %3; border: 1px solid %4; border-radius: 8px; padding: 6px; color: %5; }
QToolButton[role="tile"]:hover { border-color: %7; }
QToolButton[role="addButton"] { background: %3; border: 1px dashed %7; border-radius: 5px; padding: 5px 10px; color: %5; }
QToolButton[role="addButton"]:hover { border-color: %6; color: %6; }
QToolButton[role="addButton"]::menu-indicator { image: none; width: 0; }
QWidget#viewerScrubHost, QFrame#viewerBar { background: %2; }
QLineEdit#viewerTimecode { background: transparent; border: 1px solid transparent; color: %5; padding: 2px 4px; }
QLineEdit#viewerTimecode:hover { border-color: %4; }
QLineEdit#viewerTimecode:focus { border-color: %6; background: %13; }
QToolButton#viewerPlay { background: %3; border: 2px solid %6; border-radius: 19px; }
QToolButton#viewerPlay:hover { background: #2c2618; }
QToolButton#viewerPlay:pressed { background: %6; }
QToolButton#viewerFocus:checked { background: #2c2618; border-color: #6b5428; }
QFrame#mediaHeader { background: %2; border-bottom: 1px solid %4; }
QToolButton#mediaImport { background: %6; color: %9; border: none; border-radius: 5px; padding: 5px 12px; font-weight: 600; }
QToolButton#mediaImport:hover { background: #eeb455; }
QToolButton#mediaNewProject { background: %3; border: 1px solid %4; border-radius: 5px; padding: 5px 12px; }
QToolButton#mediaNewProject:hover { border-color: %7; }
QToolButton[role="filterChip"] { background: %3; border: 1px solid %4; border-radius: 11px; padding: 2px 10px; color: %10; }
QToolButton[role="filterChip"]:hover { color: %5; border-color: %7; }
QToolButton[role="filterChip"]:checked { background: #2c2618; color: %6; border-color: #6b5428; }
QLabel#mediaEmptyTitle { color: %5; font-size: 11pt; font-weight: 600; }
QLabel#exportHeading { color: %5; font-size: 13pt; font-weight: 600; }
QLabel#exportName { color: %10; }
QFrame#exportSize { background: %3; border: 1px solid %4; border-radius: 8px; }
QLabel#exportSizeValue { color: %5; font-size: 12pt; font-weight: 600; }
QLabel#exportTileValue { color: %5; font-weight: 600; }
QLabel[role="exportSection"] { color: %10; font-weight: 600; }
QToolButton#formatCard { background: %3; border: 1px solid %4; border-radius: 8px; padding: 8px; color: %5; }
QToolButton#formatCard:hover { border-color: %7; }
QToolButton#formatCard:checked { background: #2c2618; border-color: %6; color: %6; }
QToolButton#formatCard:disabled { color: %8; background: %2; }
QToolButton#aspectCard { background: %3; border: 1px solid %4; border-radius: 8px; padding: 6px; color: %5; }
QToolButton#aspectCard:hover { border-color: %7; }
QToolButton#aspectCard:checked { background: #2c2618; border-color: %6; color: %6; }
QFrame#exportStatus { background: %2; border-top: 1px solid %4; }
QLabel#exportStatusText { color: %10; }
QLabel#exportStatusText[state="ready"] { color: %14; }
QLabel#exportStatusText[state="warning"] { color: %12; }
QLabel#exportStatusText[state="error"] { color: %11; }
QLabel[role="dialogHeading"] { color: %5; font-size: 13pt; font-weight: 600; }
QFrame[role="stateBox"] { background: %3; border: 1px solid %4; border-radius: 8px; }
QFrame[role="stateBox"][state="warning"] { border-color: %12; }
QLabel[role="stateDot"] { background: %8; border-radius: 4px; min-width: 8px; max-width: 8px; min-height: 8px; max-height: 8px; }
QLabel[role="stateDot"][state="ok"] { background: %14; }
QLabel[role="stateDot"][state="warning"] { background: %12; }
QFrame[role="tile"] { background: %3; border: 1px solid %4; border-radius: 8px; }
QLabel[role="tileValue"] { color: %5; font-size: 12pt; font-weight: 600; }
QFrame#uploadChannelBox { background: %3; border: 1px solid %4; border-radius: 8px; }
QFrame#uploadChannelBox[connected="false"] { border-style: dashed; }
QLabel#uploadDot { background: %8; border-radius: 4px; min-width: 8px; max-width: 8px; min-height: 8px; max-height: 8px; }
QLabel#uploadDot[on="true"] { background: %14; }
QListWidget#uploadList, QListWidget#historySteps { background: %13; border: 1px solid %4; border-radius: 6px; }
QLabel#uploadEmpty { color: %10; }
QToolButton[role="choiceCard"] { background: %3; border: 1px solid %4; border-radius: 8px; padding: 8px; color: %5; text-align: left; }
QToolButton[role="choiceCard"]:hover { border-color: %7; }
QToolButton[role="choiceCard"]:checked { background: #2c2618; border-color: %6; }
QToolButton[role="choiceCard"]:disabled { color: %8; background: %2; }
QLabel#uploadWhenLine, QLabel[role="resultLine"] { color: %10; }
QLabel[role="counter"] { color: %10; font-size: 8pt; }
QLabel#previewBadge { background: rgba(13, 14, 19, 200); color: %5; border: 1px solid %6; border-radius: 12px; padding: 4px 12px; font-weight: 600; }
QMainWindow > QTabBar { background: %2; }
QMainWindow > QTabBar::tab { background: transparent; color: %10; padding: 6px 12px; border: none; }
QMainWindow > QTabBar::tab:selected { color: %5; border: none; }
QMainWindow > QTabBar::tab:hover { color: %5; }
)CSS";

}  // namespace

// Walks the template once from left to right, copying the plain text between markers and putting a
// colour from theme() in place of each known marker, then adds one closing QMenu rule. For
// example, in "QMenuBar { background: %2; color: %5; }" marker 2 leads through byMarker to panel,
// entry 1 of the table, and marker 5 to text, entry 6. The marker number is therefore not the
// table index, and byMarker must keep the order the template counts in. Slot 0 is a filler that
// makes the markers count from 1. The sheet is built anew on each call.
QString applicationStyleSheet() {
  using namespace ThemeRole;
  // The markers are filled in one pass: the same outcome as two rounds of QString::arg (first %1..%9,
  // then %10..%14), without the risk that a missing low marker shifts the second round's values.
  const int byMarker[] = {-1,        base,  panel,      raised, line,  text,    accent, lineStrong,
                          textDisabled, onAccent, textMuted, error, warning, field, success};
  // Matches a percent sign and one or two digits, taking two when they are there, so "%13" is read
  // as 13 and not as marker 1 followed by a 3. For the same reason a marker must not stand
  // directly before a digit that belongs to the CSS: "%6" followed by "5" would be read as 65 and
  // stay in the sheet as text. A percent sign without a digit after it is no match. Being static,
  // the pattern is built on the first call only.
  static const QRegularExpression marker(QStringLiteral("%(\\d{1,2})"));
  // This named string has to live until the function ends: the match positions below count its
  // characters, and the views taken from it point into its buffer without copying.
  const QString source = QString::fromUtf8(kTemplate);
  QString sheet;
  // Room for the growth, so that the appends seldom reallocate. A colour is written as seven
  // characters, "#rrggbb", so a one-digit marker adds five and a two-digit marker adds four; 4096
  // extra characters cover about 819 one-digit markers. This is only a hint, and the string still
  // grows by itself if a longer template needs more.
  sheet.reserve(source.size() + 4096);
  // Index of the first character of the source that has not been dealt with yet. Everything before
  // it is already in the sheet, either copied or replaced, and the loop moves it only forward.
  qsizetype done = 0;
  // The matches come in ascending order and do not overlap, which the copying of the gaps relies
  // on. The search runs over the source and not over the growing sheet, so inserted text is never
  // searched for markers again.
  for (auto it = marker.globalMatch(source); it.hasNext();) {
    // This call is also what advances the loop, as the for header has no step of its own. It must
    // run exactly once a round; a second call would skip a marker, and the next gap copy would
    // then carry it over as plain text.
    const QRegularExpressionMatch match = it.next();
    // Group 1 holds the digits without the percent sign, one or two of them, so the conversion
    // cannot fail and gives 0 to 99. A leading zero does no harm: "%07" counts as marker 7.
    const int number = match.captured(1).toInt();
    // Copies the gap between the previous marker and this one. Take "a: %6; b: %13;": the first
    // match covers 3 to 5, so "a: " is copied and done becomes 5; the second starts at 10, so the
    // five characters "; b: " follow and done becomes 13. Two markers side by side give a gap of
    // length zero, which adds nothing.
    sheet += QStringView(source).mid(done, match.capturedStart() - done);
    // The bounds keep the index inside byMarker and away from slot 0, whose -1 would turn into a
    // huge index once cast to size_t. A fifteenth marker therefore needs both a new last entry in
    // byMarker and a higher limit here. Marker 13, for example, gives field, entry 3 of the table,
    // written as "#rrggbb" without alpha. Any other number, such as 0 or 15, is put back unchanged
    // with its percent sign, so it stays visible in the finished sheet.
    if (number >= 1 && number <= 14)
      sheet += theme()[static_cast<size_t>(byMarker[number])].name(QColor::HexRgb);
    else
      sheet += match.captured(0);
    // Steps over the whole marker, both digits if it has two. Without this the next gap would
    // start too early and bring the marker text back into the sheet behind its colour.
    done = match.capturedEnd();
  }
  // The loop copies only what stands before a marker, so the text after the last one is still to
  // come. Here that is the end of the last rule, "; }" and a line break; without it the rule would
  // stay open and swallow the one added next. With no marker at all, done is still 0 and this
  // copies the whole template.
  sheet += QStringView(source).mid(done);
  // This rule has the same weight as the QMenu rule in the template, which says "border: none",
  // and wins because it comes last. It sets only the border and the radius, so the background and
  // the padding of the earlier rule still hold. The %1 here belongs to QString::arg on this one
  // literal and stands for lineStrong, not for base as in the template. It is filled before the
  // append, so arg never sees the rest of the sheet.
  sheet += QStringLiteral("QMenu { border: 1px solid %1; border-radius: 0; }")
               .arg(theme()[lineStrong].name(QColor::HexRgb));
  return sheet;
}

}  // namespace kd
