#pragma once

// The "Upload to YouTube" window: the channel connection, the list of videos to upload as cards,
// the selected video's title, description, visibility, made-for-children flag and planned time,
// and starting, following and stopping the uploads. It does not block the editor and is only a view
// and editor of the queue: closing it leaves uploads running, and a new one shows where they are.
//
// Thread: GUI thread; thumbnails are made on the global pool.

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "publish/ui/upload_thumb.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kd {

class ProjectDocument;
class YouTubeAccount;
class YouTubeQueue;

class UploadDialog : public QDialog {
  Q_OBJECT

 public:
  UploadDialog(YouTubeAccount* account, YouTubeQueue* queue, ProjectDocument* document, QWidget* parent);
  ~UploadDialog() override;

  // Adds the files to the queue, one item each (also a file listed already), makes the thumbnails
  // of those new to this dialog, and selects the last row.
  void addVideos(const QStringList& paths);
  // The picker behind "Add Videos...".
  void chooseVideos();
  // The list, heading, start button, summary and progress bar from the queue, then showSelected.
  void refresh();
  // Appends the open project's markers as chapters to the description.
  void insertChapters();
  // The start button: stops a run, or starts one when no video breaks a rule.
  void startOrStop();
  // The status line; text is plain and is escaped here.
  void setStatus(const QString& text, bool isError);

  // The thumbnail jobs not yet finished.
  int runningThumbJobs() const { return runningJobs_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildWindow();
  void buildChannelBox();
  QVBoxLayout* buildListColumn(QPushButton** addButton);
  QPushButton* buildStatusAndBottomRow(QVBoxLayout* layout);
  void connectWindow(QPushButton* add, QPushButton* close);
  QWidget* buildEditor();
  // The title and description with their counters, and Insert Chapters.
  void addNameFields(QVBoxLayout* layout, QWidget* panel);
  // Who may see it as cards over a hidden box, and made for children.
  void addVisibilityFields(QVBoxLayout* layout, QWidget* panel);
  // At once or planned, the planned time with its chips, and the line saying when.
  void addTimingFields(QVBoxLayout* layout, QWidget* panel);
  void showSelected();
  void storeEdits();
  void updateHints();
  void updateAccount();
  void connectOrDisconnect();
  void showEndMessage(int uploaded, int failed);
  void setStatusHtml(const QString& html, bool isError);
  void thumbReady(const QString& path, const std::pair<QImage, QString>& result);

  YouTubeAccount* account_ = nullptr;
  YouTubeQueue* queue_ = nullptr;
  ProjectDocument* document_ = nullptr;
  std::function<void(const QUrl&)> openUrl_;
  bool loading_ = false;
  std::unique_ptr<QHash<QString, UploadThumb>> thumbs_;
  int runningJobs_ = 0;

  QFrame* channelBox_ = nullptr;
  QLabel* dot_ = nullptr;
  QLabel* channelLine_ = nullptr;
  QPushButton* connectButton_ = nullptr;
  QLabel* listHeading_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* emptyNote_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QWidget* editor_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLabel* titleCounter_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QLabel* descriptionCounter_ = nullptr;
  QPushButton* chaptersButton_ = nullptr;
  QComboBox* visibility_ = nullptr;
  QButtonGroup* visibilityCards_ = nullptr;
  QCheckBox* madeForKids_ = nullptr;
  QToolButton* now_ = nullptr;
  QToolButton* planned_ = nullptr;
  QWidget* plannedLine_ = nullptr;
  QDateTimeEdit* when_ = nullptr;
  QLabel* whenLine_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* summary_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* startButton_ = nullptr;
};

}  // namespace kd
