#pragma once

// The Export Queue panel: every job of the window's ExportQueue with its state, a film strip while it
// exports, speed and time left, the result when done; buttons to reorder waiting jobs, cancel, retry,
// remove, clear finished entries and pause. It only shows and commands: every change goes through the
// queue, and the list is rebuilt on the queue's changed() and one row refreshed on progressChanged().
//
// Object names: "exportQueuePanel", "exportJobs" (the list), "exportQueueEmpty" (the note), the buttons
// "queueEarlier", "queueLater", "queueCancel", "queueCancelAll", "queueRetry", "queueRemove",
// "queueClearFinished", "queuePause"; in each row "jobTitle", "jobState", "jobProgress", "jobDetail",
// "jobPlay", "jobFolder".
//
// Thread: GUI thread.

#include <QHash>
#include <QString>
#include <QWidget>

class QLabel;
class QListWidget;
class QToolButton;

namespace kd {

class ExportQueue;
class FilmProgress;

class ExportQueuePanel : public QWidget {
  Q_OBJECT
 public:
  // The queue is not owned and must outlive the panel.
  explicit ExportQueuePanel(ExportQueue* queue, QWidget* parent = nullptr);
  ~ExportQueuePanel() override;

  QSize sizeHint() const override;

  void rebuild();
  void updateRow(const QString& jobId);
  void updateButtons();
  void selectJob(const QString& jobId);
  // The id of the job whose row is current; empty when none.
  QString selectedJob() const;

 private:
  struct Row {
    QLabel* title = nullptr;
    QLabel* state = nullptr;
    FilmProgress* strip = nullptr;
    QLabel* detail = nullptr;
    QWidget* actions = nullptr;
  };

  QWidget* buildRow(const QString& jobId, Row& row);

  ExportQueue* queue_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* emptyNote_ = nullptr;
  QHash<QString, Row> rows_;
  QToolButton* earlier_ = nullptr;
  QToolButton* later_ = nullptr;
  QToolButton* cancel_ = nullptr;
  QToolButton* cancelAll_ = nullptr;
  QToolButton* retry_ = nullptr;
  QToolButton* remove_ = nullptr;
  QToolButton* clearFinished_ = nullptr;
  QToolButton* pause_ = nullptr;
};

}  // namespace kd
