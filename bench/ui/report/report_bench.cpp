// Milliseconds of the problem report's work on the GUI thread, each beside one 16 ms frame (goal: at
// most a quarter of it):
//   - one keystroke in the report dialog's message while "See what is sent" is open and the log
//     option is ticked: the preview is rebuilt, reading the last 102,400 bytes of the log afresh;
//   - building the diagnostics report (system files, screens, FFmpeg's build facts).
//
// Run by hand: bench_ui_report [repeats]. Runs on the offscreen platform unless QT_QPA_PLATFORM is
// set, with its own temporary HOME. Each figure is the median over the repeats.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include "bench/support/bench_timing.h"
#include "ui/report/diagnostics_report.h"
#include "ui/report/report_dialog.h"

namespace {

constexpr double kFrameMs = 16.0;

void print(const char* what, double ms) {
  kd::bench::printFigure({QString::fromUtf8(what), ms, QStringLiteral("ms"), QStringLiteral("one frame"), kFrameMs,
                          QStringLiteral("<= 0.25 x"), ms <= kFrameMs * 0.25});
}

QString writeLog(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("kadrelino.log"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return path;
  QByteArray line = "2026-12-17 10:00:00.000 info  media: opened /home/ann/clips/holiday.mp4 key=abc token=xyz\n";
  while (file.size() < 150'000) file.write(line);
  return path;
}

void previewPerKeystroke(int repeats, const QString& log) {
  kd::ReportDialog dialog(kd::diagnosticsReport(nullptr), log, QUrl(), nullptr, kd::ReportKind::Problem);
  dialog.show();
  auto* message = dialog.findChild<QPlainTextEdit*>(QStringLiteral("reportMessage"));
  dialog.findChild<QCheckBox*>(QStringLiteral("reportWithLog"))->setChecked(true);
  dialog.findChild<QPushButton*>(QStringLiteral("reportShowPreview"))->click();
  QTest::keyClicks(message, QStringLiteral("The export stops"));
  const double ms = kd::bench::medianMs(std::max(repeats, 20), [message](int i) {
    QTest::keyClick(message, char('a' + i % 26));
  });
  print("report preview rebuilt per keystroke (102,400-byte log)", ms);
}

void diagnostics(int repeats) {
  const double ms = kd::bench::medianMs(std::max(repeats, 20), []() { (void)kd::diagnosticsReport(nullptr); });
  print("diagnostics report built", ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kadrelino-bench"));
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  previewPerKeystroke(repeats, writeLog(home.path()));
  diagnostics(repeats);
  return 0;
}
