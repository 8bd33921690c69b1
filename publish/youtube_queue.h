#pragma once

// The list of videos the user wants on YouTube, each with its own metadata, uploaded one after
// another through one uploader. It lives in memory only, as long as the main window; the upload
// dialog is a view and editor of it, so uploads go on after the dialog is closed.
//
// Thread: GUI thread.

#include <QObject>
#include <QString>
#include <vector>

#include "publish/youtube_upload.h"

namespace kd {

class YouTubeAccount;

struct YouTubeQueueItem {
  enum State : int { Waiting = 0, Uploading = 1, Uploaded = 2, Failed = 3 };

  QString filePath;
  YouTubeVideo video;
  State state = Waiting;
  qint64 sent = 0;   // bytes that reached the service in the current or last attempt
  qint64 total = 0;  // the file's size
  QString videoId;
  QString error;
};

class YouTubeQueue : public QObject {
  Q_OBJECT

 public:
  YouTubeQueue(YouTubeAccount* account, QObject* parent = nullptr);
  ~YouTubeQueue() override;

  // Appends a waiting item titled after the file's name without its last extension (at most 100
  // characters). The same file may be listed twice.
  void add(const QString& filePath);
  void setVideo(int index, const YouTubeVideo& video);
  // Does nothing for the uploading item; a video already on YouTube stays there.
  void remove(int index);
  // Items waiting or failed.
  int pendingCount() const;
  // "file name: problem" for the first item to be uploaded that breaks a rule; empty when none does.
  QString firstProblem() const;
  // Failed items wait again, then the first waiting one goes up; nothing while one is uploading.
  void start();
  // The uploading item waits again with nothing sent; no finished.
  void cancel();

  const std::vector<YouTubeQueueItem>& items() const { return items_; }
  int currentIndex() const { return currentIndex_; }

 Q_SIGNALS:
  void changed();
  // A run has no waiting item left; counts over the whole list.
  void finished(int uploaded, int failed);

 private:
  void startNext();
  YouTubeQueueItem* current();

  YouTubeUpload* upload_ = nullptr;
  std::vector<YouTubeQueueItem> items_;
  int currentIndex_ = -1;
};

}  // namespace kd
