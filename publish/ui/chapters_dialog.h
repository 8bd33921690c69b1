#pragma once

// The "Chapters for YouTube" dialog: the markers of the sequence being edited as a chapter list,
// checked against the service's rules, to copy to the clipboard or to save as a text file.
//
// Thread: GUI thread. Failure: a file that cannot be written gets a warning; the dialog stays open.

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kd {

class ProjectDocument;

class ChaptersDialog : public QDialog {
  Q_OBJECT

 public:
  // window: the main window, whose status bar shows what was done.
  ChaptersDialog(ProjectDocument* document, QWidget* window);
  ~ChaptersDialog() override;

  // Rewrites the list from the markers and the counted range (dropping the user's edits).
  void refreshChapters();
  // The editor's text to the clipboard; closes.
  void copyChapters();
  // The editor's text to "<project> chapters.txt" where the user says; closes once written.
  void saveChapters();

 private:
  void showStatus(const QString& message);

  ProjectDocument* document_ = nullptr;
  QWidget* window_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QFrame* stateBox_ = nullptr;
  QLabel* dot_ = nullptr;
  QLabel* notes_ = nullptr;
  QCheckBox* fromIn_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* save_ = nullptr;
};

// Builds the dialog for the document and runs it modally.
void showChaptersDialog(ProjectDocument& document, QWidget* window);

}  // namespace kd
