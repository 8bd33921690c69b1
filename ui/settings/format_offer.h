#pragma once

// A banner that offers the first clip's picture format when it differs from the sequence's: "Make
// the Project %1" applies the clip's picture size and frame rate to the sequence as one undoable
// edit; "Keep %1" leaves the sequence alone. Either way the banner hides itself until the first
// clip's format changes again.
//
// Thread: GUI thread only.

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace kd {

class ProjectDocument;

class FormatOffer : public QFrame {
  Q_OBJECT
 public:
  // document: not owned, outlives the banner.
  FormatOffer(ProjectDocument* document, QWidget* parent = nullptr);

  // The format text of the current offer ("1080x1920, 30 fps"); empty when nothing is offered.
  const QString& offeredText() const { return offered_; }
  // Takes the offer (as the "Make the Project" button does).
  void accept();

 Q_SIGNALS:
  // The sequence now has the offered picture size and frame rate.
  void formatChanged();

 private:
  void refresh();

  ProjectDocument* document_;
  QLabel* text_ = nullptr;
  QPushButton* makeButton_ = nullptr;
  QPushButton* keepButton_ = nullptr;
  QString offered_;
  QString declined_;  // the offer the user declined or took, not offered again
  int width_ = 0;
  int height_ = 0;
  int rateNum_ = 0;
  int rateDen_ = 0;
};

}  // namespace kd
