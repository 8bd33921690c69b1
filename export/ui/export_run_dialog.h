#pragma once

// The window that follows one export started with "Export": the file being written, a large
// percentage, the frame counter with speed and time left, and the film strip; Cancel while it runs.
// At the end it turns into the result page ("Your video is ready", size, length, making time, the
// run's notes, Play, Show in Folder, Upload) or the failure page. startExport drives it.
//
// Object names: "exportRun" (the window), "exportRunHeading", "exportRunFile", "exportRunPercent",
// "exportRunDetail", "exportRunProgress" (the film strip), and the buttons "exportRunCancel",
// "exportRunPlay", "exportRunFolder", "exportRunUpload", "exportRunClose".
//
// Thread: GUI thread. Reports of the run arrive through queued calls the caller makes.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>


class QLabel;
class QPushButton;

namespace kd {

class FilmProgress;
struct ExportProgress;
struct ExportResult;

class ExportRunDialog : public QDialog {
  Q_OBJECT
 public:
  ExportRunDialog(const QString& outputPath, qint64 durationUs, QWidget* parent = nullptr);
  ~ExportRunDialog() override;

  // Percent, frame counter and strip; ignored once a page is shown or while the total is unknown.
  void showProgress(const ExportProgress& progress);
  void showFailure(const QString& message);
  void showResult(const ExportResult& result);
  bool isFinished() const { return finished_; }

  // Esc and the close button: cancel while running (once), close when finished.
  void reject() override;

  bool uploadAvailable = false;  // set by the caller before exec when it can upload
  bool uploadRequested = false;  // set by "Upload to YouTube..."

 Q_SIGNALS:
  // The user asked to cancel; emitted at most once.
  void cancelRequested();

 private:
  void cancel();

  QString outputPath_;
  qint64 durationUs_ = 0;
  QElapsedTimer clock_;
  bool finished_ = false;
  QLabel* heading_ = nullptr;
  QLabel* file_ = nullptr;
  QLabel* percent_ = nullptr;
  QLabel* detail_ = nullptr;
  FilmProgress* strip_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* play_ = nullptr;
  QPushButton* folder_ = nullptr;
  QPushButton* upload_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace kd
