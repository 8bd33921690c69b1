#pragma once

// Bringing numbered pictures (shot_0001.png, shot_0002.png ...) in as one video: the chooser of the
// first picture and the dialog that describes the sequence starting there and asks how many pictures
// a second it plays. The caller (the main window) imports the sequence at the chosen rate.
// GUI thread only; the preview picture is read while the dialog is built.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "model/frame_rate.h"

class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QVBoxLayout;

namespace kd {

class ImageSequenceDialog : public QDialog {
  Q_OBJECT
 public:
  // files: the sequence's pictures, first to last (at least one); projectRate: the open project's.
  ImageSequenceDialog(const QStringList& files, const FrameRate& projectRate, QWidget* parent = nullptr);

  // The rate field's value as a rational rate (29.97 gives 30000/1001).
  FrameRate chosenRate() const;
  void setRate(double picturesPerSecond);
  QString resultText() const;
  // The number of the checked chip, or 0 when none is checked.
  int checkedChip() const;
  QButtonGroup* chips() const { return chips_; }

 private:
  // The first picture beside how many there are, their names and size.
  void addPictureRow(QVBoxLayout* layout);
  // The usual rates as chips, and any rate in the box.
  void addRateRow(QVBoxLayout* layout);
  void update();

  QStringList files_;
  FrameRate projectRate_;
  QButtonGroup* chips_ = nullptr;
  QDoubleSpinBox* rate_ = nullptr;
  QLabel* result_ = nullptr;
};

// Describes the sequence that starts at path and asks for its rate; empty when path starts no sequence
// (a warning says why) or the user cancels.
std::optional<FrameRate> askImageSequenceRate(QWidget* parent, const QString& path, const FrameRate& projectRate);

// Asks for the first picture (starting in the "lastImportDir" setting, which it updates), then for the
// rate; the picture and the rate, or empty when nothing is to be imported.
std::optional<std::pair<QString, FrameRate>> chooseImageSequence(QWidget* parent, const FrameRate& projectRate);

}  // namespace kd
