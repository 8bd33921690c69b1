/*
 * Builds a modal form and a thank-you page in one stacked widget and runs the report from typing
 * to sending. Input changes lead to refresh, which updates the counter, the send button and an
 * open preview. The preview, the clipboard and the sender take their content from collectReport,
 * so they show the same report. ReportSender answers through signals that end in showThanks or
 * showFailure, and sending_ keeps the send button off in between. Attachments from the file
 * chooser, drops, pastes and the window picture pass through addAttachment, which checks them and
 * rebuilds the rows.
 */
#include "ui/report/report_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "app/core/version.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/theme.h"
#include "ui/report/report_sender.h"
#include "ui/report/report_widgets.h"

namespace kd {
namespace {

constexpr int kDialogWidth = 580;

// Reads the theme at the moment of the call. A style sheet built from it keeps that colour until
// it is set again.
QString colorName(int role) {
  return theme()[role].name();
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
  return label;
}

QLabel* hintLabel(const QString& text, QWidget* parent, int indent = 0) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setIndent(indent);
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(colorName(ThemeRole::textMuted)));
  return label;
}

// Encodes in memory. An image that cannot be saved, such as a null one, gives an empty array,
// since the result of save is not looked at.
QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A button that looks like a text link. Auto-default is off because a focused auto-default button
// in a dialog would take Return away from the send button.
QPushButton* linkButton(const QString& text, int color, int hover, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; "
                                       "text-align: left; }QPushButton:hover { color: %2; }")
                            .arg(colorName(color), colorName(hover)));
  return button;
}

}  // namespace

// The diagnostics are masked once here, before they are stored, so the preview, the copy and the
// sent report share the masked text. The home folder is replaced first, then secrets are hidden.
ReportDialog::ReportDialog(const QString& diagnostics, const QString& logPath, const QUrl& address, QWidget* parent,
                           ReportKind mode)
    : QDialog(parent), mode_(mode), diagnostics_(hideSecrets(maskHomeFolder(diagnostics, QDir::homePath()))),
      logPath_(logPath), sender_(new ReportSender(address, this)) {
  const bool feedback = mode_ == ReportKind::Feedback;
  setObjectName(QStringLiteral("reportDialog"));
  setWindowTitle(feedback ? kd::tr("Give Feedback") : kd::tr("Report a Problem"));
  setModal(true);
  setAcceptDrops(true);

  formPage_ = new QWidget(this);
  auto* form = new QVBoxLayout(formPage_);
  form->setContentsMargins(28, 24, 28, 22);
  form->setSpacing(0);
  // The order of these calls is the order on screen, as each one appends to the same layout. They
  // also create the widgets that the connections and refresh below use without null checks.
  addFormHeading(form, feedback);
  addMessageFields(form, feedback);
  QPushButton* addFiles = addAttachmentFields(form);
  addDetailFields(form, feedback);
  addPreviewAndStatus(form);
  QPushButton* cancel = addButtonRow(form);
  QWidget* thanks = buildThanksPage(feedback);

  pages_ = new QStackedWidget(this);
  pages_->addWidget(formPage_);
  pages_->addWidget(thanks);
  pages_->setFixedWidth(kDialogWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The dialog follows its size hint and cannot be resized by hand. It grows and shrinks by itself
  // when the preview, the status line or attachment rows appear or go.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(pages_);

  // Connected after the form is complete: ticking a box while building would otherwise call
  // refresh before the send button exists.
  connect(message_, &QPlainTextEdit::textChanged, this, &ReportDialog::refresh);
  connect(email_, &QLineEdit::textChanged, this, &ReportDialog::refresh);
  connect(withSystem_, &QCheckBox::toggled, this, &ReportDialog::refresh);
  connect(withLog_, &QCheckBox::toggled, this, &ReportDialog::refresh);
  connect(previewToggle_, &QPushButton::toggled, this, &ReportDialog::togglePreview);
  connect(windowPictureButton_, &QPushButton::clicked, this, &ReportDialog::attachWindowPicture);
  connect(addFiles, &QPushButton::clicked, this, &ReportDialog::chooseFiles);
  connect(sender_, &ReportSender::progress, this, &ReportDialog::showProgress);
  connect(sender_, &ReportSender::sent, this, &ReportDialog::showThanks);
  connect(sender_, &ReportSender::failed, this, &ReportDialog::showFailure);
  connect(copy_, &QPushButton::clicked, this, &ReportDialog::copyReport);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(send_, &QPushButton::clicked, this, &ReportDialog::sendReport);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  // Sets the counter and the state of the send button for the still empty form, as no change
  // signal has come yet.
  refresh();
  message_->setFocus();
}

ReportDialog::~ReportDialog() = default;

// The dialog's form, top to bottom: heading, message and address, attachments, details, preview, buttons.
void ReportDialog::addFormHeading(QVBoxLayout* form, bool feedback) {
  auto* heading = new QLabel(feedback ? kd::tr("What do you think of Kadrelino?") : kd::tr("Something not working?"),
                             formPage_);
  heading->setStyleSheet(QStringLiteral("QLabel { font-size: 21px; font-weight: 600; }"));
  form->addWidget(heading);
  form->addSpacing(4);
  QLabel* intro = hintLabel(
      feedback ? kd::tr("Praise, wishes, criticism: all of it goes straight to the person who makes Kadrelino.")
               : kd::tr("Describe it in your own words. The report goes straight to the person who makes Kadrelino."),
      formPage_);
  // Replaces the 12px style from hintLabel with a slightly larger one in the same colour.
  intro->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 13px; }").arg(colorName(ThemeRole::textMuted)));
  form->addWidget(intro);
  form->addSpacing(20);
}

