// The Colour menu: Auto Enhance, Match Color with its reference picker, and Remove Auto Color. Each
// clip is measured on the GUI thread under the wait cursor (a few small frames) and changed as one
// undo step of its own.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/project.h"
#include "model/time_base.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "smart/color/color_commands.h"
#include "smart/color/color_solvers.h"
#include "smart/color/color_stats.h"
#include "ui/kit/vector_icons.h"
#include "ui/main_window.h"
#include "ui/main_window_color.h"
#include "ui/require_selection.h"

namespace kd {
namespace {

// Measures sampled frames of a clip, solves for colour settings from the statistics and writes
// them to the clip through writeAutoColor. The selection commands gather the visual clips and hand
// them one at a time to autoEnhance or matchColor, which check the track lock, measure, write and
// report. Measuring comes before the edit is opened, so a failed measurement leaves the document
// alone. The reference picker renders its thumbnails from a private copy of the project and
// returns a clip id, where an empty one ends the command.
constexpr int kColorMessageMs = 6000;
constexpr int kColorSamples = 8;
constexpr int kColorIconId = 68;
const QSize kThumbnailSize(176, 99);

// The wait cursor for as long as a measurement blocks the window.
class WaitCursor {
 public:
  // Qt keeps override cursors on an application-wide stack, so each set needs exactly one restore.
  // The destructor gives it on every way out of the scope.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor a second time and take away an override that belongs to
  // someone else.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The clip is found again by id inside the edit, in the sequence the edit hands over. If it is
// gone the lambda returns false and so reports no change to edit.
bool writeAutoColor(ProjectDocument* document, const QString& label, const QString& clipId,
                    const AutoColorSettings& settings) {
  return document->edit(label, [&](Sequence& sequence) {
    Clip* clip = sequence.findClip(clipId);
    if (!clip) return false;
    applyAutoColorSettings(*clip, settings.values, settings.curves);
    return true;
  });
}

}  // namespace

void MainWindow::addColorActions() {
  colorMenu_ = new QMenu(kd::tr("Colo&r"), this);
  colorMenu_->setObjectName(QStringLiteral("colorMenu"));
  colorMenu_->setIcon(icon(kColorIconId));
  colorMenu_->addAction(addAction(QStringLiteral("clip.autoEnhance"), kd::tr("&Auto Enhance"), {},
                                  [this]() { autoEnhanceSelection(); },
                                  kd::tr("Fixes exposure, white balance, contrast and dull colour of the selected clips")));
  colorMenu_->addAction(addAction(QStringLiteral("clip.matchColor"), kd::tr("&Match Color To..."), {},
                                  [this]() { matchColorSelection(); },
                                  kd::tr("Makes the selected clips look like another clip")));
  colorMenu_->addAction(addAction(QStringLiteral("clip.removeAutoColor"), kd::tr("Remove Auto Color"), {},
                                  [this]() { removeAutoColorFromSelection(); },
                                  kd::tr("Removes Auto Enhance / Match Color from the selected clips")));
}

void MainWindow::autoEnhanceSelection() {
  const QStringList ids = selectedVisualClips(document_->project(), document_->selection());
  if (ids.isEmpty()) {
    requireSelection(this, kd::tr("Select the video or image clips to enhance."));
    return;
  }
  // Results are ignored on purpose: a locked or unreadable clip does not keep the rest from being
  // enhanced. Messages share one status bar, so a later clip's message replaces an earlier one.
  for (const QString& id : ids) (void)autoEnhance(id);
}

void MainWindow::matchColorSelection() {
  const QStringList ids = selectedVisualClips(document_->project(), document_->selection());
  if (ids.isEmpty()) {
    requireSelection(this, kd::tr("Select the clips that should take on another clip's look."));
    return;
  }
  // Asked once for the whole selection. The clips to be changed are passed as the excluded ones,
  // so the reference cannot itself be altered halfway through the loop.
  const QString reference = chooseMatchColorReference(this, ids);
  if (reference.isEmpty()) return;
  for (const QString& id : ids) (void)matchColor(id, reference);
}

void MainWindow::removeAutoColorFromSelection() {
  const QSet<QString> selection = document_->selection();
  // Filled by the operation and looked at whatever edit returned, because some clips may have been
  // changed while another was held by its lock.
  QString lockedTrack;
  (void)document_->edit(kd::tr("Remove Auto Color"),
                        [&](Sequence& sequence) { return removeAutoColor(sequence, selection, &lockedTrack); });
  // A clip on a locked track keeps its colour; say why.
  if (!lockedTrack.isEmpty())
    statusBar()->showMessage(kd::tr("Track %1 is locked.").arg(lockedTrack), kColorMessageMs);
}

bool MainWindow::autoEnhance(const QString& clipId) {
  // Checked before measuring, so the user does not wait for a result that could not be written.
  if (warnIfTrackLocked(clipId)) return false;
  QString error;
  ClipColorStats stats;
  {
    // The inner block ends the wait cursor before a message is shown or the edit runs.
    const WaitCursor wait;
    stats = measureClipColors(document_->project(), clipId, kColorSamples, &error);
  }
  // No measured frame means failure, and error then holds the reason. The solver is reached with
  // at least one frame.
  if (stats.frames < 1) {
    statusBar()->showMessage(error, kColorMessageMs);
    return false;
  }
  if (!writeAutoColor(document_, kd::tr("Auto Enhance"), clipId, solveAutoEnhance(stats))) return false;
  statusBar()->showMessage(kd::tr("Enhanced. Fine-tune Amount and the other sliders of Auto Color on the Effects page."),
                           kColorMessageMs);
  return true;
}

bool MainWindow::matchColor(const QString& clipId, const QString& referenceClipId) {
  // A clip matched to itself has nothing to take on, so this returns without a message.
  if (clipId == referenceClipId) return false;
  // Changing a clip on a locked track would break the lock like any other edit.
  if (warnIfTrackLocked(clipId)) return false;
  QString error;
  ClipColorStats stats;
  ClipColorStats reference;
  {
    const WaitCursor wait;
    stats = measureClipColors(document_->project(), clipId, kColorSamples, &error);
    // The reference is measured only if the clip itself could be, so error still holds the first
    // failure's reason and no time is spent on a match that cannot happen.
    if (stats.frames >= 1) reference = measureClipColors(document_->project(), referenceClipId, kColorSamples, &error);
  }
  if (stats.frames < 1 || reference.frames < 1) {
    statusBar()->showMessage(error, kColorMessageMs);
    return false;
  }
  const Clip* referenceClip = document_->sequence().findClip(referenceClipId);
  // The name is copied out before the edit, which may move or replace the clips that referenceClip
  // points into.
  const QString referenceName = referenceClip ? referenceClip->name : QString();
  if (!writeAutoColor(document_, kd::tr("Match Color"), clipId, solveMatchColor(stats, reference))) return false;
  statusBar()->showMessage(
      kd::tr("Matched to %1. Lower Amount on the Effects page for a softer match.").arg(referenceName),
      kColorMessageMs);
  return true;
}

// Builds the list first and shows the dialog last. Each list item carries its clip id as user
// data, and that id is the result.
QString chooseMatchColorReference(MainWindow* window, const QStringList& excluded) {
  ProjectDocument* document = window->document();
  QDialog dialog(window);
  dialog.setWindowTitle(kd::tr("Match Color"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(kd::tr("Pick the clip whose look the selected clip should take on:"), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("matchColorReferences"));
  list->setViewMode(QListView::IconMode);
  list->setIconSize(kThumbnailSize);
  list->setResizeMode(QListView::Adjust);
  list->setMovement(QListView::Static);
  list->setSpacing(6);
  list->setMinimumSize(640, 360);

  {
    const WaitCursor wait;
    // The pool is declared before the context that points to it, so it is destroyed after it.
    DecoderPool pool(12, 16);
    RenderContext context(&pool);
    // Rendering a clip alone means changing enabled flags. That is done on this copy, while the
    // loops below walk the real project, so neither the document nor its undo history is touched.
    Project copy = document->project();
    const Project& project = document->project();
    const Sequence& sequence = project.sequence;
    RenderOptions options;
    for (const Track& track : sequence.videoTracks)
      for (const Clip& clip : track.clips) {
        // Clips that are to be changed are skipped, as is any kind of clip other than media;
        // sound-only media is dropped below.
        if (excluded.contains(clip.id) || clip.kind != ClipKind::Media) continue;
        const MediaItem* media = project.findMedia(clip.mediaId);
        if (!media || media->info.type == MediaType::Audio) continue;
        // The candidate as it plays, with nothing else of the timeline's pictures over or under it.
        for (Track& copyTrack : copy.sequence.videoTracks)
          for (Clip& other : copyTrack.clips) other.enabled = other.id == clip.id;
        // Takes the middle frame of the clip: one starting at 100 with a duration of 50 is shown
        // at 125. The flags are set anew for each candidate, so nothing needs restoring, and a
        // clip disabled on the timeline is still pictured.
        const QImage picture =
            renderFrame(context, copy, clip.start + clip.duration / 2, kThumbnailSize, 0, nullptr, options);
        // Passing the list as parent both adds the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(
            QIcon(QPixmap::fromImage(picture)),
            kd::tr("%1\n%2 · %3").arg(clip.name, track.name, formatTimecode(clip.start, sequence.frameRate)), list);
        item->setData(Qt::UserRole, clip.id);
      }
    // Must come before the closing brace, where the context and the pool its work relies on are
    // destroyed.
    context.waitForWarmUp();
  }
  if (list->count() == 0) {
    window->statusBar()->showMessage(kd::tr("There is no other video or image clip to match to."), kColorMessageMs);
    return {};
  }
  // Starts with a selected row, so Match works without a click first.
  list->setCurrentRow(0);
  layout->addWidget(list, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QPushButton* match = buttons->button(QDialogButtonBox::Ok);
  match->setText(kd::tr("Match"));
  match->setProperty("primary", true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  // Cancelling and having no current item both give the empty id, which matchColorSelection takes
  // as a reason to stop.
  if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return {};
  return list->currentItem()->data(Qt::UserRole).toString();
}

}  // namespace kd
