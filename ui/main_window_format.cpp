// The project format chip of the top bar and the project settings command, the caption commands,
// and saving the frame under the playhead as a picture file.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QStatusBar>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "captions/ui/dialogs/auto_captions_dialog.h"
#include "captions/ui/dialogs/caption_check_dialog.h"
#include "captions/unsure_words.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/vector_icons.h"
#include "ui/main_window.h"
#include "ui/settings/project_settings_dialog.h"

namespace kd {
namespace {

// These commands work on the document's sequence and report in the status bar, and a chip button
// mirrors the sequence's width, height and frame rate. The chip's text has one writer,
// updateFormatChip(), which runs at creation, on document signals and after the settings dialog.
// Project settings and the caption check close open compound clips before their dialog appears.
// Auto captions leads on into the caption check when unsure words are found. Saving a frame
// renders from a snapshot of the project with a decoder pool of its own.
constexpr int kCaptionMessageMs = 5000;
constexpr int kSnapshotMessageMs = 6000;
constexpr int kCaptionsIcon = 64;
constexpr int kSnapshotIcon = 59;
constexpr int kSnapshotVideoDecoders = 12;
constexpr int kSnapshotAudioDecoders = 16;

}  // namespace

void MainWindow::addProjectActions() {
  addAction(QStringLiteral("file.projectSettings"), kd::tr("Project &Settings..."),
            QKeySequence(QStringLiteral("Ctrl+Alt+P")), [this]() { showProjectSettings(); },
            kd::tr("Aspect ratio (16:9, vertical 9:16, square...), resolution and frame rate"));
  addAction(QStringLiteral("timeline.checkCaptions"), kd::tr("Check Capt&ions..."), {}, [this]() { checkCaptions(); },
            kd::tr("Goes through the words speech recognition was unsure of"));
  QAction* autoCaptions =
      addAction(QStringLiteral("timeline.autoCaptions"), kd::tr("Auto &Captions..."),
                QKeySequence(QStringLiteral("Ctrl+Alt+U")), [this]() { runAutoCaptions(); },
                kd::tr("Turn the speech in your video into subtitles (on this computer)"));
  autoCaptions->setIcon(icon(kCaptionsIcon));
  // The empty path makes saveFrameAsImage() ask for a file name; the path it returns is of no use
  // to a menu command.
  QAction* snapshot = addAction(QStringLiteral("view.snapshot"), kd::tr("Save Frame as &Image..."),
                                QKeySequence(QStringLiteral("Ctrl+Alt+S")), [this]() { (void)saveFrameAsImage({}); },
                                kd::tr("Save the picture at the playhead as a PNG or JPEG file"));
  snapshot->setIcon(icon(kSnapshotIcon));
  // Undo, redo and another project change the format without the dialog: the chip follows them.
  connect(document_, &ProjectDocument::sequenceChanged, this, &MainWindow::updateFormatChip);
  connect(document_, &ProjectDocument::projectReset, this, &MainWindow::updateFormatChip);
  // document_->sequence() can be a compound clip's contents while one is open, so the chip is read
  // again at each change of level.
  connect(document_, &ProjectDocument::compoundLevelChanged, this, &MainWindow::updateFormatChip);
}

QPushButton* MainWindow::createFormatChip(QWidget* parent) {
  formatChip_ = new QPushButton(parent);
  formatChip_->setObjectName(QStringLiteral("projectFormat"));
  formatChip_->setProperty("role", QStringLiteral("chip"));
  formatChip_->setCursor(Qt::PointingHandCursor);
  formatChip_->setToolTip(kd::tr("Project format - click to change the aspect ratio, resolution or frame rate"));
  connect(formatChip_, &QPushButton::clicked, this, &MainWindow::showProjectSettings);
  updateFormatChip();
  return formatChip_;
}

void MainWindow::updateFormatChip() {
  // The signals are connected in addProjectActions(), independently of the chip, so one may arrive
  // before createFormatChip() has run.
  if (!formatChip_) return;
  const Sequence& sequence = document_->sequence();
  formatChip_->setText(formatSummary(sequence.width, sequence.height, sequence.frameRate));
}

void MainWindow::showProjectSettings() {
  // The format belongs to the main timeline, never to a compound clip's contents.
  while (!document_->compoundLevels().empty()) closeCompound();
  ProjectSettingsDialog dialog(document_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  updateFormatChip();
  playback_->refresh();
}

void MainWindow::checkCaptions() {
  // Asked before any compound clip is closed: with nothing to check, the user stays at the level
  // they were working on.
  if (collectUnsureWords(document_->sequence()).empty()) {
    statusBar()->showMessage(kd::tr("No unsure words in the captions."), kCaptionMessageMs);
    return;
  }
  while (!document_->compoundLevels().empty()) closeCompound();
  CaptionCheckDialog dialog(document_, playback_, this);
  dialog.exec();
}

void MainWindow::runAutoCaptions() {
  AutoCaptionsDialog dialog(document_, this);
  dialog.exec();
  // Without a new track there is nothing to check; going on would open the check for unsure words
  // left from earlier captions.
  if (dialog.createdTrackId().isEmpty()) return;
  // Tested here as well, because checkCaptions() would otherwise replace the status bar text with
  // its "No unsure words" message.
  if (!collectUnsureWords(document_->sequence()).empty()) checkCaptions();
}

// Returns the path written, or an empty string when the user cancels or saving fails. A path given
// by the caller skips the file dialog.
QString MainWindow::saveFrameAsImage(const QString& path) {
  // Taken before the file dialog opens, so size, frame rate and picture all come from the same
  // state of the project.
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const qint64 frame = playheadFrame();
  const Sequence& sequence = snapshot->sequence;
  const QString timecode = formatTimecode(frame, sequence.frameRate);
  QString target = path;
  if (target.isEmpty()) {
    // Windows allows no colons in file names, so a timecode 00:00:05:10 becomes 00-00-05-10. The
    // replacement works on a copy, since the message at the end shows the timecode unchanged.
    const QString proposed = QStringLiteral("%1 %2.png").arg(document_->displayName(), QString(timecode).replace(QLatin1Char(':'), QLatin1Char('-')));
    target = askSaveFileName(this, kd::tr("Save Frame as Image"),
                             QDir(folderSetting(FolderKind::Snapshots)).filePath(proposed),
                             kd::tr("PNG image (*.png);;JPEG image (*.jpg *.jpeg)"));
    if (target.isEmpty()) return {};
  }

  QStringList problems;
  QImage image;
  {
    // The pool is declared before the context that points to it, so it is destroyed after it. Both
    // are gone before the file is written.
    DecoderPool pool(kSnapshotVideoDecoders, kSnapshotAudioDecoders);
    RenderContext context(&pool);
    RenderOptions options;
    options.showSubtitles = true;
    image = renderFrame(context, *snapshot, frame, QSize(sequence.width, sequence.height), 1, &problems, options);
    context.waitForWarmUp();
  }
  // RGB32 has no alpha channel, so a PNG gets no transparent areas. A null image stays null here
  // and is caught below.
  image = image.convertToFormat(QImage::Format_RGB32);

  // The suffix names the format; the file is replaced only once the whole picture is written.
  const QByteArray format = QFileInfo(target).suffix().toLower().toLatin1();
  bool saved = false;
  // A name such as "Frame.JPG" gives "jpg". A name without a suffix, or with one Qt cannot write,
  // counts as a failed save and no file is opened.
  if (!image.isNull() && !format.isEmpty() && QImageWriter::supportedImageFormats().contains(format)) {
    QSaveFile file(target);
    // When open() or save() fails, commit() is not reached and QSaveFile drops its temporary file,
    // leaving an older picture of that name as it was.
    saved = file.open(QIODevice::WriteOnly) && image.save(&file, format.constData()) && file.commit();
  }
  const QString shown = QDir::toNativeSeparators(target);
  if (!saved) {
    statusBar()->showMessage(kd::tr("Could not save the frame to %1.").arg(shown), kSnapshotMessageMs);
    return {};
  }
  QString text = kd::tr("Saved frame %1 to %2").arg(timecode, shown);
  // What could not be drawn (missing media or effects) is left out of the picture: say how much.
  const qint64 undrawn = qint64(QSet<QString>(problems.begin(), problems.end()).size());
  // Equal problems count once: "a", "a", "b" give 2. The number is filled into the added piece
  // before it is joined on, so percent signs in the file name are left alone.
  if (undrawn > 0)
    text += kd::trN(" (%1 item could not be drawn)", " (%1 items could not be drawn)", undrawn).arg(undrawn);
  statusBar()->showMessage(text, kSnapshotMessageMs);
  return target;
}

}  // namespace kd
