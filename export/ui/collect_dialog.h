#pragma once

// The "Collect Project" window: what collecting the open project copies, whether proxies come along,
// and the destination folder, refused while it cannot take the collection. It lists the files that a
// received project could have slipped in (outside the project folder, or not media, proxy or LUT
// files) so the user sees them before anything is copied. runCollectProject then copies behind a
// progress dialog with the film strip and a Cancel button.
//
// Object names: "collectDialog", "collectSummary", "collectUnusual" (the list of such files),
// "collectProxies", "collectDestination", "collectBrowse", "collectError", "collectStart".
//
// Thread: GUI thread; the copy runs on one worker of the global pool and shares two atomics with it.

#include <QDialog>

#include "export/ui/files/project_collection.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kd {

class ProjectDocument;

class CollectDialog : public QDialog {
  Q_OBJECT
 public:
  CollectDialog(ProjectDocument* document, QWidget* parent = nullptr);
  ~CollectDialog() override;

  // Plans again from the whole project and the proxy choice, then checks the destination.
  void updatePlan();
  // Checks the destination as typed (trimmed) against the plan shown.
  void validateDestination();
  void browseDestination();

  const CollectPlan& plan() const { return plan_; }
  // The destination as the run uses it: trimmed, with "/" separators.
  QString destination() const;
  ProjectDocument* document() const { return document_; }

 private:
  // The heading and what collecting does.
  void addIntroduction(QVBoxLayout* layout);
  // The tile saying what is copied, filled in by updatePlan.
  void addSummaryTile(QVBoxLayout* layout);
  // The proxies choice and the destination with its Browse button (returned, to be connected).
  QPushButton* addDestinationRows(QVBoxLayout* layout);
  // Collect and Cancel (returned, to be connected).
  QDialogButtonBox* addButtonRow(QVBoxLayout* layout);
  // The collected folder's name beside the project's folder (or in Documents for an unsaved
  // project), set with no validation signal.
  void setDefaultDestination();

  ProjectDocument* document_ = nullptr;
  CollectPlan plan_;
  QLabel* summary_ = nullptr;
  QLabel* unusual_ = nullptr;
  QCheckBox* proxies_ = nullptr;
  QLineEdit* destination_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* collect_ = nullptr;
};

// Runs the collection of the accepted dialog's destination and plan on the global pool behind a
// window-modal progress dialog (shown after 300 ms); returns when the job has finished.
CollectResult runCollectProject(CollectDialog& dialog);

}  // namespace kd
