#pragma once

// The question the import command asks at the tour's first step: take the sample clip, or one's own
// files. Modal; created for one question.
//
// Thread: GUI thread.

#include <QDialog>

namespace kd {

// The picker's answer: 0 none (cancelled or closed), 1 the sample clip, 2 the user's own files.
using SampleChoice = int;

class SamplePicker : public QDialog {
  Q_OBJECT
 public:
  explicit SamplePicker(QWidget* parent);

  SampleChoice choice() const { return choice_; }
  // Stores the choice and accepts.
  void choose(SampleChoice choice);

 protected:
  // A double-click on the sample card opens the sample.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPixmap thumbnail() const;

  SampleChoice choice_ = 0;
  QWidget* card_ = nullptr;
};

}  // namespace kd