// Creates the star row in feedback mode alone. For a problem report stars_ stays null, so code
// that uses it has to test it first.
void ReportDialog::addMessageFields(QVBoxLayout* form, bool feedback) {
  if (feedback) {
    form->addWidget(sectionTitle(kd::tr("How do you like it?"), formPage_));
    form->addSpacing(6);
    // A click on the stars goes through setRating, so the stored rating, the drawn stars and the
    // send button change together.
    stars_ = new ReportStars([this](int rating) { setRating(rating); }, formPage_);
    stars_->setObjectName(QStringLiteral("reportStars"));
    form->addWidget(stars_, 0, Qt::AlignLeft);
    form->addSpacing(16);
    form->addWidget(sectionTitle(kd::tr("Your feedback"), formPage_));
  } else {
    form->addWidget(sectionTitle(kd::tr("What happened?"), formPage_));
  }
  form->addSpacing(6);
  message_ = new QPlainTextEdit(formPage_);
  message_->setObjectName(QStringLiteral("reportMessage"));
  message_->setPlaceholderText(feedback ? kd::tr("What do you like, what is missing, what should be better?")
                                        : kd::tr("What did you do, what did you expect, and what happened instead?"));
  // Tab moves on to the next field instead of putting a tab character into the message.
  message_->setTabChangesFocus(true);
  message_->setFixedHeight(130);
  // Lets eventFilter see key presses before the editor does, which is how a pasted screenshot
  // becomes an attachment.
  message_->installEventFilter(this);
  form->addWidget(message_);
  form->addSpacing(4);
  // Starts empty; refresh writes the count and turns it to the error colour when the message is
  // too long.
  count_ = hintLabel(QString(), formPage_);
  count_->setObjectName(QStringLiteral("reportCount"));
  count_->setAlignment(Qt::AlignRight);
  form->addWidget(count_);
  form->addSpacing(10);

  form->addWidget(sectionTitle(kd::tr("Your e-mail address (optional)"), formPage_));
  form->addSpacing(6);
  email_ = new QLineEdit(formPage_);
  email_->setObjectName(QStringLiteral("reportEmail"));
  email_->setPlaceholderText(kd::tr("Needed for an answer: without it, nobody can reply to you"));
  email_->setMaxLength(200);
  form->addWidget(email_);
  form->addSpacing(16);
}

