// Queueing an export from the window: the real Export window answered "Add to Queue", the job's name,
// the settings kept in the project and the status line, then the real queue and engine writing a file
// that ffprobe reads.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include "export/export_queue.h"
#include "export/ui/export_dialog.h"
#include "main_window_commands_support.h"
#include "model/new_clips.h"

namespace kd {
namespace {

using namespace kd::test;

// Answers the next Export window with the output path and "Add to Queue".
void queueWhenTheExportWindowShows(const QString& output) {
  QTimer::singleShot(0, [output]() {
    auto* dialog = qobject_cast<ExportDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      queueWhenTheExportWindowShows(output);
      return;
    }
    auto* path = dialog->findChild<QLineEdit*>(QStringLiteral("exportPath"));
    ASSERT_NE(path, nullptr);
    path->setText(output);
    Q_EMIT path->editingFinished();
    auto* queue = dialog->findChild<QPushButton*>(QStringLiteral("exportAddToQueue"));
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(queue->isEnabled());
    queue->click();
  });
}

TEST_F(WindowTest, QueueingAnExportNamesTheJobKeepsTheSettingsAndTheEngineWritesTheFile) {
  MainWindow window;
  Project project = window.document()->project();
  TextStyle style;
  style.text = QStringLiteral("Queued");
  QString error;
  ASSERT_FALSE(ops::addTextClip(project.sequence, 0, 0, 15, style, &error).isEmpty()) << error.toStdString();
  window.document()->replaceProject(project, QString());
  const QString output = scratchDir() + QStringLiteral("/out.mp4");
  QFile::remove(output);

  queueWhenTheExportWindowShows(output);
  window.queueExport();

  ExportQueue* queue = window.exportQueue();
  ASSERT_EQ(queue->jobs().size(), 1u);
  EXPECT_EQ(queue->jobs()[0].name, QStringLiteral("Untitled \u2192 out.mp4"));
  EXPECT_EQ(window.document()->project().exportSettings.outputPath, output);
  EXPECT_EQ(statusText(window), QStringLiteral("Export queued. You can keep editing."));
  EXPECT_EQ(statusTimeMs(window), 5000);

  ASSERT_TRUE(waitFor([&] {
    const ExportJobState state = queue->jobs()[0].state;
    return state == ExportJobState::Done || state == ExportJobState::Failed || state == ExportJobState::Cancelled;
  }, 120000));
  ASSERT_EQ(queue->jobs()[0].state, ExportJobState::Done) << queue->jobs()[0].result.message.toStdString();
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", output});
  ASSERT_TRUE(probe.waitForFinished(30000));
  EXPECT_EQ(probe.exitCode(), 0);
  EXPECT_TRUE(probe.readAllStandardOutput().contains("video"));
}

}  // namespace
}  // namespace kd
