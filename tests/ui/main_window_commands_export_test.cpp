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

// Closes the next Export window without exporting.
void closeTheExportWindowWhenItShows(bool* seen) {
  QTimer::singleShot(0, [seen]() {
    auto* dialog = qobject_cast<ExportDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      closeTheExportWindowWhenItShows(seen);
      return;
    }
    *seen = true;
    dialog->reject();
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

// Exporting from two compound levels deep goes back to the main timeline first, one level at a time:
// each level's kept playhead is used up, and the playhead is where it was before the first was opened.
TEST_F(WindowTest, AnExportFromInsideCompoundsReturnsToTheMainTimelinesPlayhead) {
  MainWindow window;
  Clip clip = mediaClip(QStringLiteral("m1"), 60, 120);
  placeClips(window.document(), {{0, 0, clip}}, {videoItem(QStringLiteral("m1"))});
  ProjectDocument* document = window.document();
  for (int level = 0; level < 2; ++level) {
    document->setSelection({document->sequence().videoTracks.front().clips.front().id});
    window.action(QStringLiteral("timeline.makeCompound"))->trigger();
    const QString compound = window.selectedCompoundClip();
    ASSERT_FALSE(compound.isEmpty());
    window.seek(level == 0 ? 100 : 20);
    window.openCompound(compound);
  }
  ASSERT_EQ(document->compoundLevels().size(), 2u);
  ASSERT_EQ(window.compoundPlayheads().size(), 2u);

  bool dialogSeen = false;
  closeTheExportWindowWhenItShows(&dialogSeen);
  window.queueExport();
  EXPECT_TRUE(dialogSeen);
  EXPECT_TRUE(document->compoundLevels().empty());
  EXPECT_TRUE(window.compoundPlayheads().empty());
  EXPECT_EQ(window.playheadFrame(), 100);
}

}  // namespace
}  // namespace kd