// Returns the file button because no member keeps it and the constructor still has to connect it.
// The window picture button is a member, as its visibility and enabled state change later.
QPushButton* ReportDialog::addAttachmentFields(QVBoxLayout* form) {
  form->addWidget(sectionTitle(kd::tr("Pictures or a short video (optional)"), formPage_));
  form->addSpacing(6);
  auto* addRow = new QHBoxLayout();
  addRow->setSpacing(8);
  windowPictureButton_ = new QPushButton(kd::tr("Picture of Kadrelino"), formPage_);
  windowPictureButton_->setObjectName(QStringLiteral("reportAddWindowPicture"));
  windowPictureButton_->setToolTip(kd::tr("Attach a picture of Kadrelino's window as it looked when you opened this"));
  // Stays hidden until setWindowPicture has received a picture that could be encoded.
  windowPictureButton_->hide();
  auto* addFiles = new QPushButton(kd::tr("Choose files..."), formPage_);
  addFiles->setObjectName(QStringLiteral("reportAddFiles"));
  for (QPushButton* button : {windowPictureButton_, addFiles}) {
    button->setAutoDefault(false);
    button->setMinimumHeight(28);
    addRow->addWidget(button);
  }
  addRow->addStretch(1);
  form->addLayout(addRow);
  form->addSpacing(4);
  form->addWidget(hintLabel(kd::tr("You can also drop files on this window or paste a screenshot. PNG, JPEG, WebP, GIF, "
                                   "MP4 or WebM, up to %1 together.")
                                .arg(reportSizeText(kReportMaxTotalBytes)),
                            formPage_));
  // An empty layout that holds the place for the attachment rows; rebuildAttachmentList fills it.
  fileRows_ = new QVBoxLayout();
  fileRows_->setSpacing(2);
  form->addLayout(fileRows_);
  form->addSpacing(18);
  return addFiles;
}

void ReportDialog::addDetailFields(QVBoxLayout* form, bool feedback) {
  withSystem_ = new QCheckBox(kd::tr("Add details about this computer"), formPage_);
  withSystem_->setObjectName(QStringLiteral("reportWithSystem"));
  // Computer details are on by default for a problem and off for feedback, where the user has to
  // choose them.
  withSystem_->setChecked(!feedback);
  form->addWidget(withSystem_);
  form->addSpacing(2);
  form->addWidget(hintLabel(
      kd::tr("The versions of Kadrelino and the operating system, processor, memory and screen."), formPage_, 22));
  form->addSpacing(10);
  withLog_ = new QCheckBox(kd::tr("Add the end of Kadrelino's log"), formPage_);
  withLog_->setObjectName(QStringLiteral("reportWithLog"));
  QLabel* logHint =
      hintLabel(kd::tr("Helps most with crashes and errors. It can contain the names of your files."), formPage_, 22);
  form->addWidget(withLog_);
  form->addSpacing(2);
  form->addWidget(logHint);
  // Feedback offers no log. The box still exists there, so other code can use withLog_ without a
  // null test, and collectReport checks the mode as well as the tick.
  withLog_->setVisible(!feedback);
  logHint->setVisible(!feedback);
  form->addSpacing(16);
}

