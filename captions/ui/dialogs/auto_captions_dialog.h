#pragma once

// "Auto Captions": turns the speech of the whole timeline, the In/Out range or the selected clips into
// caption items on a subtitle track, as one undo step "Auto Captions". The user picks the format, the
// language, the look, key-word colouring and the words recognition should know; the speech model is
// downloaded once inside the dialog and kept only after its size and digest matched; a background job
// mixes and recognises the sound and the result is placed on the GUI thread.
//
// The dialog is idle, downloading or busy (a job runs). Closing while busy only asks the job to stop;
// destroying the dialog stops the job and drops its result, and aborts a download without keeping its
// file. The document is not owned. GUI thread.

#include <QDialog>
#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "captions/ui/dialogs/auto_captions_job.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QRadioButton;

namespace kd {

class FilmProgress;
class ProjectDocument;
class VerifiedDownload;
enum class DownloadOutcome;

class AutoCaptionsDialog : public QDialog {
  Q_OBJECT
 public:
  AutoCaptionsDialog(ProjectDocument* document, QWidget* parent = nullptr);
  ~AutoCaptionsDialog() override;

  // Choices other features preset. An unknown look or format id changes nothing; an unknown language
  // selects "Detect automatically". setRange: 1 In/Out, 2 selected clips, anything else the whole
  // timeline, whether or not the button is enabled.
  void setLook(const QString& lookId);
  void setFormat(int id);
  void setRange(int range);
  void setLanguage(const QString& code);

  // The id of the subtitle track that received captions; empty until a job added some.
  QString createdTrackId() const { return createdTrackId_; }

  // The timeline range to caption, frames of the current sequence, end exclusive; false for none.
  bool captionRange(qint64& start, qint64& end) const;

  void updateModelStatus();
  void setBusy(bool busy, const QString& status);
  bool isBusy() const { return busy_; }
  bool isDownloading() const;

  void reject() override;
  // A progress report of the job: the bar takes the fraction, a non-empty text the status label.
  void showJobProgress(double fraction, const QString& text);

 public Q_SLOTS:
  void createCaptions();

 Q_SIGNALS:
  // Once at the end of every job this dialog started: true when captions were added.
  void finished(bool ok);

 private:
  // The Standard and Short & big cards, the one for the sequence's shape chosen.
  QHBoxLayout* buildFormatCards(bool portrait);
  void buildForm(QFormLayout* form, bool portrait);
  QHBoxLayout* buildButtonRow();
  QWidget* buildRangeRow();
  QWidget* buildModelRow();
  void toggleModelDownload();
  void startModelDownload();
  void downloadEnded(DownloadOutcome outcome, const QString& detail);
  void applyCaptionsResult(QFutureWatcher<AutoCaptionsResult>* watcher, qint64 rangeStart,
                           qint64 rangeEnd, int formatId, const QString& lookId, bool keyWords,
                           const QStringList& keyWordList);
  bool inOutUsable() const;

  ProjectDocument* document_;
  QComboBox* languageBox_ = nullptr;
  QComboBox* modelBox_ = nullptr;
  QComboBox* lookBox_ = nullptr;
  QLineEdit* wordsEdit_ = nullptr;
  QCheckBox* keyWordsCheck_ = nullptr;
  QButtonGroup* formatGroup_ = nullptr;
  QRadioButton* wholeButton_ = nullptr;
  QRadioButton* inOutButton_ = nullptr;
  QRadioButton* selectedButton_ = nullptr;
  QLabel* modelStatusLabel_ = nullptr;
  QPushButton* downloadButton_ = nullptr;
  FilmProgress* progress_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QPushButton* createButton_ = nullptr;
  QNetworkAccessManager* network_ = nullptr;
  VerifiedDownload* download_ = nullptr;
  QString downloadDigest_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  bool busy_ = false;
  QString createdTrackId_;
  QString emptyTrackId_;
};

// The job's progress report, delivered on the GUI thread; does nothing once the dialog is gone.
void reportAutoCaptionsProgress(const QPointer<AutoCaptionsDialog>& dialog, double fraction,
                                const QString& text);

}  // namespace kd
