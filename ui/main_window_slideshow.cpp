// Create Slideshow: the library's photos after everything on the timeline, with transitions taking
// turns, motion, a blurred background for other shapes and an optional song, from one modal dialog
// with a live summary; one undo step. The layout itself is the slideshow engine's.

#include <QAction>
#include <QStatusBar>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "smart/slideshow.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/slideshow_dialog.h"

namespace kd {
namespace {

// Builds a slideshow in three steps: pick the photo ids, let a modal dialog settle music and
// settings, then run the engine inside one document edit. Photos travel as ids until the edit is
// about to start, when they are looked up in the project again. On success createSlideshow reports
// in the status bar itself and returns an empty string; on failure it returns the text for its
// caller to show.
constexpr int kSlideshowMessageMs = 8000;
// Role under which the bin's rows are asked for their media id; it has to match the role the bin's
// model answers to, or the fallback to the whole library finds no photos.
constexpr int kMediaIdRole = Qt::UserRole + 1;

bool usablePhoto(const Project& project, const QString& id) {
  const MediaItem* item = project.findMedia(id);
  return item && !item->missing && item->info.type == MediaType::Image;
}

}  // namespace

void MainWindow::addSlideshowAction() {
  addAction(QStringLiteral("timeline.slideshow"), kd::tr("Create &Slideshow..."), {}, [this] { showSlideshowDialog(); },
            kd::tr("Makes a slideshow of your photos: one after another, with transitions, motion and music"));
}

// A selection counts only if it holds at least one usable photo: with two videos selected the
// result is the whole library and fromSelection is false. Passing null for fromSelection is
// allowed.
QStringList MainWindow::slideshowPhotoIds(bool* fromSelection) const {
  const Project& project = document_->project();
  QStringList ids;
  for (const QString& id : mediaBin_->selectedMediaIds())
    if (usablePhoto(project, id)) ids.append(id);
  if (fromSelection) *fromSelection = !ids.isEmpty();
  if (!ids.isEmpty()) return ids;
  const QAbstractItemModel* rows = mediaBin_->view()->model();
  for (int row = 0; rows && row < rows->rowCount(); ++row) {
    const QString id = rows->index(row, 0).data(kMediaIdRole).toString();
    if (usablePhoto(project, id) && !ids.contains(id)) ids.append(id);
  }
  return ids;
}

void MainWindow::showSlideshowDialog() {
  bool fromSelection = false;
  const QStringList photos = slideshowPhotoIds(&fromSelection);
  const Project& project = document_->project();
  const Sequence& main = project.sequence;
  int otherShape = 0;
  for (const QString& id : photos) {
    const MediaItem* item = project.findMedia(id);
    // Photos with an unknown width or height are left out of the count, since their shape can't be
    // compared.
    if (item && item->info.width > 0 && item->info.height > 0 && !item->matchesSequenceShape(main)) ++otherShape;
  }

  SlideshowDialog dialog(project, int(photos.size()), fromSelection, otherShape, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const QString message = createSlideshow(photos, dialog.musicId(), dialog.settings(main.frameRate));
  if (!message.isEmpty()) statusBar()->showMessage(message, kSlideshowMessageMs);
}

QString MainWindow::createSlideshow(const QStringList& photoIds, const QString& musicId, const SlideshowSettings& settings) {
  playback_->pause();
  const Project& project = document_->project();
  std::vector<const MediaItem*> photos;
  // Ids that no longer resolve are skipped. The pointers are borrowed from the project, so they
  // must stay valid until the edit below has run.
  for (const QString& id : photoIds)
    if (const MediaItem* item = project.findMedia(id)) photos.push_back(item);
  const MediaItem* song = musicId.isEmpty() ? nullptr : project.findMedia(musicId);
  QStringList made;
  QString error;
  const bool changed = document_->edit(kd::tr("Create Slideshow"), [&](Sequence& sequence) {
    made = ops::makeSlideshow(sequence, photos, song, settings, &error);
    return !made.isEmpty();
  });
  // This check also protects made.first() below, which needs a non-empty list.
  if (!changed || made.isEmpty()) return error.isEmpty() ? kd::tr("No slideshow was made.") : error;
  document_->setSelection(QSet<QString>(made.begin(), made.end()));
  const Track* track = nullptr;
  // Looked up only after the edit, in the document's current sequence, because the new clips don't
  // exist before it.
  if (const Clip* first = document_->sequence().findClipAndTrack(made.first(), &track)) playback_->seek(first->start);
  const int count = int(photos.size());
  statusBar()->showMessage(kd::tr("Slideshow of %1 photos added. One step to undo.").arg(count), kSlideshowMessageMs);
  return {};
}

}  // namespace kd
