// Template placeholders filled with a file dropped from the desktop: the file is checked and added
// by the import queue like any other (so what it is, not its name, decides), and the batch's end
// puts it into the placeholder as one undo step.

#include <QStatusBar>

#include "app/core/translation.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "model/ops/template_placeholders.h"
#include "model/ops/linked_clips.h"
#include "ui/main_window.h"

namespace kd {
namespace {

constexpr int kPlaceholderMessageMs = 4000;

}  // namespace

void MainWindow::importIntoSlot(const QString& path, const QString& slotId) {
  if (path.isEmpty() || slotId.isEmpty()) return;
  PendingImport pending;
  pending.placeholderClipId = slotId;
  pendingImports_.insert(importQueue_->enqueue({path}), pending);
}

void MainWindow::fillPlaceholderFromImport(const PendingImport& pending) {
  if (pending.mediaIds.isEmpty()) return;
  const MediaItem* found = document_->project().findMedia(pending.mediaIds.first());
  if (!found) return;
  const MediaItem media = *found;
  const QString slotId = pending.placeholderClipId;
  QString filled;
  QString error;
  (void)document_->edit(kd::tr("Replace Placeholder"), [&](Sequence& sequence) {
    filled = fillTemplatePlaceholder(sequence, slotId, media, &error);
    return !filled.isEmpty();
  });
  if (!error.isEmpty()) statusBar()->showMessage(error, kPlaceholderMessageMs);
  if (!filled.isEmpty()) document_->setSelection(ops::clipsWithIds(document_->sequence(), {filled}));
}

}  // namespace kd
