#pragma once

// "Missing Media": lists every media item whose file cannot be found and relinks them by content.
// Locating one file also searches its folder for the other missing files; a folder can be searched
// as a whole. Files are matched by fingerprint (renamed copies are found); a file whose content
// differs from the item's is used only when the user agrees. Every relinking is one undo step
// "Relink Media". The dialog closes itself once nothing is missing.
//
// GUI thread only; searches and fingerprints run inside the button's click (pending paint events are
// processed every 500 files).

#include <QDialog>
#include <QHash>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;

namespace kd {

class ProjectDocument;

// Media id -> absolute path of the file that item shall use.
using RelinkMap = QHash<QString, QString>;

// Searches folder and its subfolders (at most 200000 files, links to folders not followed) for the
// files of the document's missing media: a file is fingerprinted only when it shares a missing item's
// lower-case file name or its exact size, and matches when the fingerprints are equal. Items without
// a fingerprint are never matched. The first match of an item stays.
RelinkMap findMissingMediaInFolder(const ProjectDocument* document, const QString& folder);

// What the main window's "Relink Missing Media..." runs: rechecks which files exist; false when none is
// missing (the caller then says "All project media is online."), otherwise runs the dialog modally on
// parent and returns true.
bool showMissingMediaDialog(ProjectDocument* document, QWidget* parent);

class MissingMediaDialog : public QDialog {
  Q_OBJECT
 public:
  MissingMediaDialog(ProjectDocument* document, QWidget* parent = nullptr);

  void refresh();
  QString selectedMediaId() const;
  // "Locate File...": asks for the selected item's file, checks its content, relinks it and whatever
  // of the other missing media lies in the same folder.
  void locateFile();
  void searchFolder(const QString& folder);
  // One undo step "Relink Media" setting path, size, fingerprint and missing flag of each item.
  void relink(const RelinkMap& map);

  int relinkedCount() const { return relinkedCount_; }
  QString statusText() const;
  QTableWidget* table() const { return table_; }

 private:
  ProjectDocument* document_;
  QTableWidget* table_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* searchProject_ = nullptr;
  int relinkedCount_ = 0;
};

}  // namespace kd
