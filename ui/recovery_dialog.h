#pragma once

// "Recover Unsaved Work": asks what to do with the autosave an unclean end left behind (see
// model/io/recovery.h for when it is offered and what the caller does with each answer).
//
// Thread: GUI thread; lives for one exec on the caller's stack. Paths are escaped before they reach
// the rich-text label.

#include <QDialog>

#include "model/io/recovery.h"

class QLabel;
class QPushButton;

namespace kd {

class RecoveryDialog : public QDialog {
  Q_OBJECT
 public:
  explicit RecoveryDialog(const RecoveryCandidate& candidate, QWidget* parent = nullptr);

  // The button pressed; OpenSaved when the dialog was closed any other way (Escape, the close button).
  RecoveryChoice choice() const { return choice_; }

 private:
  void choose(RecoveryChoice choice);

  RecoveryChoice choice_ = RecoveryChoice::OpenSaved;
};

}  // namespace kd
