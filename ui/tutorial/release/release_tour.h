#pragma once

// The release tour: the highlights of a release one at a time (a picture in a film-strip frame, a
// title and a short text), with a row of tabs under it that works like a small timeline (a ruler, a
// playhead running across the tab shown while the tour advances by itself every 7 s) and a last tab
// "All changes" opening a page of every change of the release and the notes of the others. The update
// dialog hosts it when the releases it shows have highlights.
//
// Release notes may come with an offered update: their texts are shown as plain text or escaped.
//
// Thread: GUI thread.

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "update/release_notes.h"

class QButtonGroup;
class QLabel;
class QStackedWidget;

namespace kd {

class ReleaseTourButton;
class ReleaseTourPicture;
class ReleaseTourPlayhead;

class ReleaseTour : public QWidget {
  Q_OBJECT
 public:
  // Shows the first release of releases that has highlights (else the first release); language picks
  // the German texts when it is exactly "de".
  ReleaseTour(QList<update::ReleaseNotes> releases, QString language, QWidget* parent = nullptr);
  ~ReleaseTour() override;

  int highlightCount() const { return static_cast<int>(itemButtons_.size()); }
  // The entries of the "All changes" page: the release's changes and the note lines of the others.
  int changeCount() const { return changeCount_; }
  // The item shown: 0 .. highlightCount() - 1, or highlightCount() on the changes page.
  int currentItem() const { return isShowingAllChanges() ? highlightCount() : current_; }
  // -1 or +1: the previous or next tab; no wrap-around.
  void step(int delta);
  // The picture of highlight index (others are ignored); shown at once when that item is on screen.
  void setPicture(int index, const QImage& image);
  // The picture of the highlight on screen (null when it has none yet).
  QImage shownPicture() const;

  void showItem(int index, bool byUser);
  void showAllChanges();
  bool isShowingAllChanges() const;
  bool isAutoAdvancing() const { return advanceTimer_.isActive(); }
  // The rich text of the changes page: the shown release's changes by kind, then the notes of the
  // other releases; sets changeCount.
  QString changesHtml(const QList<update::ReleaseNotes>& releases);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The highlights' tabs and All changes (its count set by the changes' page text, returned) with
  // the playhead over them.
  QString addTimelineTabs(const QList<update::ReleaseNotes>& releases);
  // The picture beside the highlight's title and text.
  void addHighlightPage();
  // All changes of the shown release first, in a scroll area.
  void addChangesPage(const QString& changes);
  // The tabs' clicks, the automatic advance and the animation's frames.
  void connectTimers();
  void stopAutoAdvance();
  void updatePlayhead();

  update::ReleaseNotes release_;
  QString language_;
  QList<ReleaseTourButton*> itemButtons_;
  QList<QImage> pictures_;
  ReleaseTourButton* allChangesButton_ = nullptr;
  QWidget* timeline_ = nullptr;
  ReleaseTourPlayhead* playhead_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  ReleaseTourPicture* picture_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QLabel* textLabel_ = nullptr;
  QButtonGroup* group_ = nullptr;
  QTimer advanceTimer_;
  QTimer animationTimer_;
  QElapsedTimer itemClock_;
  int current_ = -1;
  int changeCount_ = 0;
};

}  // namespace kd