void ReportDialog::addPreviewAndStatus(QVBoxLayout* form) {
  // A checkable link: its checked state is the record of whether the preview is open, and refresh
  // reads it.
  previewToggle_ = linkButton(kd::tr("See what is sent"), ThemeRole::accent, ThemeRole::text, formPage_);
  previewToggle_->setObjectName(QStringLiteral("reportShowPreview"));
  previewToggle_->setCheckable(true);
  form->addWidget(previewToggle_, 0, Qt::AlignLeft);
  form->addSpacing(8);
  preview_ = new QPlainTextEdit(formPage_);
  preview_->setObjectName(QStringLiteral("reportPreview"));
  preview_->setReadOnly(true);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(9);
  preview_->setFont(fixed);
  preview_->setFixedHeight(190);
  preview_->hide();
  form->addWidget(preview_);
  status_ = new QLabel(formPage_);
  status_->setObjectName(QStringLiteral("reportStatus"));
  // The status can hold file names and text from the server's answer. Plain text keeps markup in
  // them from being interpreted.
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colorName(ThemeRole::error)));
  status_->hide();
  form->addWidget(status_);
  form->addSpacing(8);
  progress_ = new QProgressBar(formPage_);
  // A range from 0 to 0 makes Qt show a busy bar without a value, which suits the time before
  // upload figures arrive.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(4);
  progress_->hide();
  form->addWidget(progress_);
  form->addSpacing(12);
}

// Returns the cancel button for the constructor to connect, as no member keeps it.
QPushButton* ReportDialog::addButtonRow(QVBoxLayout* form) {
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  copy_ = new QPushButton(kd::tr("Copy report"), formPage_);
  copy_->setObjectName(QStringLiteral("reportCopy"));
  copy_->setToolTip(kd::tr("Put the report on the clipboard, to send it another way"));
  copy_->setAutoDefault(false);
  // Copying is offered after a failed send, as another way to deliver the report; showFailure
  // shows the button.
  copy_->hide();
  auto* cancel = new QPushButton(kd::tr("Cancel"), formPage_);
  cancel->setObjectName(QStringLiteral("reportCancel"));
  cancel->setAutoDefault(false);
  send_ = new QPushButton(sendText(), formPage_);
  send_->setObjectName(QStringLiteral("reportSend"));
  send_->setProperty("primary", true);
  // Return in the address field triggers this button while it is enabled. In the message field
  // Return starts a new line.
  send_->setDefault(true);
  for (QPushButton* button : {copy_, cancel, send_}) button->setMinimumSize(118, 32);
  buttons->addWidget(copy_);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(send_);
  form->addLayout(buttons);
  return cancel;
}

QWidget* ReportDialog::buildThanksPage(bool feedback) {
  auto* thanks = new QWidget(this);
  // Gives the page its own height, since the dialog takes its size from this page once the form
  // has left the stack.
  thanks->setMinimumHeight(340);
  auto* done = new QVBoxLayout(thanks);
  done->setContentsMargins(28, 24, 28, 22);
  done->addStretch(1);
  done->addWidget(new ReportDoneMark(thanks), 0, Qt::AlignHCenter);
  done->addSpacing(18);
  auto* doneTitle = new QLabel(feedback ? kd::tr("Thank you for your feedback") : kd::tr("Thank you, the report has arrived"),
                               thanks);
  doneTitle->setObjectName(QStringLiteral("reportDone"));
  doneTitle->setStyleSheet(QStringLiteral("QLabel { font-size: 21px; font-weight: 600; }"));
  done->addWidget(doneTitle, 0, Qt::AlignHCenter);
  done->addSpacing(6);
  QLabel* doneText = hintLabel(
      feedback ? kd::tr("Every message is read. If you left your address, you may get an answer.")
               : kd::tr("Every report is read. If you left your address, you may get a question or an answer."),
      thanks);
  doneText->setAlignment(Qt::AlignHCenter);
  doneText->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 13px; }").arg(colorName(ThemeRole::textMuted)));
  done->addWidget(doneText);
  done->addStretch(1);
  close_ = new QPushButton(kd::tr("Close"), thanks);
  close_->setObjectName(QStringLiteral("reportClose"));
  close_->setProperty("primary", true);
  close_->setMinimumSize(118, 32);
  done->addWidget(close_, 0, Qt::AlignHCenter);
  return thanks;
}

// The normal label of the send button, used when it is built and whenever setSending ends a
// sending state.
QString ReportDialog::sendText() const {
  return mode_ == ReportKind::Feedback ? kd::tr("Send feedback") : kd::tr("Send report");
}

