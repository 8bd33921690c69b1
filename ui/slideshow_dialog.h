#pragma once

// The Create Slideshow dialog: how long each photo stays, the transitions (none, one, several taking
// turns), motion, a blurred background for photos of another shape, an optional song to spread the
// photos over, and a live summary of what will be made. It reads the project and changes nothing.
//
// Thread: GUI thread.

#include <QDialog>
#include <QString>

#include "smart/slideshow.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace kd {

struct Project;
class TransitionPicker;

class SlideshowDialog : public QDialog {
 public:
  // `photos` photos will be used (picked from the library's selection when `fromSelection`);
  // `otherShape` of them do not have the sequence's shape.
  SlideshowDialog(const Project& project, int photos, bool fromSelection, int otherShape, QWidget* parent);

  // The settings as chosen, in frames of `rate`.
  SlideshowSettings settings(const FrameRate& rate) const;
  QString musicId() const;

 private:
  void addIntro(bool fromSelection);
  void addTransitionRows(QFormLayout* form);
  void addSeveralRow(QFormLayout* form);
  void addPictureAndMusicRows(QFormLayout* form);
  void addSummaryAndButtons();
  void connectRows();
  void refresh();
  // Shortens the transition list when the dialog would not fit on the screen.
  void fitToScreen();

  const Project& project_;
  int photos_ = 0;
  int otherShape_ = 0;
  bool updating_ = false;
  QVBoxLayout* layout_ = nullptr;
  QDoubleSpinBox* seconds_ = nullptr;
  QButtonGroup* modes_ = nullptr;
  QLabel* chosenLabel_ = nullptr;
  TransitionPicker* transitions_ = nullptr;
  QWidget* several_ = nullptr;
  QPushButton* all_ = nullptr;
  QPushButton* none_ = nullptr;
  QComboBox* order_ = nullptr;
  QSpinBox* every_ = nullptr;
  QLabel* photoWord_ = nullptr;
  QDoubleSpinBox* transitionSeconds_ = nullptr;
  QComboBox* motion_ = nullptr;
  QCheckBox* blurred_ = nullptr;
  QComboBox* music_ = nullptr;
  QCheckBox* fit_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace kd
