/*
 * Runs startExport from end to end: ffmpeg makes a source clip, loadClip puts it in a document,
 * the export runs with its real window, and the file on disk is then checked with ffprobe or by
 * its hash. startExport comes back only when the run is over, so its window can't be reached by
 * the code after the call. A Watcher does that from a timer, which fires in the event loop running
 * inside the call. It must therefore exist before startExport is called and live until it returns.
 * The refused export needs no media and reads its message from ScriptedPrompts instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "export/ui/export_dialog.h"
#include "export/ui/export_run_dialog.h"
#include "export/ui/start_export.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

// testsrc2 with a stereo sine (H.264 and AAC) of the given length, made once per length.
QString clipOf(int seconds) {
  const QString out = QDir(test::scratchDir()).filePath(QStringLiteral("source-%1s.mp4").arg(seconds));
  if (!QFileInfo::exists(out)) {
    test::runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=160x90:rate=30:duration=%1").arg(seconds), "-f",
                     "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1:sample_rate=48000").arg(seconds), "-ac",
                     "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", out});
  }
  // An empty path means that ffmpeg left no file; the tests assert on the clip they load before
  // going on.
  return QFileInfo::exists(out) ? out : QString();
}

// V1 and A1 hold the whole clip; the sequence is 160 x 90 at 30 fps.
void loadClip(ProjectDocument& document, const QString& path, qint64 frames) {
  // The function returns void because ASSERT_TRUE needs that; a failed check leaves this helper
  // only, with the document not yet replaced.
  Project project = makeNewProject();
  const ImportOutcome outcome = checkImportFile(path);
  ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
  project.media.push_back(outcome.item);
  project.sequence.width = 160;
  project.sequence.height = 90;
  Clip picture;
  picture.id = QStringLiteral("v");
  picture.mediaId = outcome.item.id;
  picture.linkId = QStringLiteral("link");
  picture.duration = frames;
  // The copy keeps mediaId, linkId and duration, so sound and picture are one linked pair of equal
  // length; only the id has to differ.
  Clip sound = picture;
  sound.id = QStringLiteral("a");
  project.sequence.videoTracks.at(0).clips.push_back(picture);
  project.sequence.audioTracks.at(0).clips.push_back(sound);
  document.replaceProject(project, QString());
}

// startExport hands out no pointer to its window, so it is looked up among the application's
// top-level widgets. Null means that none is visible: the watcher skips that tick, and the refusal
// test expects it.
ExportRunDialog* runWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<ExportRunDialog*>(widget); window && window->isVisible()) return window;
  }
  return nullptr;
}

// A QLabel with this object name must exist under the window, as the result of findChild is used
// directly.
QString label(QWidget* window, const char* name) { return window->findChild<QLabel*>(QLatin1String(name))->text(); }

// Calls watch every millisecond while startExport's window runs.
struct Watcher {
  explicit Watcher(std::function<void(ExportRunDialog*)> watch) {
    // The connection holds its own copy of watch and ends with the timer, so no call comes after
    // the Watcher has gone out of scope.
    QObject::connect(&timer, &QTimer::timeout, [watch]() {
      if (ExportRunDialog* window = runWindow()) watch(window);
    });
    timer.start(1);
  }
  QTimer timer;
};

// An unreadable file gives an empty array, which no real 32-byte digest equals.
QByteArray sha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// With -count_frames ffprobe decodes the stream to fill nb_read_frames, and p=0 drops the section
// name, which leaves one line such as h264,128,72,60.
QString probe(const QString& path, const QString& stream, const QString& entries) {
  QProcess process;
  process.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", stream, "-count_frames", "-show_entries",
                                             QStringLiteral("stream=") + entries, "-of", "csv=p=0", path});
  process.waitForFinished(20000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(StartExport, ExportsThroughTheDialog) {
  const QString source = clipOf(2);
  ASSERT_FALSE(source.isEmpty());
  ProjectDocument document;
  // 60 frames are the whole clip: 2 s at 30 fps.
  loadClip(document, source, 60);
  const QString folder = test::scratchDir() + QStringLiteral("/through-dialog");
  QDir().mkpath(folder);
  const QString output = folder + QStringLiteral("/trip.mp4");

  ExportDialog dialog(document);
  for (QToolButton* card : dialog.findChildren<QToolButton*>(QStringLiteral("formatCard"))) {
    if (card->property("formatIndex").toInt() == 0) card->click();
  }
  // 128 x 72 differs from the 160 x 90 of the sequence, so the probe below shows that the size
  // typed here reached the file.
  dialog.findChild<QSpinBox*>(QStringLiteral("exportWidth"))->setValue(128);
  dialog.findChild<QSpinBox*>(QStringLiteral("exportHeight"))->setValue(72);
  dialog.findChild<QLineEdit*>(QStringLiteral("exportPath"))->setText(output);
  // exec blocks, so the click is queued first and delivered by the dialog's own event loop.
  QTimer::singleShot(0, &dialog, [&dialog]() { dialog.findChild<QPushButton*>(QStringLiteral("exportStart"))->click(); });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  ASSERT_FALSE(dialog.queueRequested);
  const ExportSettings settings = dialog.settings();

  QStringList details;
  bool resultShown = false;
  Watcher watcher([&](ExportRunDialog* window) {
    const QString detail = label(window, "exportRunDetail");
    if (details.isEmpty() || details.last() != detail) details << detail;
    // Nobody is there to close the finished window, so the watcher presses Close. resultShown is
    // set first, so that a later tick neither repeats the checks nor clicks again.
    if (window->isFinished() && !resultShown) {
      resultShown = true;
      EXPECT_EQ(label(window, "exportRunHeading"), QStringLiteral("Your video is ready"));
      EXPECT_EQ(label(window, "exportRunPercent"), QStringLiteral("100 %"));
      window->findChild<QPushButton*>(QStringLiteral("exportRunClose"))->click();
    }
  });
  EXPECT_TRUE(startExport(document, settings, nullptr));
  EXPECT_TRUE(resultShown);
  // The timer only samples the label and can miss frames, so a single "Frame ... of 60" text is
  // enough.
  EXPECT_TRUE(std::any_of(details.begin(), details.end(),
                          [](const QString& d) { return d.startsWith(QStringLiteral("Frame ")) && d.contains(QStringLiteral(" of 60")); }))
      << details.join(QStringLiteral(" | ")).toStdString();

  EXPECT_EQ(probe(output, QStringLiteral("v:0"), QStringLiteral("codec_name,width,height,nb_read_frames")),
            QStringLiteral("h264,128,72,60"));
  EXPECT_EQ(probe(output, QStringLiteral("a:0"), QStringLiteral("codec_name")), QStringLiteral("aac"));
  // Hidden is in the filter because a partial file whose name starts with a dot would otherwise
  // not be listed on Unix.
  EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.kadrelino-partial")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(StartExport, PreflightErrorsGiveOneBox) {
  ProjectDocument document;
  // Has to exist before startExport, so that the box is recorded here.
  ScriptedPrompts prompts;
  ExportSettings settings;
  settings.outputPath.clear();
  EXPECT_FALSE(startExport(document, settings, nullptr));
  ASSERT_EQ(prompts.prompts().size(), 1);
  const Prompt& box = prompts.prompts().first();
  EXPECT_EQ(box.headline, QStringLiteral("Kadrelino cannot export yet"));
  const QStringList lines = box.detail.split(QLatin1Char('\n'));
  // An assert, not an expect, because both lines are indexed next. The empty timeline and the
  // empty path each give one line of the same box.
  ASSERT_EQ(lines.size(), 2) << box.detail.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("The timeline is empty.")));
  EXPECT_EQ(lines[1], QStringLiteral("Choose an output file."));
  EXPECT_EQ(runWindow(), nullptr);
}

TEST(StartExport, CancelKeepsTheFileThatWasThere) {
  // 20 s, or 600 frames, keep the export busy long enough for the click to land in the middle of
  // it.
  const QString source = clipOf(20);
  ASSERT_FALSE(source.isEmpty());
  ProjectDocument document;
  loadClip(document, source, 600);
  const QString output = test::scratchDir() + QStringLiteral("/kept.mp4");
  QFile::copy(clipOf(2), output);
  const QByteArray before = sha256(output);
  ExportSettings settings;
  settings.outputPath = output;
  settings.width = 160;
  settings.height = 90;

  int cancels = 0;
  bool clicked = false;
  QString afterClick;
  QPointer<ExportRunDialog> seen;
  Watcher watcher([&](ExportRunDialog* window) {
    // Connects once per window; without this check each tick would add a connection and one
    // request would be counted many times.
    if (!seen) {
      seen = window;
      QObject::connect(window, &ExportRunDialog::cancelRequested, [&cancels]() { ++cancels; });
    }
    // Waiting for a "Frame " text puts the cancel after the first reported progress. The label is
    // read right after the click, before control returns to the event loop, so "Cancelling..."
    // must appear at once. The second click must add no request, hence cancels is 1.
    if (!clicked && label(window, "exportRunDetail").startsWith(QStringLiteral("Frame "))) {
      clicked = true;
      window->findChild<QPushButton*>(QStringLiteral("exportRunCancel"))->click();
      afterClick = label(window, "exportRunDetail");
      window->findChild<QPushButton*>(QStringLiteral("exportRunCancel"))->click();
    }
  });
  EXPECT_FALSE(startExport(document, settings, nullptr));
  EXPECT_TRUE(clicked);
  EXPECT_EQ(afterClick, QStringLiteral("Cancelling..."));
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(sha256(output), before);
}

}  // namespace
}  // namespace kd
