/*
 * Checks the window that accompanies an export: its progress lines, the Escape key, and the page
 * shown at the end. No export runs; the tests call showProgress, showFailure and showResult
 * themselves, in the order a run would, and read the labels and buttons by object name. For the
 * last page real files are created, since the buttons depend on what is found at the output path.
 * A recorder takes the place of the desktop and collects the URLs that would be opened.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "export/export_run.h"
#include "export/ui/export_run_dialog.h"
#include "export/ui/film_progress.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "ui/kit/desktop_services.h"

namespace kd {
namespace {

// A missing label yields a text that no expectation uses, so the test fails with a readable
// message.
QString text(const QWidget& window, const char* name) {
  const auto* label = window.findChild<QLabel*>(QLatin1String(name));
  return label ? label->text() : QStringLiteral("<missing>");
}

// Uses isHidden() because most windows here are never shown, and isVisible() would then be false
// for their children too. A button that does not exist counts as not shown.
bool shown(const QWidget& window, const char* name) {
  const auto* button = window.findChild<QPushButton*>(QLatin1String(name));
  return button && !button->isHidden();
}

TEST(ExportRunDialog, ProgressLines) {
  // The length is in microseconds: 30000000 is 30 s, and the 2000000 used further down appears as
  // "0:02 long".
  ExportRunDialog window(QStringLiteral("/tmp/out.mp4"), 30000000);
  EXPECT_EQ(text(window, "exportRunDetail"), QStringLiteral("Preparing..."));
  // With a total of 0 no share can be worked out, so the text stays and the bar remains
  // indeterminate.
  window.showProgress(ExportProgress{0, 0, 0.0, -1.0});
  EXPECT_EQ(text(window, "exportRunDetail"), QStringLiteral("Preparing..."));
  EXPECT_FALSE(window.findChild<FilmProgress*>(QStringLiteral("exportRunProgress"))->isDeterminate());

  struct Case {
    ExportProgress progress;
    const char* percent;
    const char* detail;
  };
  // Percentages round down: 120 of 900 is 13.3 and gives 13, 999 of 1000 gives 99. 950 of 900 is
  // capped at 100. A speed of 0 or a negative time left drops that part of the line, while a time
  // of exactly 0 is shown as "0:00 left".
  const Case cases[] = {
      {{120, 900, 48.4, 17.0}, "13 %", "Frame 120 of 900  \u00b7  48 fps  \u00b7  0:17 left"},
      {{5, 900, 0.0, -1.0}, "0 %", "Frame 5 of 900"},
      {{999, 1000, 0.0, -1.0}, "99 %", "Frame 999 of 1000"},
      {{950, 900, 30.0, 0.0}, "100 %", "Frame 950 of 900  \u00b7  30 fps  \u00b7  0:00 left"},
  };
  for (const Case& c : cases) {
    window.showProgress(c.progress);
    EXPECT_EQ(text(window, "exportRunPercent"), QString::fromUtf8(c.percent));
    EXPECT_EQ(text(window, "exportRunDetail"), QString::fromUtf8(c.detail));
  }
  EXPECT_DOUBLE_EQ(window.findChild<FilmProgress*>(QStringLiteral("exportRunProgress"))->target(), 1.0);
}

TEST(ExportRunDialog, EscapeCancelsOnceWhileRunningAndClosesWhenDone) {
  ExportRunDialog window(QStringLiteral("/tmp/out.mp4"), 0);
  QSignalSpy cancel(&window, &ExportRunDialog::cancelRequested);
  window.show();
  QTest::keyClick(&window, Qt::Key_Escape);
  // The second key press must not send another request, and the window stays open while the run is
  // still ending.
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(cancel.count(), 1);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(text(window, "exportRunDetail"), QStringLiteral("Cancelling..."));
  // Reports may still arrive after the request, and they replace the "Cancelling..." text.
  window.showProgress(ExportProgress{3, 10, 0.0, -1.0});
  EXPECT_EQ(text(window, "exportRunDetail"), QStringLiteral("Frame 3 of 10"));

  // The message carries markup to show that it is displayed literally. From here on Escape closes
  // the window and no longer cancels.
  window.showFailure(QStringLiteral("Disk full <b>now</b>"));
  EXPECT_EQ(text(window, "exportRunHeading"), QStringLiteral("The export did not work"));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("exportRunDetail"))->textFormat(), Qt::PlainText);
  EXPECT_TRUE(shown(window, "exportRunClose"));
  EXPECT_FALSE(shown(window, "exportRunCancel"));
  window.showProgress(ExportProgress{9, 10, 0.0, -1.0});  // too late: nothing changes
  EXPECT_EQ(text(window, "exportRunDetail"), QStringLiteral("Disk full <b>now</b>"));
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST(ExportRunDialog, ResultPageOffersWhatTheFileAllows) {
  const QString folder = test::scratchDir();
  struct Case {
    const char* name;
    bool upload;
    bool play;
  };
  // A .mov can be uploaded but not played, a .gif the other way round, and an .mp4 both.
  for (const Case& c : {Case{"out.mov", true, false}, Case{"out.gif", false, true}, Case{"out.mp4", true, true}}) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    // Closing writes out the buffered bytes, so the size is right when the window reads it: 2048
    // bytes appear as "2.0 kB".
    file.close();
    ExportRunDialog window(path, 2000000);
    // The flag alone is not enough: it is on for the .gif as well, which still gets no upload
    // button.
    window.uploadAvailable = true;
    ExportResult result;
    result.ok = true;
    result.encoderDescription = QStringLiteral("Encoded by the processor");
    result.subtitleFile = folder + QStringLiteral("/out.srt");
    window.showResult(result);
    EXPECT_EQ(text(window, "exportRunHeading"), QStringLiteral("Your video is ready")) << c.name;
    EXPECT_EQ(text(window, "exportRunPercent"), QStringLiteral("100 %"));
    EXPECT_EQ(shown(window, "exportRunUpload"), c.upload) << c.name;
    EXPECT_EQ(shown(window, "exportRunPlay"), c.play) << c.name;
    EXPECT_TRUE(shown(window, "exportRunFolder")) << c.name;
    EXPECT_EQ(text(window, "exportRunDetail"),
              QStringLiteral("2.0 kB  \u00b7  0:02 long\nEncoded by the processor\nSubtitles: out.srt"))
        << c.name;
  }
}

TEST(ExportRunDialog, PlayAndShowInFolderOpenOnlyWhatTheyShould) {
  QList<QUrl> opened;
  setDesktopRecorder([&opened](const QUrl& url) { opened << url; });
  const QString folder = test::scratchDir() + QStringLiteral("/played");
  QDir().mkpath(folder);
  const QString video = folder + QStringLiteral("/clip.mp4");
  QFile file(video);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
  file.close();
  const QString link = folder + QStringLiteral("/link.mp4");
  // The link's target is not created here. Whatever it points to, a link must not be played.
  QFile::link(test::scratchDir() + QStringLiteral("/elsewhere.mp4"), link);
  QDir().mkpath(folder + QStringLiteral("/folder.mp4"));

  for (const QString& path : QStringList{video, link, folder + QStringLiteral("/folder.mp4"), folder + QStringLiteral("/missing.mp4")}) {
    ExportRunDialog window(path, 0);
    window.showResult(ExportResult{});
    // click() also works on a hidden button, so hiding it would not by itself keep a link or a
    // folder from being opened.
    if (auto* play = window.findChild<QPushButton*>(QStringLiteral("exportRunPlay"))) play->click();
    window.findChild<QPushButton*>(QStringLiteral("exportRunFolder"))->click();
  }
  // Taken out before the assertions, because a failed ASSERT leaves the test and the recorder
  // refers to the local list.
  setDesktopRecorder({});
  // The real video gives two URLs, the file and then its folder. The link, the folder named like a
  // video and the missing file give one folder each: 2 + 3 = 5.
  ASSERT_EQ(opened.size(), 5);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(video));
  for (int i = 1; i < 5; ++i) EXPECT_EQ(opened[i], QUrl::fromLocalFile(folder)) << i;
}

}  // namespace
}  // namespace kd