// Encodes the picture once and keeps the bytes. Attaching uses these same bytes, which lets
// removeAttachment recognise the picture later. A null or unencodable picture leaves the array
// empty and hides the button.
void ReportDialog::setWindowPicture(const QImage& picture) {
  windowPicture_ = picture.isNull() ? QByteArray() : pngBytes(picture);
  windowPictureButton_->setVisible(!windowPicture_.isEmpty());
}

void ReportDialog::prefillCrashReport() {
  withLog_->setChecked(true);
  message_->setPlainText(kd::tr("Kadrelino closed unexpectedly while I was "));
  // Setting the text leaves the cursor at the start; moving it to the end lets the user go on with
  // the unfinished sentence.
  message_->moveCursor(QTextCursor::End);
  message_->setFocus();
}

// Starts the message with the searched words and puts the cursor behind them, so the user just
// adds what they wanted to do.
void ReportDialog::prefillCommandSearch(const QString& words) {
  message_->setPlainText(
      kd::tr("I looked for \"%1\" with Find a Command and found nothing. What I wanted to do: ").arg(words));
  message_->moveCursor(QTextCursor::End);
  message_->setFocus();
}

// Takes ratings from the star row and from callers outside. Values are clamped, so -1 becomes 0,
// which means no rating. In a problem report the value is stored but collectReport puts 0 in its
// place.
void ReportDialog::setRating(int rating) {
  rating_ = std::clamp(rating, 0, kReportMaxStars);
  if (stars_) stars_->setRating(rating_);
  refresh();
}

// Recomputes what depends on the input and can be called at any time once the form is built.
// Surrounding white space does not count: a message of two spaces, "ok" and a line break has
// length 2.
void ReportDialog::refresh() {
  const qsizetype n = message_->toPlainText().trimmed().size();
  count_->setText(QStringLiteral("%1 / %2").arg(n).arg(kReportMaxMessage));
  count_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }")
                            .arg(colorName(n > kReportMaxMessage ? ThemeRole::error : ThemeRole::textMuted)));
  const bool written = n >= kReportMinMessage && n <= kReportMaxMessage;
  // In feedback, one star or more is enough when the text is missing or too short. A text over the
  // limit meets neither condition, so stars cannot make up for it.
  const bool starred = n < kReportMinMessage && mode_ == ReportKind::Feedback && rating_ >= 1;
  send_->setEnabled(!sending_ && (written || starred));
  // Rebuilt just while the preview is open, because collecting the report can mean reading the log
  // from disk.
  if (previewToggle_->isChecked()) preview_->setPlainText(problemReportText(collectReport()));
}

// Gathers the report from the current state of the widgets without changing anything. Version and
// operating system name go in whatever the boxes say; the boxes decide about the diagnostics and
// the log.
ProblemReport ReportDialog::collectReport() const {
  ProblemReport report;
  report.kind = mode_;
  report.rating = mode_ == ReportKind::Feedback ? rating_ : 0;
  report.message = message_->toPlainText();
  report.email = email_->text();
  report.version = QString::fromLatin1(kVersion);
  report.system = QSysInfo::prettyProductName();
  if (withSystem_->isChecked()) report.diagnostics = diagnostics_;
  // The log is read again on each call, so it has to be masked here each time, unlike the
  // diagnostics, which were masked in the constructor.
  if (withLog_->isChecked() && mode_ == ReportKind::Problem)
    report.log = hideSecrets(maskHomeFolder(readLogTail(logPath_, kReportLogTailBytes), QDir::homePath()));
  report.attachments = attachments_;
  return report;
}

// Refreshes after the change, because the preview text is not kept up to date while it is hidden.
void ReportDialog::togglePreview(bool shown) {
  previewToggle_->setText(shown ? kd::tr("Hide what is sent") : kd::tr("See what is sent"));
  preview_->setVisible(shown);
  refresh();
}

