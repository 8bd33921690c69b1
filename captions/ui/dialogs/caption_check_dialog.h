#pragma once

// "Check Captions": walks the words speech recognition was unsure of, in every subtitle track and in
// time order. For each it shows the caption with the word highlighted and moves the playhead to it;
// "Listen" plays the spot for 2.5 s. The user keeps the word or corrects it (once, or everywhere it
// occurs), and may add the correction to the words recognition should know. Every decision is an edit
// merged into one undo step "Check Captions". The list is rebuilt from the sequence at every step, so
// changes made meanwhile are picked up. The dialog closes as accepted after the last word.
//
// Document and playback are not owned and outlive the dialog. GUI thread; meant for one modal run.

#include <QDialog>
#include <QString>

#include "captions/unsure_words.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kd {

class PlaybackController;
class ProjectDocument;

class CaptionCheckDialog : public QDialog {
  Q_OBJECT
 public:
  CaptionCheckDialog(ProjectDocument* document, PlaybackController* playback, QWidget* parent = nullptr);

 private:
  void showNextWord();
  void updateButtons();
  void keepWord();
  void correctWord();
  void listen();
  void stopListening();
  qint64 currentWordFrame() const;

  ProjectDocument* document;
  PlaybackController* playback;
  UnsureWord current;
  QString currentWord;
  int handledCount = 0;
  QLabel* progressLabel;
  QLabel* sentenceLabel;
  QLineEdit* wordEdit;
  QCheckBox* everywhereBox;
  QCheckBox* rememberBox;
  QPushButton* keepButton;
  QPushButton* correctButton;
  QTimer* listenTimer;
};

}  // namespace kd
