#pragma once

// Help > Report a Problem... and Give Feedback...: the user writes a problem report or feedback (with
// stars), chooses what the program adds (details about the computer, the end of the log, a picture
// of the window, own pictures or a short video), sees exactly what is sent and sends it. On success
// the dialog becomes a thank-you page; after a failure everything stays and can be sent again or
// copied. The details and the log are sent with the home folder and secrets hidden.
//
// Thread: GUI thread.

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QUrl>

#include "ui/report/problem_report.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace kd {

class ReportSender;
class ReportStars;

class ReportDialog : public QDialog {
  Q_OBJECT
 public:
  // An empty address sends to the sender's default address.
  ReportDialog(const QString& diagnostics, const QString& logPath, const QUrl& address, QWidget* parent,
               ReportKind mode);
  ~ReportDialog() override;

  // The picture of the main window as it looked; a null picture offers none.
  void setWindowPicture(const QImage& picture);
  // After a crash: the log option ticked and the message begun.
  void prefillCrashReport();
  // After a command search that found nothing: the message begun with the words.
  void prefillCommandSearch(const QString& words);
  void setRating(int rating);

  // The report as it would be sent now (the log read afresh).
  ProblemReport collectReport() const;
  // Adds a file by path; false (with the reason in the status line) when it is refused.
  bool addFile(const QString& path);
  bool addAttachment(const ReportAttachment& attachment);
  const QList<ReportAttachment>& attachments() const { return attachments_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void addFormHeading(QVBoxLayout* form, bool feedback);
  void addMessageFields(QVBoxLayout* form, bool feedback);
  QPushButton* addAttachmentFields(QVBoxLayout* form);
  void addDetailFields(QVBoxLayout* form, bool feedback);
  void addPreviewAndStatus(QVBoxLayout* form);
  QPushButton* addButtonRow(QVBoxLayout* form);
  QWidget* buildThanksPage(bool feedback);
  void refresh();
  void togglePreview(bool shown);
  void sendReport();
  void setSending(bool sending);
  void showProgress(qint64 bytesSent, qint64 bytesTotal);
  void showThanks();
  void showFailure(const QString& reason);
  void copyReport();
  void chooseFiles();
  void attachWindowPicture();
  void removeAttachment(int index);
  void rebuildAttachmentList();
  void showStatus(const QString& message);
  QString sendText() const;

  ReportKind mode_;
  int rating_ = 0;
  ReportStars* stars_ = nullptr;
  QString diagnostics_;
  QString logPath_;
  ReportSender* sender_ = nullptr;
  bool sending_ = false;
  QStackedWidget* pages_ = nullptr;
  QWidget* formPage_ = nullptr;
  QPlainTextEdit* message_ = nullptr;
  QLabel* count_ = nullptr;
  QLineEdit* email_ = nullptr;
  QPushButton* windowPictureButton_ = nullptr;
  QCheckBox* withSystem_ = nullptr;
  QCheckBox* withLog_ = nullptr;
  QPushButton* previewToggle_ = nullptr;
  QPlainTextEdit* preview_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* close_ = nullptr;
  QVBoxLayout* fileRows_ = nullptr;
  QList<ReportAttachment> attachments_;
  QByteArray windowPicture_;
};

}  // namespace kd
