#pragma once

// The Translate Captions dialog: the subtitle track to translate and the two languages, with a note
// on how the direction runs and what it still has to download. Choosing a track preselects its
// language in From and a fitting one in Into; the note and the Translate button follow the two
// language boxes.
//
// Thread: GUI thread. Track names are shown as plain text.

#include <QDialog>
#include <QString>
#include <vector>

#include "ml/voice/translation_models.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace kd {

class TranslateCaptionsDialog : public QDialog {
  Q_OBJECT

 public:
  struct Track {
    QString id;
    QString name;
    QString language;
  };
  // tracks: the offered subtitle tracks in their order.
  TranslateCaptionsDialog(const std::vector<Track>& tracks, QWidget* parent = nullptr);

  QString trackId() const;
  TranslationDirection direction() const;
  QString note() const;
  bool translateEnabled() const;

 private:
  void preselect();
  void updateNote();

  std::vector<Track> tracks_;
  QComboBox* track_ = nullptr;
  QComboBox* from_ = nullptr;
  QComboBox* to_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* translate_ = nullptr;
};

}  // namespace kd
