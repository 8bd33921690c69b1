// The report dialog offscreen: the Send rule and counter, attachments by paste, chooser and removal,
// stars, the preview of what is sent, failure and success against the local server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "report_server.h"
#include "support/test_support.h"
#include "support/wait_for.h"
#include "ui/kit/prompt_seam.h"
#include "ui/report/report_dialog.h"
#include "ui/report/report_widgets.h"

namespace kd {
namespace {

using test::waitFor;

// Looks a widget up by its object name, so the names in these tests are part of the dialog's
// contract. A wrong name or a type that does not match T gives null: the check reports it without
// ending the test, and callers use the pointer unchecked.
template <typename T>
T* child(const QWidget& dialog, const char* name) {
  T* found = dialog.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// The file is truncated, so a second write under one name leaves nothing of the first. It is
// closed and flushed when the local QFile goes out of scope, which lets callers hand the returned
// path straight to the dialog.
QString writeAttachment(const QString& name, const QByteArray& bytes) {
  const QString path = QDir(test::scratchDir()).filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  return path;
}

// A new QImage has undefined pixels; the fill gives the picture a defined content before it is
// encoded.
QImage smallPicture() {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  return image;
}

// The limits are 10 and 4000 characters, and the test stands on both sides of the lower one and
// just past the upper one. The empty address does not matter because nothing is sent.
TEST(ReportDialog, SendFollowsTheLengthOfTheMessage) {
  ReportDialog dialog(QString(), QString(), QUrl(), nullptr, ReportKind::Problem);
  auto* message = child<QPlainTextEdit>(dialog, "reportMessage");
  auto* send = child<QPushButton>(dialog, "reportSend");
  auto* count = child<QLabel>(dialog, "reportCount");
  EXPECT_EQ(send->text(), QStringLiteral("Send report"));
  // Twelve characters are typed, but the two leading spaces and the line break are not counted:
  // the counter says 9, one short of the minimum.
  message->setPlainText(QStringLiteral("  ") + QString(9, QLatin1Char('x')) + QStringLiteral("\n"));
  EXPECT_FALSE(send->isEnabled());
  EXPECT_EQ(count->text(), QStringLiteral("9 / 4000"));
  message->setPlainText(QString(10, QLatin1Char('x')));
  EXPECT_TRUE(send->isEnabled());
  // The warning colour has to be absent here, or finding it at 4001 characters would prove
  // nothing.
  EXPECT_FALSE(count->styleSheet().contains(QStringLiteral("#e05a4f")));
  message->setPlainText(QString(4001, QLatin1Char('x')));
  EXPECT_FALSE(send->isEnabled());
  EXPECT_TRUE(count->styleSheet().contains(QStringLiteral("#e05a4f"))) << count->styleSheet().toStdString();
}

// One dialog is carried through all steps, so each count builds on the one before: 1 by paste, 2
// with the window picture, 4 after the chooser, 3 and 2 after the two removals, and 3 after the
// last file.
TEST(ReportDialog, AttachmentsByPasteChooserAndRemoval) {
  ReportDialog dialog(QString(), QString(), QUrl(), nullptr, ReportKind::Problem);
  dialog.setWindowPicture(smallPicture());
  dialog.show();
  auto* message = child<QPlainTextEdit>(dialog, "reportMessage");
  auto* status = child<QLabel>(dialog, "reportStatus");

  // A picture alone on the clipboard becomes an attachment, and no text is pasted.
  auto* data = new QMimeData;
  data->setImageData(smallPicture());
  // The clipboard takes ownership of the mime data, so the test must not delete it.
  QGuiApplication::clipboard()->setMimeData(data);
  message->setFocus();
  QTest::keySequence(message, QKeySequence::Paste);
  // Ends the test if the paste attached nothing, since at(0) on an empty list is out of range.
  ASSERT_EQ(dialog.attachments().size(), 1);
  EXPECT_EQ(dialog.attachments().at(0).name, QStringLiteral("Screenshot.png"));
  EXPECT_TRUE(message->toPlainText().isEmpty());
  // Text on the clipboard is pasted as text.
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted words"));
  QTest::keySequence(message, QKeySequence::Paste);
  EXPECT_EQ(message->toPlainText(), QStringLiteral("pasted words"));
  EXPECT_EQ(dialog.attachments().size(), 1);

  // The button is there because a window picture was set before the dialog was shown. One click
  // uses it up: it stays disabled while that picture is attached, so the same picture cannot go in
  // twice.
  auto* picture = child<QPushButton>(dialog, "reportAddWindowPicture");
  EXPECT_TRUE(picture->isVisible());
  picture->click();
  EXPECT_FALSE(picture->isEnabled());
  ASSERT_EQ(dialog.attachments().size(), 2);
  EXPECT_EQ(dialog.attachments().at(1).name, QStringLiteral("Kadrelino window.png"));

  // Five chosen files: two more fit, the rest is refused with the reason.
  QStringList five;
  // Each file is the PNG signature followed by its own digit, so it passes as a picture and no two
  // have the same content.
  for (int i = 0; i < 5; ++i)
    five << writeAttachment(QStringLiteral("pic%1.png").arg(i), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray::number(i));
  // Must exist before the click: it answers the file chooser with the five paths, and no real
  // chooser has to be operated.
  ScriptedPrompts prompts;
  prompts.answerPaths(five);
  child<QPushButton>(dialog, "reportAddFiles")->click();
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts().at(0).headline, QStringLiteral("Attach pictures or a video"));
  // Two were attached already, so two of the five files bring the list to the limit of 4 and the
  // other three are refused.
  EXPECT_EQ(dialog.attachments().size(), 4);
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->text(), QStringLiteral("At most 4 files can be attached."));

