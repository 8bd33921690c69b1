#pragma once

// The library dock's content: the lane bar on top and a stack of pages below it (the media bin and the
// card browsers), one page per lane. Lane ids are "library." + name as object names of their buttons.
// A lane whose page holds a CardGrid shows the grid model's row count as its badge. Changing the page
// wipes the old page away behind an accent edge (380 ms) when shown and animations are on. The record
// button at the ruler's end pops up a menu of recording actions, each with a one-line hint.
//
// Thread: GUI thread. Ownership: pages, buttons and menus become children of the panel.

#include <QPixmap>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

class QAction;
class QButtonGroup;
class QMenu;
class QStackedWidget;
class QToolButton;
class QWidgetAction;

namespace kd {

class LibraryLaneBar;
class RecordButton;

// One entry of the record menu: the action's icon tinted red, its text, its hint and its shortcut chip.
class RecordMenuRow : public QWidget {
 public:
  RecordMenuRow(QAction* action, QWidgetAction* widgetAction, QMenu* menu, const QString& hint, QWidget* parent);

  QSize sizeHint() const override;

  QAction* const action;
  QWidgetAction* const widgetAction;
  QMenu* const menu;
  const QString hint;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// The picture of the page being left, wiped away from the left; hidden while idle.
class PageWipe : public QWidget {
 public:
  explicit PageWipe(QWidget* parent);

  void play(const QPixmap& picture);

  QPixmap snapshot;
  QVariantAnimation wipe;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class LibraryPanel : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryPanel(QWidget* parent);
  ~LibraryPanel() override;

  // Adds a lane and its page. group: 0 "Footage", 1 "Look", 2 "Sound"; colour 1, 2, 3 pick the title,
  // picture and sound clip colours, anything else the video clip colour.
  void addPage(const QString& id, const QIcon& icon, const QString& text, QWidget* page, const QString& toolTip,
               int group, int colour);
  // The record button at the ruler's end; called once, the caller names it.
  QToolButton* addLaneButton(const QIcon& icon, const QString& text, const QString& toolTip);
  // A row for the action in the record button's menu; nothing before addLaneButton.
  void addMenuAction(QAction* action, const QString& hint);
  // -1 removes the badge.
  void setLaneBadge(const QString& id, int count);
  // Selects the lane unless it is current or unknown.
  void showPage(const QString& id);

  QWidget* pageById(const QString& id) const;
  QString currentPageId() const;
  int laneBadge(const QString& id) const;
  QToolButton* laneButton(const QString& id) const;
  int laneRowCount() const;
  LibraryLaneBar* laneBar() const { return laneBar_; }
  QMenu* recordMenu() const { return recordMenu_; }
  PageWipe* pageWipe() const { return pageWipe_; }
  const QStringList& pageIds() const { return pageIds_; }

 Q_SIGNALS:
  void currentPageChanged(const QString& id);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void selectLane(int index);

  LibraryLaneBar* laneBar_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  PageWipe* pageWipe_ = nullptr;
  RecordButton* recordButton_ = nullptr;
  QMenu* recordMenu_ = nullptr;
  QButtonGroup* laneGroup_ = nullptr;
  QStringList pageIds_;
  bool shownOnce_ = false;
};

}  // namespace kd
