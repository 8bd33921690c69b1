#pragma once

// The library's lane bar, drawn like a small timeline: a ruler with time labels and a playhead that
// points at the selected lane, a record button at the ruler's right end, and one band per group of lanes
// ("Footage", "Look", "Sound") holding coloured lane buttons. A group whose lanes do not fit one row
// drops their icons, then wraps into further rows of 30 px; the bar's height follows (133 px with every
// group on one row). Selecting a lane slides an accent frame to its button.
//
// Thread: GUI thread. Ownership: the buttons and the frame are children of the bar.

#include <QList>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>
#include <array>

namespace kd {

// One lane's checkable pill: icon, text and an optional count badge.
class LaneButton : public QToolButton {
 public:
  LaneButton(int group, const QColor& colour, QWidget* parent);

  QSize sizeHint() const override;
  // The badge's width for a count (0 for -1).
  int badgeWidth() const;
  int textWidth() const;

  int group = 0;
  QColor colour;
  int badge = -1;  // -1: no badge
  bool compact = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The red "Record" pill at the ruler's end; its dot pulses while shown.
class RecordButton : public QToolButton {
 public:
  explicit RecordButton(QWidget* parent);

  QSize sizeHint() const override;

  QVariantAnimation pulse;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

// The accent frame over the selected lane, in bar coordinates; paints nothing while empty.
class LaneSelectionFrame : public QWidget {
 public:
  explicit LaneSelectionFrame(QWidget* parent);

  QRectF frameRect;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class LibraryLaneBar : public QWidget {
 public:
  explicit LibraryLaneBar(QWidget* parent);

  void addLane(LaneButton* lane);
  void setRecordButton(RecordButton* button);
  // Lays out the lanes and fixes the bar's height.
  void layoutLanes();
  // Checks the lane and moves the frame to it (sliding when shown and animations are on).
  void selectLane(LaneButton* lane);

  LaneSelectionFrame* selectionFrame = nullptr;
  RecordButton* recordButton = nullptr;
  QList<LaneButton*> lanes;
  LaneButton* currentLane = nullptr;
  std::array<QRect, 3> bands{};
  std::array<QString, 3> groupTitles;
  QVariantAnimation slide;
  int rowCount = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int rulerRight() const;
  void moveFrame(const QRectF& target);
};

}  // namespace kd