  // Removing the window's picture offers it again (the rows of before are gone once deleted).
  waitFor([] { return false; }, 50);
  // Looked up afresh after the wait, because the rows are rebuilt when the list changes. The
  // buttons come in the order of the attachments, so index 1 is the window's picture.
  const QList<QPushButton*> removes = dialog.findChildren<QPushButton*>(QStringLiteral("reportRemoveFile"));
  ASSERT_EQ(removes.size(), 4);
  removes.at(1)->click();
  EXPECT_TRUE(picture->isEnabled());
  // With a place free again, the message about the limit no longer applies and goes away.
  EXPECT_FALSE(status->isVisible());
  EXPECT_EQ(dialog.attachments().size(), 3);

  // A name with markup stays text; an unreadable file says so.
  waitFor([] { return false; }, 50);
  // Takes the list from 3 to 2, so the limit of 4 plays no part in the two addFile calls that
  // follow.
  dialog.findChildren<QPushButton*>(QStringLiteral("reportRemoveFile")).at(0)->click();
  // The message names only the file, not its folder. Without the plain text format the <b> in the
  // name would be taken as markup and vanish from the label.
  EXPECT_FALSE(dialog.addFile(QStringLiteral("/no/such/<b>x.png")));
  EXPECT_EQ(status->text(), QStringLiteral("<b>x.png could not be read."));
  EXPECT_EQ(status->textFormat(), Qt::PlainText);
  // The eight signature bytes alone are enough for the file to be accepted as a picture.
  EXPECT_TRUE(dialog.addFile(writeAttachment(QStringLiteral("<i>b.png"), QByteArray("\x89PNG\r\n\x1a\n", 8))));
  waitFor([] { return false; }, 50);
  // Stays false when no label starts with the name, so a missing row fails the test just as a rich
  // text label does.
  bool plain = false;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text().startsWith(QStringLiteral("<i>b.png"))) plain = label->textFormat() == Qt::PlainText;
  EXPECT_TRUE(plain);
}