// A report that fails the check stays in the form with the reason in the status line, and no
// request is started.
void ReportDialog::sendReport() {
  const ProblemReport report = collectReport();
  const QString problem = checkProblemReport(report);
  if (!problem.isEmpty()) {
    showStatus(problem);
    return;
  }
  // Clears what an earlier failure left behind before the new attempt.
  status_->hide();
  copy_->hide();
  // Has to come before send, which can report a failure before it returns. In the other order
  // showFailure would unlock the form first and this call would lock it again for good.
  setSending(true);
  sender_->send(report);
}

// Switches the form between editing and waiting. Each start of sending needs a matching call with
// false, which showThanks and showFailure make.
void ReportDialog::setSending(bool sending) {
  sending_ = sending;
  // The list type is spelled out because the fields have different classes and share just the
  // QWidget base.
  for (QWidget* field : std::initializer_list<QWidget*>{message_, email_, withSystem_, withLog_})
    field->setEnabled(!sending);
  // Back to the busy display, since showProgress may have set a real range during the last
  // attempt.
  progress_->setRange(0, 0);
  progress_->setVisible(sending);
  send_->setText(sending ? kd::tr("Sending...") : sendText());
  refresh();
}

// Without attachments the upload is short and the bar stays busy. Qt can also report a total of 0
// or -1, which would make no usable fraction. Otherwise the value is in thousandths: 250000 of
// 1000000 bytes gives 250.
void ReportDialog::showProgress(qint64 bytesSent, qint64 bytesTotal) {
  if (bytesTotal <= 0 || attachments_.isEmpty()) return;
  progress_->setRange(0, 1000);
  // Dividing as double keeps the fraction; with integers the result would be 0 until the last
  // byte.
  progress_->setValue(int(double(bytesSent) / double(bytesTotal) * 1000));
}

// Taking the form out of the stack makes the thanks page current and lets the dialog take that
// page's size. The form is not deleted, so the members that point into it stay valid.
void ReportDialog::showThanks() {
  setSending(false);
  pages_->removeWidget(formPage_);
  formPage_->hide();
  close_->setFocus();
}

// The form keeps its text and attachments, so the next click sends them again.
void ReportDialog::showFailure(const QString& reason) {
  setSending(false);
  showStatus(reason + kd::tr(" Your text is still here."));
  copy_->show();
  // Set after setSending, which puts the normal label back and would overwrite this one.
  send_->setText(kd::tr("Try again"));
}

// Copies the same text that the preview shows, built from the current form.
void ReportDialog::copyReport() {
  QGuiApplication::clipboard()->setText(problemReportText(collectReport()));
}

// An empty message hides the line, so this also serves to clear an old error.
void ReportDialog::showStatus(const QString& message) {
  status_->setText(message);
  status_->setVisible(!message.isEmpty());
}

// The one place where attachments are added. The check sees the existing list too, so it can judge
// the new file together with the others. On refusal the list is unchanged.
bool ReportDialog::addAttachment(const ReportAttachment& attachment) {
  const QString problem = checkAttachment(attachments_, attachment);
  // Called for success as well: the empty text then removes an earlier refusal from the screen.
  showStatus(problem);
  if (!problem.isEmpty()) return false;
  attachments_.append(attachment);
  rebuildAttachmentList();
  return true;
}

bool ReportDialog::addFile(const QString& path) {
  const QFileInfo info(path);
  // Tested before reading, so a huge file is never loaded into memory. A missing file has size 0,
  // passes here and is refused when opening fails.
  if (info.size() > kReportMaxFileBytes) {
    showStatus(kd::tr("%1 is too large (%2, at most %3).")
                   .arg(info.fileName(), reportSizeText(info.size()), reportSizeText(kReportMaxFileBytes)));
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    showStatus(kd::tr("%1 could not be read.").arg(info.fileName()));
    return false;
  }
  // Just the file name goes into the report, not the folder it came from.
  return addAttachment({info.fileName(), file.readAll()});
}

