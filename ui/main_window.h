#pragma once

// The editor window. It will own the project document and everything that works on it; so far it
// holds the menus with the action registry, the status line that shows the log's user lines, and the
// start-up offers that main makes (open a project, report a crash, the first-video tour).
//
// Thread: GUI thread. Owned by main as a local object.
//
// Note for QObject subclasses: inside their members a bare tr() is QObject::tr; use kd::tr.

#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "model/project.h"
#include "ui/kit/message_box.h"

class QAction;
class QDialog;
class QMenu;
class QMessageBox;

namespace kd {

class ProjectDocument;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Registers an action under its dotted id ("file.quit") with its default shortcut; the window owns
  // it. A second registration of an id returns the first action unchanged.
  using QWidget::addAction;
  QAction* addAction(const QString& id, const QString& text, const QKeySequence& shortcut = {});
  // The action registered under id; null when there is none.
  QAction* action(const QString& id) const;

  // Run once after the window is shown: offers back the untitled work an unclean end left behind,
  // then opens the project named on the command line (a folder or a project.json; empty when none was
  // given), then takes the session lock of whatever project is open. Reports its own failures.
  void openProjectAtStart(const QString& path);
  // Opens a project folder or project.json, first offering back unsaved work that an unclean end left
  // in its autosaves; on failure offers the newest autosave instead. True when a project (or its
  // automatic copy) was loaded. Failures are reported in message boxes.
  bool openProject(const QString& path);
  // The path given to openProjectAtStart, as given.
  QString projectPathAtStart() const { return projectPathAtStart_; }

  // 1000 ms later (postponed again while a modal window is open) asks in the warning box
  // "crashQuestion" whether to report the last session's crash; the log file goes with the report.
  void offerProblemReport(const QString& logPath);

  // 1500 ms later emits firstVideoTourDue(), where the first-video tutorial makes its offer.
  void offerFirstVideoTour();

  // The open project; the window owns it for its whole life.
  ProjectDocument* document() const { return document_; }
  // Raises the History window when it is open, otherwise opens it ("edit.history").
  void showHistoryDialog();

 Q_SIGNALS:
  // The user asked for an update check.
  void checkForUpdatesRequested();
  // The user agreed to report the crash of the last session; logPath is the log to attach.
  void problemReportRequested(const QString& logPath);
  void firstVideoTourDue();

 private:
  void buildMenus();
  void showCrashQuestion(const QString& logPath);
  void offerUntitledRecovery();
  // Moves the session lock to the document's folder (the untitled session when it has none).
  void updateSessionLock();
  // Writes an autosave of the document now when it has unsaved changes.
  void autosaveNow();
  // A message box that does not block the caller.
  void showProblem(MessageKind kind, const QString& headline, const QString& detail, const QString& name);

  QHash<QString, QAction*> actions_;
  QString projectPathAtStart_;
  QPointer<QMessageBox> crashQuestion_;
  ProjectDocument* document_ = nullptr;
  QPointer<QDialog> historyDialog_;
  QString lockedProjectPath_;  // the folder whose session lock this window holds ("" = untitled)
  bool holdsSessionLock_ = false;
};

}  // namespace kd