// In feedback mode a rating alone is enough to send, no message is typed here, and the log is left
// out whatever its check box says.
TEST(ReportDialog, StarsAndTheFeedbackMode) {
  // The log has real content, so an empty log in the collected report comes from the mode and not
  // from an empty file.
  const QString logPath = writeAttachment(QStringLiteral("feedback.log"), "secret log line\n");
  ReportDialog dialog(QStringLiteral("CPU: x"), logPath, QUrl(), nullptr, ReportKind::Feedback);
  dialog.show();
  auto* stars = dialog.findChild<ReportStars*>();
  ASSERT_NE(stars, nullptr);
  auto* send = child<QPushButton>(dialog, "reportSend");
  EXPECT_EQ(send->text(), QStringLiteral("Send feedback"));
  EXPECT_FALSE(child<QCheckBox>(dialog, "reportWithLog")->isVisible());
  EXPECT_FALSE(child<QCheckBox>(dialog, "reportWithSystem")->isChecked());
  EXPECT_FALSE(send->isEnabled());
  // The point lies on the third star. It depends on the size and spacing that ReportStars draws
  // with, so a change there needs new coordinates here.
  QTest::mouseClick(stars, Qt::LeftButton, {}, QPoint(85, 17));
  EXPECT_EQ(stars->rating(), 3);
  EXPECT_TRUE(send->isEnabled());
  // A second click on the star that is already the rating clears it to 0, and with it the only
  // thing that had enabled Send.
  QTest::mouseClick(stars, Qt::LeftButton, {}, QPoint(85, 17));
  EXPECT_EQ(stars->rating(), 0);
  EXPECT_FALSE(send->isEnabled());
  // Even ticked, the log never goes with feedback.
  child<QCheckBox>(dialog, "reportWithLog")->setChecked(true);
  // The hidden check box can still be ticked from code, so collectReport must go by the kind of
  // report and not by the box alone.
  EXPECT_TRUE(dialog.collectReport().log.isEmpty());
}

