#pragma once

// The release tour: the highlights of a release one at a time (picture, title, text), then a page of
// all changes. The update dialog hosts it when the releases it shows have highlights.
//
// Thread: GUI thread.

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include "update/release_notes.h"

class QLabel;

namespace kd {

class ReleaseTour : public QWidget {
  Q_OBJECT
 public:
  // Shows the first release of releases that has highlights; language picks the German texts ("de").
  ReleaseTour(QList<update::ReleaseNotes> releases, QString language, QWidget* parent = nullptr);
  ~ReleaseTour() override;

  int highlightCount() const;
  // The entries of the "All changes" page: the release's changes and the note lines of the others.
  int changeCount() const;
  // The item shown: 0 .. highlightCount() - 1, or highlightCount() for the changes page.
  int currentItem() const { return current_; }
  // -1 or +1: the previous or next item; past the last highlight, the changes page.
  void step(int delta);
  // The picture of highlight index (others are ignored); shown at once when that item is on screen.
  void setPicture(int index, const QImage& image);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showItem();

  QList<update::Highlight> highlights_;
  QStringList changeLines_;
  QString language_;
  QList<QImage> pictures_;
  int current_ = 0;
  QLabel* picture_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* text_ = nullptr;
  QLabel* changes_ = nullptr;
};

}  // namespace kd