void ReportDialog::chooseFiles() {
  const QStringList paths =
      askOpenFileNames(this, kd::tr("Attach pictures or a video"), QString(),
                       kd::tr("Pictures and videos (*.png *.jpg *.jpeg *.webp *.gif *.mp4 *.webm)"));
  // Each file is tried on its own; a refused one does not keep the rest from being added.
  for (const QString& path : paths) (void)addFile(path);
}

void ReportDialog::attachWindowPicture() {
  // Disabled after success so that the same picture is not attached twice; removeAttachment
  // enables it again.
  if (addAttachment({kd::tr("Kadrelino window.png"), windowPicture_})) windowPictureButton_->setEnabled(false);
}

// An index outside the list is ignored.
void ReportDialog::removeAttachment(int index) {
  if (index < 0 || index >= attachments_.size()) return;
  // Recognises the window picture by its bytes, not by its name. This must happen before removeAt,
  // while the entry still exists.
  if (attachments_.at(index).data == windowPicture_) windowPictureButton_->setEnabled(true);
  attachments_.removeAt(index);
  showStatus(QString());
  rebuildAttachmentList();
}

// Throws the rows away and builds them anew from attachments_, so each row's position matches its
// index in the list.
void ReportDialog::rebuildAttachmentList() {
  while (QLayoutItem* item = fileRows_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // The call can come from the clicked signal of a button inside this very row. Deleting the
      // row at once would destroy the button while its signal is still running, so it is hidden
      // now and deleted later.
      widget->deleteLater();
    }
    // Items from takeAt belong to the caller, and deleting one does not delete its widget.
    delete item;
  }
  for (int i = 0; i < attachments_.size(); ++i) {
    const ReportAttachment& attachment = attachments_.at(i);
    auto* row = new QWidget(formPage_);
    row->setObjectName(QStringLiteral("reportFile"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 0);
    auto* name = new QLabel(QStringLiteral("%1   %2").arg(attachment.name, reportSizeText(attachment.data.size())), row);
    // A file name may contain characters that look like markup; they are shown as they are.
    name->setTextFormat(Qt::PlainText);
    rowLayout->addWidget(name, 1);
    QPushButton* remove = linkButton(kd::tr("Remove"), ThemeRole::textMuted, ThemeRole::text, row);
    remove->setObjectName(QStringLiteral("reportRemoveFile"));
    // The captured index stays right because each change to the list rebuilds the rows. With three
    // files, removing row 0 creates new rows 0 and 1 for the two that remain.
    connect(remove, &QPushButton::clicked, this, [this, i]() { removeAttachment(i); });
    rowLayout->addWidget(remove);
    fileRows_->addWidget(row);
  }
  // The attachments are part of the report, so an open preview has to be brought up to date.
  refresh();
}

// Handles paste in the message field; other events go on to the base class.
bool ReportDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == message_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Some programs put both text and a picture of it on the clipboard. Then the text is pasted as
    // usual, and just a clipboard without text becomes an attachment.
    if (data && data->hasImage() && !data->hasText()) {
      (void)addAttachment({QStringLiteral("Screenshot.png"), pngBytes(qvariant_cast<QImage>(data->imageData()))});
      // Stops the event here, so the editor does not also try to paste.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Qt delivers a drop just when the drag was accepted on entering. The contents are checked later,
// in dropEvent.
void ReportDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() || event->mimeData()->hasImage()) event->acceptProposedAction();
}

void ReportDialog::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  // Urls are taken first, which keeps the original file and its name. Image data without a url is
  // encoded as PNG.
  if (data->hasUrls()) {
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) (void)addFile(url.toLocalFile());
  } else if (data->hasImage()) {
    (void)addAttachment({QStringLiteral("Picture.png"), pngBytes(qvariant_cast<QImage>(data->imageData()))});
  }
  event->acceptProposedAction();
}

}  // namespace kd

#include "moc_report_dialog.cpp"
