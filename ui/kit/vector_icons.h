#pragma once

// Every icon of the editor, drawn in code on a 16-unit grid by one QIconEngine, in a colour that
// follows the icon's mode and state (or one fixed colour), at any size. Also the product mark as the
// window icon and the small logo of the top bar.
//
// Thread: GUI thread (like all painting of widgets). No failure: an unknown id draws nothing.

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>

namespace kd {

// The icons by number; the numbers are fixed (settings and tables refer to them).
enum class IconId : int {
  Play = 0,
  Pause = 1,
  Stop = 2,
  StepBack = 3,
  StepForward = 4,
  JumpToStart = 5,
  JumpToEnd = 6,
  PreviousCut = 7,
  NextCut = 8,
  Split = 9,
  Undo = 10,
  Redo = 11,
  Save = 12,
  Open = 13,
  New = 14,
  Import = 15,
  Export = 16,
  Snap = 17,
  ZoomIn = 18,
  ZoomOut = 19,
  ZoomFit = 20,
  Visible = 21,
  Hidden = 22,
  Sound = 23,
  Muted = 24,
  Locked = 25,
  Unlocked = 26,
  Solo = 27,
  Marker = 28,
  Grid = 29,
  List = 30,
  Warning = 31,
  Delete = 32,
  Link = 33,
  Video = 34,
  Title = 35,
  Transition = 36,
  Effect = 37,
  Record = 38,
  Microphone = 39,
  Screen = 40,
  Music = 41,
  ChevronDown = 42,
  ChevronRight = 43,
  ChevronLeft = 44,
  Reset = 45,
  ArrowUp = 46,
  ArrowDown = 47,
  Add = 48,
  Rectangle = 49,
  Ellipse = 50,
  Polygon = 51,
  Freehand = 52,
  Minimize = 53,
  Maximize = 54,
  Restore = 55,
  Close = 56,
  Focus = 57,
  Scissors = 58,
  Snapshot = 59,
  FlipHorizontal = 60,
  FlipVertical = 61,
  Rotate90 = 62,
  InwardCorners = 63,
  Captions = 64,
  Beat = 65,
  Sticker = 66,
  RenderPreview = 67,
  Color = 68,
  Layout = 69,
  Motion = 70,
  CloseGaps = 71,
};

inline constexpr int kIconCount = 72;

// Draws icon `id`; no pixmap cache, every request paints anew. The colour: the disabled foreground in
// Disabled mode, else the fixed colour when valid, else the accent for state On and the normal
// foreground for Off.
class VectorIconEngine : public QIconEngine {
 public:
  VectorIconEngine(int id, const QColor& color);
  ~VectorIconEngine() override;
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QIconEngine* clone() const override;

 private:
  int id;
  QColor color;
};

// An icon in the theme's colours, and one in a fixed colour (except when disabled).
QIcon icon(int id);
QIcon iconWithColor(int id, const QColor& color);
inline QIcon icon(IconId id) { return icon(static_cast<int>(id)); }
inline QIcon iconWithColor(IconId id, const QColor& color) { return iconWithColor(static_cast<int>(id), color); }

// Draws icon `id` on a painter already scaled to the 16-unit grid.
void drawIcon(QPainter& painter, int id, const QColor& color);

// The logo on its tile at that size (the top bar shows it at 24 px).
QPixmap logoMarkPixmap(int size);
// The window icon: the tiled logo at 16, 24, 32, 48, 64, 128 and 256 px.
QIcon applicationIcon();

}  // namespace kd