// Private text is planted in both sources, the system description and the log file, and has to be
// replaced in what the preview shows.
TEST(ReportDialog, PreviewShowsTheHiddenTextThatIsSent) {
  // The real home folder is put into the inputs, because the shortening to ~ works on the path of
  // whoever runs the test.
  const QString home = QDir::homePath();
  const QString logPath = writeAttachment(QStringLiteral("session.log"),
                                    (QStringLiteral("opened %1/clips/a.mp4\nai: Authorization: Bearer abc\n").arg(home)).toUtf8());
  ReportDialog dialog(QStringLiteral("Log: %1/x.log token=42").arg(home), logPath, QUrl(), nullptr, ReportKind::Problem);
  dialog.show();
  child<QPlainTextEdit>(dialog, "reportMessage")->setPlainText(QStringLiteral("Playback stutters on this clip."));
  child<QCheckBox>(dialog, "reportWithLog")->setChecked(true);
  auto* preview = child<QPlainTextEdit>(dialog, "reportPreview");
  EXPECT_FALSE(preview->isVisible());
  child<QPushButton>(dialog, "reportShowPreview")->click();
  EXPECT_TRUE(preview->isVisible());
  const QString shown = preview->toPlainText();
  // Ties the preview to the text made from the collected report, so the two cannot drift apart.
  // The checks after it then look at the content itself.
  EXPECT_EQ(shown, problemReportText(dialog.collectReport()));
  EXPECT_TRUE(shown.contains(QStringLiteral("Log: ~/x.log token=[hidden]"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("opened ~/clips/a.mp4")));
  // The whole value goes, the word Bearer included, not just the token after it.
  EXPECT_TRUE(shown.contains(QStringLiteral("Authorization: [hidden]")));
  // The slash makes this a search for paths below the home folder; not one may be left in any
  // section.
  EXPECT_FALSE(shown.contains(home + QLatin1Char('/')));
}

// The first dialog talks to a port where nothing listens and the second to the local server, so
// both ends of a send run without the internet.
TEST(ReportDialog, FailureKeepsTheTextAndSuccessThanks) {
  ReportDialog offline(QString(), QString(), test::closedPortAddress(), nullptr, ReportKind::Problem);
  offline.show();
  auto* message = child<QPlainTextEdit>(offline, "reportMessage");
  message->setPlainText(QStringLiteral("The title does not move."));
  auto* send = child<QPushButton>(offline, "reportSend");
  auto* status = child<QLabel>(offline, "reportStatus");
  send->click();
  // Read before any waiting: the click only starts the request, and its result can arrive only
  // once the event loop runs.
  EXPECT_EQ(send->text(), QStringLiteral("Sending..."));
  // The status line appearing marks the end of the attempt. The checks after it would be
  // meaningless on a timeout, hence the fatal check.
  ASSERT_TRUE(waitFor([&] { return status->isVisible(); }, 20000));
  EXPECT_EQ(status->text(),
            QStringLiteral("The report could not be sent. Is the computer online? Your text is still here."));
  EXPECT_TRUE(child<QPushButton>(offline, "reportCopy")->isVisible());
  EXPECT_EQ(send->text(), QStringLiteral("Try again"));
  EXPECT_EQ(message->toPlainText(), QStringLiteral("The title does not move."));
  child<QPushButton>(offline, "reportCopy")->click();
  // The copied text is the message, an empty line and then the program's own details. Only the
  // beginning is compared, because what follows the name depends on the build.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("The title does not move.\n\nKadrelino ")));

  // An address that is not right: the check's message, nothing sent.
  child<QLineEdit>(offline, "reportEmail")->setText(QStringLiteral("a@b"));
  // The address is checked before anything is posted, so the new message is there as soon as click
  // returns and no wait is needed.
  send->click();
  EXPECT_EQ(status->text(),
            QStringLiteral("The e-mail address does not look right. Leave it empty if you want no reply."));

  // Declared before the dialog that uses it, so the server is still running when the dialog is
  // destroyed.
  test::ReportServer endpoint;
  endpoint.answer(R"({"success":true})");
  ReportDialog dialog(QString(), QString(), endpoint.address(), nullptr, ReportKind::Problem);
  dialog.show();
  child<QPlainTextEdit>(dialog, "reportMessage")->setPlainText(QStringLiteral("The title does not move."));
  child<QPushButton>(dialog, "reportSend")->click();
  auto* done = child<QLabel>(dialog, "reportDone");
  ASSERT_TRUE(waitFor([&] { return done->isVisible(); }, 20000));
  EXPECT_EQ(done->text(), QStringLiteral("Thank you, the report has arrived"));
  EXPECT_FALSE(child<QPlainTextEdit>(dialog, "reportMessage")->isVisible());
  child<QPushButton>(dialog, "reportClose")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // One click made exactly one request; closing the dialog did not send again.
  EXPECT_EQ(endpoint.requests().size(), 1);
}

TEST(ReportDialog, DropsAttachLocalFilesAndPicturesOnly) {
  ReportDialog dialog(QString(), QString(), QUrl(), nullptr, ReportKind::Problem);
  dialog.show();
  // Plays a drag as its two events and returns whether the first, the enter, was accepted. The
  // drop is sent even after a refusal. The events only point to the mime data, so it is deleted
  // after both were handled.
  auto drop = [&dialog](QMimeData* data) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    const bool accepted = enter.isAccepted();
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &event);
    delete data;
    return accepted;
  };
  auto* web = new QMimeData;
  web->setUrls({QUrl(QStringLiteral("https://example.org/a.png"))});
  // A web address is let in on entering, since it is a URL like any other, but the drop attaches
  // nothing and shows no error.
  EXPECT_TRUE(drop(web));
  EXPECT_TRUE(dialog.attachments().isEmpty());
  EXPECT_FALSE(child<QLabel>(dialog, "reportStatus")->isVisible());

  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile(writeAttachment(QStringLiteral("drop.gif"), "GIF89a....")),
                  QUrl(QStringLiteral("https://example.org/b.png"))});
  // In a mixed drop each URL is judged by itself: the local file is attached and the web address
  // passed over.
  EXPECT_TRUE(drop(files));
  ASSERT_EQ(dialog.attachments().size(), 1);
  EXPECT_EQ(dialog.attachments().at(0).name, QStringLiteral("drop.gif"));

  auto* picture = new QMimeData;
  picture->setImageData(smallPicture());
  EXPECT_TRUE(drop(picture));
  ASSERT_EQ(dialog.attachments().size(), 2);
  // Image data has no file name, so the dialog gives one: Picture.png for a drop, where a paste
  // gives Screenshot.png.
  EXPECT_EQ(dialog.attachments().at(1).name, QStringLiteral("Picture.png"));
  // Checks the bytes as well as the name: the dropped image really was encoded as PNG.
  EXPECT_EQ(attachmentExtension(dialog.attachments().at(1).data), QStringLiteral("png"));

  auto* text = new QMimeData;
  text->setText(QStringLiteral("words"));
  EXPECT_FALSE(drop(text));
}

}  // namespace
}  // namespace kd
