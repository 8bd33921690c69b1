// The diagnostics report and dialog, the About dialog with the credits, the support dialog and
// showing a path in the file manager.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/hardware_decoding.h"
#include "playback/audio_output.h"
#include "support/test_support.h"
#include "support/wait_for.h"
#include "ui/kit/desktop_services.h"
#include "ui/report/about_dialog.h"
#include "ui/report/credits.h"
#include "ui/report/diagnostics_dialog.h"
#include "ui/report/diagnostics_report.h"
#include "ui/report/support_dialog.h"

namespace kd {
namespace {

using test::waitFor;

TEST(Diagnostics, TheReportWithoutACacheBeforeAnyProbe) {
  forgetHardwareDeviceProbe();
  const QStringList lines = diagnosticsReport(nullptr).split(QLatin1Char('\n'));
  // Stops the test here if the report is short, since the at() calls below need the index to
  // exist.
  ASSERT_GE(lines.size(), 19);
  EXPECT_EQ(lines.at(0), QStringLiteral("Kadrelino 1.4.6"));
  // QT_VERSION_STR is fixed when the test is compiled, while qVersion() comes from the Qt library
  // loaded at run time, so the two can differ and both are printed.
  EXPECT_EQ(lines.at(1), QStringLiteral("Qt %1 (runtime %2)").arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
  EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("OS: ")));
  EXPECT_TRUE(lines.at(3).isEmpty());
  EXPECT_EQ(lines.at(7), QStringLiteral("VRAM: not detected"));
  // Needs a Qt platform that reports exactly one 1920x1080 screen at scale 1; on another screen
  // setup this line fails.
  EXPECT_EQ(lines.at(8), QStringLiteral("Display: 1920x1080 @ 1x scale, 1 screen"));
  // Whether a device exists depends on the machine, so the expected text is chosen by asking
  // hasAudioOutput().
  EXPECT_EQ(lines.at(9), hasAudioOutput() ? QStringLiteral("Audio output: available") : QStringLiteral("Audio output: no device"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Hardware decoding devices: being checked...")));
  EXPECT_TRUE(lines.filter(QStringLiteral("Thumbnail cache")).isEmpty());
  EXPECT_TRUE(lines.filter(QStringLiteral("Cache disk")).isEmpty());
  EXPECT_TRUE(lines.at(lines.size() - 2).startsWith(QStringLiteral("Developer log: ")));
  EXPECT_TRUE(lines.at(lines.size() - 3).isEmpty());
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Telemetry: none")));
}

// These functions take the text itself, not a path, so fixed input can be checked on any machine.
TEST(Diagnostics, SystemFilesAreReadFromTheirText) {
  // The kB figures are divided by 1024 twice: 16318480 gives 15.56, shown as 15.6. With no
  // MemAvailable line the available part reads 0.0 GB.
  EXPECT_EQ(memorySummaryFromMemInfo(QStringLiteral("MemTotal:       16318480 kB\nMemFree: 1 kB\n")),
            QStringLiteral("15.6 GB total, 0.0 GB available"));
  EXPECT_EQ(memorySummaryFromMemInfo(QStringLiteral("MemTotal: 8388608 kB\nMemAvailable:   4194304 kB\n")),
            QStringLiteral("8.0 GB total, 4.0 GB available"));
  // Without MemTotal the whole summary is "not detected", even though an available figure is
  // present.
  EXPECT_EQ(memorySummaryFromMemInfo(QStringLiteral("MemAvailable: 4 kB\n")), QStringLiteral("not detected"));
  EXPECT_EQ(memorySummaryFromMemInfo(QString()), QStringLiteral("not detected"));
  // Only the first colon separates the label from the value, so the colon inside the name
  // survives, and the spaces around the name are trimmed.
  EXPECT_EQ(processorNameFromCpuInfo(QStringLiteral("processor\t: 0\nmodel name\t: Big CPU: Turbo @ 3GHz \n")),
            QStringLiteral("Big CPU: Turbo @ 3GHz"));
  // With no model name the function falls back to the architecture Qt reports, so the result is
  // never blank here.
  EXPECT_EQ(processorNameFromCpuInfo(QStringLiteral("processor : 0\n")), QSysInfo::currentCpuArchitecture());
  // The number in each pair becomes the card's number in the text, and gaps such as 0 and 3 are
  // kept. The newline after the id is trimmed, and an id without a known name is shown as it is.
  EXPECT_EQ(gpuSummaryFromVendors({{1, QStringLiteral("0x1af4\n")}}), QStringLiteral("card1: 0x1af4"));
  EXPECT_EQ(gpuSummaryFromVendors({{0, QStringLiteral("0x8086")}, {3, QStringLiteral("0x10de")}}),
            QStringLiteral("card0: Intel, card3: NVIDIA"));
  EXPECT_EQ(gpuSummaryFromVendors({}), QStringLiteral("no GPU device detected (CPU rendering in use)"));
}

TEST(Diagnostics, TheDialogProbesRefillsAndCopies) {
  forgetHardwareDeviceProbe();
  // Makes every device creation fail with ENODEV, so the probe ends in "none" even on a machine
  // with a working GPU.
  setHardwareDeviceCreator([](AVBufferRef**, AVHWDeviceType) { return AVERROR(ENODEV); });
  {
    DiagnosticsDialog dialog(nullptr, nullptr);
    dialog.show();
    auto* text = dialog.findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    // The probe's result reaches the text some time after show(), so the test waits for the
    // refilled report instead of reading it once.
    ASSERT_TRUE(waitFor([&] {
      return text->toPlainText().contains(QStringLiteral("Hardware decoding devices: none (preview decodes on the CPU)"));
    }, 10000));
    auto* copy = dialog.findChild<QPushButton*>(QStringLiteral("diagnosticsCopy"));
    ASSERT_NE(copy, nullptr);
    copy->click();
    // Compared with the text on screen, so the copy must hold the refilled report and not the one
    // shown before the probe ended.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text->toPlainText());
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
  }
  // Runs after the dialog's scope has closed. Removing the failing creator and forgetting the
  // "none" result keeps both from reaching later tests.
  setHardwareDeviceCreator({});
  forgetHardwareDeviceProbe();
}

TEST(About, TheCreditsComeFromThisBuild) {
  const QList<CreditComponent>& rows = creditComponents();
  QStringList names;
  for (const CreditComponent& row : rows) names << row.name;
  // The order is part of the check: the indexes 1, 2 and 3 below, and row 8 in the licenses page
  // test, rely on it.
  EXPECT_EQ(names, (QStringList{"Qt", "FFmpeg", "whisper.cpp / ggml", "ONNX Runtime", "OpenSSL", "eSpeak NG",
                                "Whisper speech models", "D-FINE person finder", "SAM 2.1 Tiny object model",
                                "DeepFilterNet3 voice model", "OPUS-MT translation models",
                                "GNU General Public License v3"}));
  // An ASSERT, because the name comparison above only records a failure and lets the indexing
  // below go on.
  ASSERT_EQ(rows.size(), 12);
  // FFmpeg's licence depends on how the library was configured, so the row must repeat what the
  // linked libavcodec reports.
  EXPECT_EQ(rows[1].license, QString::fromUtf8(avcodec_license()));
  // What the build contains carries its licence text; the models, fetched on first use, do not.
  for (const CreditComponent& row : rows)
    EXPECT_EQ(row.licenseText().isEmpty(), row.purpose.contains(QLatin1String("Not included: downloaded")))
        << row.name.toStdString();
  EXPECT_TRUE(rows[2].licenseText().startsWith(QLatin1String("MIT License")));
  // Exactly three numbers joined by dots: "1.2.3" matches, while "v1.2.3" or "1.2.3-dev" does not.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(rows[2].version).hasMatch());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(rows[3].version).hasMatch());
  // The text "LGPL version 3" also contains "GPL version 3", so the lookup has to tell the two
  // families apart before it picks a file. A licence it does not recognise gives an empty path.
  EXPECT_EQ(ffmpegLicenseFile(QStringLiteral("GPL version 2 or later")), QStringLiteral(":/licenses/GPL-2.0.txt"));
  EXPECT_EQ(ffmpegLicenseFile(QStringLiteral("LGPL version 3 or later")), QStringLiteral(":/licenses/LGPL-3.0.txt"));
  EXPECT_EQ(ffmpegLicenseFile(QStringLiteral("nonfree and unredistributable")), QString());
}

// The constructor's number is the index of the tab to open, 1 being the licenses page. The first
// row must already be selected and its text loaded without a click.
TEST(About, LicensesPageShowsTheSelectedComponent) {
  AboutDialog dialog(1);
  auto* tabs = dialog.findChild<QTabWidget*>();
  auto* list = dialog.findChild<QListWidget*>(QStringLiteral("licenseComponents"));
  auto* view = dialog.findChild<QTextBrowser*>(QStringLiteral("licenseText"));
  ASSERT_TRUE(tabs && list && view);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Qt  %1").arg(QString::fromLatin1(qVersion())));
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
  // section() keeps the first two parts of the version, so 6.5.3 would give a path ending in
  // 6.5/6.5.3/single/.
  EXPECT_TRUE(view->toPlainText().contains(
      QStringLiteral("https://download.qt.io/official_releases/qt/%1/%2/single/")
          .arg(QString::fromLatin1(qVersion()).section(QLatin1Char('.'), 0, 1), QString::fromLatin1(qVersion()))));
  EXPECT_TRUE(creditDetailsHtml(creditComponents().at(0)).startsWith(QStringLiteral("<h3>Qt</h3>")));
  const int last = list->count() - 1;
  list->setCurrentRow(last);
  // The last component has no version, and its details must leave out the Version row altogether.
  EXPECT_FALSE(view->toHtml().contains(QStringLiteral(">Version<")));
  EXPECT_TRUE(list->item(last)->text() == QStringLiteral("GNU General Public License v3"));
  // Rows count from zero in the order of the credits, which makes this the SAM 2.1 Tiny object
  // model.
  list->setCurrentRow(8);  // two source addresses, both links
  EXPECT_EQ(view->toHtml().count(QStringLiteral("href=\"https://huggingface.co/")), 2);

  AboutDialog about(0);
  EXPECT_EQ(about.findChild<QTabWidget*>()->currentIndex(), 0);
  // The button must switch the tab inside the same dialog.
  about.findChild<QPushButton*>(QStringLiteral("aboutShowLicenses"))->click();
  EXPECT_EQ(about.findChild<QTabWidget*>()->currentIndex(), 1);
}

TEST(About, MarkupInAFieldIsShownAsCharacters) {
  CreditComponent odd{QStringLiteral("A<b>&B"), QStringLiteral("1<2"), QStringLiteral("L&L"), QStringLiteral("www.<x>"),
                      QStringLiteral("see https://example.org/a&b here"), QString(), QStringLiteral("p <i>q</i>")};
  QTextBrowser view;
  // The HTML is parsed by a real text view and read back as plain text. A tag left unescaped, such
  // as <b>, would be taken as formatting and go missing from the result.
  view.setHtml(creditDetailsHtml(odd));
  const QString text = view.toPlainText();
  for (const char* shown : {"A<b>&B", "1<2", "L&L", "www.<x>", "https://example.org/a&b", "p <i>q</i>"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << shown << " in " << text.toStdString();
  // The address ends at the space, so "here" stays outside the link, and the & is written as &amp;
  // inside the attribute.
  EXPECT_TRUE(creditDetailsHtml(odd).contains(QStringLiteral("<a href=\"https://example.org/a&amp;b\">")));
}

TEST(Support, EnterOpensThePageAndAFailureKeepsTheDialog) {
  QList<QUrl> opened;
  // The lambda holds a reference to the local list, so the recorder has to be removed before the
  // test returns.
  setDesktopRecorder([&opened](const QUrl& url) { opened.append(url); });
  const QUrl page(QStringLiteral("https://pay.example.com/kadrelino"));
  {
    SupportDialog dialog(page, nullptr);
    dialog.show();
    // The key goes to the dialog itself, not to a button, so this also checks that Return triggers
    // the default action.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(opened, QList<QUrl>{page});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  // From here on opening a page is reported as failed, although the page is still passed on.
  setDesktopRecorderAnswer(false);
  {
    SupportDialog dialog(page, nullptr);
    dialog.show();
    dialog.findChild<QPushButton*>(QStringLiteral("supportPay"))->click();
    EXPECT_TRUE(dialog.isVisible());
    auto* failure = dialog.findChild<QLabel*>(QStringLiteral("supportFailure"));
    ASSERT_NE(failure, nullptr);
    // A child widget counts as visible only when its parents are shown, which is why show() comes
    // first.
    EXPECT_TRUE(failure->isVisible());
    // The address stands in the message as selectable text, so the user can still copy it into a
    // browser.
    EXPECT_TRUE(failure->text().contains(page.toString()));
    EXPECT_TRUE(failure->textInteractionFlags() & Qt::TextSelectableByMouse);
  }
  setDesktopRecorderAnswer(true);
  // Empties the list so that the check below covers only the http dialog.
  opened.clear();
  {
    // Only an https page is opened.
    SupportDialog dialog(QUrl(QStringLiteral("http://pay.example.com/")), nullptr);
    dialog.show();
    dialog.findChild<QPushButton*>(QStringLiteral("supportPay"))->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
  }
  setDesktopRecorder({});
}

TEST(Reveal, TheNearestExistingFolderOpens) {
  QList<QUrl> opened;
  setDesktopRecorder([&opened](const QUrl& url) { opened.append(url); });
  const QString root = QDir(test::scratchDir()).filePath(QStringLiteral("r"));
  // mkpath also creates the missing parent, so both r and r/sub exist afterwards.
  QDir().mkpath(root + QStringLiteral("/sub"));
  QFile file(root + QStringLiteral("/sub/f.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // None of r/a/b/c, r/a/b and r/a exists, so the search climbs to r. A file leads to its folder,
  // and an existing folder to itself.
  revealInFileManager(root + QStringLiteral("/a/b/c"));
  revealInFileManager(root + QStringLiteral("/sub/f.txt"));
  revealInFileManager(root + QStringLiteral("/sub"));
  const QString before = QDir::currentPath();
  // A relative path is resolved against the current directory. That directory belongs to the whole
  // process, so it is put back right after the call.
  QDir::setCurrent(root);
  revealInFileManager(QStringLiteral("sub/missing/x"));
  QDir::setCurrent(before);
  setDesktopRecorder({});
  const QList<QUrl> expected = {QUrl::fromLocalFile(root), QUrl::fromLocalFile(root + QStringLiteral("/sub")),
                                QUrl::fromLocalFile(root + QStringLiteral("/sub")),
                                QUrl::fromLocalFile(root + QStringLiteral("/sub"))};
  EXPECT_EQ(opened, expected);
}

}  // namespace
}  // namespace kd
