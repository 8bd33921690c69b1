// The window's clip clipboard and the keyboard edits of the selected clips: cut, copy, paste,
// duplicate, trim to the playhead, nudge, slip and slide. Each change is one undo step; a refusal
// changes nothing and says why in the status bar.

#include <QStatusBar>
#include <algorithm>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/linked_clips.h"
#include "model/ops/nudge_clips.h"
#include "model/ops/paste_clips.h"
#include "model/ops/roll_slide.h"
#include "model/ops/slip.h"
#include "model/ops/trim_to_playhead.h"
#include "ui/main_window.h"
#include "ui/main_window_constants.h"
#include "ui/selection_order.h"
#include "ui/require_selection.h"

namespace kd {

using window::kCommandMessageMs;

namespace {

// Turns the selection and the playhead into calls to the model's clip operations, run inside
// document_->edit. The lambda given to edit reports whether the sequence changed and leaves its
// findings in captured locals; the method then reads those to select the resulting clips or to
// word a message. Copy and cut fill clipboard_, and pasting leaves it filled, so one copy can be
// pasted again and again. Clips are passed around by id, and linked partners are taken into
// account where an operation must treat them as one.
constexpr int kNudgeMessageMs = 3000;
constexpr int kSlideMessageMs = 5000;
constexpr int kPasteMessageMs = 8000;

QString joinedNames(const std::vector<MediaItem>& items) {
  QStringList names;
  for (const MediaItem& item : items) names.append(item.name);
  return names.join(QStringLiteral(", "));
}

}  // namespace

void MainWindow::copyClips() {
  ClipboardClips copied = copyClipsToClipboard(document_->sequence(), document_->project(), document_->selection());
  // Returning before the assignment keeps the earlier clipboard contents when there is nothing to
  // copy.
  if (copied.clips.empty()) return;
  clipboard_ = std::move(copied);
  // Whether Paste is enabled depends on clipboard_, which is not part of the document, so the
  // actions are refreshed here by hand.
  updateEditActions();
  // Counts clipboard entries, not selected clips: a linked partner that came along raises the
  // number.
  const qint64 count = qint64(clipboard_.clips.size());
  statusBar()->showMessage(kd::trN("%1 clip copied. Ctrl+V pastes it at the playhead.",
                                   "%1 clips copied. Ctrl+V pastes them at the playhead.", count)
                               .arg(count),
                           kCommandMessageMs);
}

// Copies first and deletes second, because the clipboard is read from the clips that the deletion
// takes away.
void MainWindow::cutClips() {
  ClipboardClips copied = copyClipsToClipboard(document_->sequence(), document_->project(), document_->selection());
  if (copied.clips.empty()) return;
  clipboard_ = std::move(copied);
  // The clipboard holds the selection with its linked partners; the cut removes exactly those, so a
  // paste never brings back a second copy of a partner that stayed behind.
  QSet<QString> copiedIds;
  for (const ClipboardClip& entry : clipboard_.clips) copiedIds.insert(entry.clip.id);
  // deleteSelectedClips is given no ids and works from the document's selection, so the selection
  // has to be widened to the copied clips first.
  document_->setSelection(copiedIds);
  deleteSelectedClips(false);
  updateEditActions();
}

void MainWindow::pasteClips() {
  pasteClipsAt(playheadFrame());
}

void MainWindow::pasteClipsAt(qint64 frame) {
  if (clipboard_.clips.empty()) return;
  // Looked up before the edit because both outcomes need it: a paste that fails names these items,
  // and a partial paste tells which clips were left out.
  const std::vector<MediaItem> missing = missingClipboardMedia(clipboard_, document_->project());
  const Project& project = document_->project();
  QStringList pasted;
  (void)document_->edit(kd::tr("Paste"), [&](Sequence& sequence) {
    pasted = pasteClipboardClips(sequence, project, clipboard_, frame);
    // An empty list means the sequence was not changed; returning false tells edit so.
    return !pasted.isEmpty();
  });
  const QString names = joinedNames(missing);
  if (pasted.isEmpty()) {
    QString text;
    if (missing.empty())
      text = kd::tr("Nothing pasted: the copied clips' media is not in this project.");
    else if (missing.size() == 1)
      text = kd::tr("Nothing pasted: %1 is not in this project. Import it, then paste again.").arg(names);
    else
      text = kd::tr("Nothing pasted: %1 are not in this project. Import them, then paste again.").arg(names);
    statusBar()->showMessage(text, kPasteMessageMs);
    return;
  }
  if (missing.size() == 1)
    statusBar()->showMessage(
        kd::tr("Pasted without the clips of %1: it is not in this project. Import it to paste them too.").arg(names),
        kPasteMessageMs);
  else if (missing.size() > 1)
    statusBar()->showMessage(kd::tr("Pasted without the clips of %1: they are not in this project. Import them to "
                                    "paste those clips too.")
                                 .arg(names),
                             kPasteMessageMs);
  document_->setSelection(QSet<QString>(pasted.begin(), pasted.end()));
  // The playhead lands at the end of the pasted stretch, so a second paste follows the first.
  // Pasting a clipboard of length 50 at frame 100 seeks to 150; a negative frame counts as 0 and
  // seeks to 50. The length is that of the whole clipboard, even when some clips were left out.
  seek(std::max<qint64>(0, frame) + clipboard_.length);
}

void MainWindow::duplicateClips() {
  const QSet<QString> selection = document_->selection();
  const Project& project = document_->project();
  QStringList made;
  (void)document_->edit(kd::tr("Duplicate"), [&](Sequence& sequence) {
    // The kd:: is needed: without it the name would find this member function, which hides the
    // free function.
    made = kd::duplicateClips(sequence, project, selection);
    return !made.isEmpty();
  });
  if (!made.isEmpty()) document_->setSelection(QSet<QString>(made.begin(), made.end()));
}

// The start flag chooses which end is cut, and the undo label with it. The operation returns the
// ids of the clips to select afterwards; an empty list stands for no trim, and the selection then
// stays as it was.
void MainWindow::trimToPlayhead(bool start) {
  const qint64 playhead = playheadFrame();
  const QSet<QString> selection = document_->selection();
  QStringList remaining;
  (void)document_->edit(start ? kd::tr("Trim Start to Playhead") : kd::tr("Trim End to Playhead"),
                        [&](Sequence& sequence) {
                          remaining =
                              ops::trimClipsToPlayhead(sequence, playhead, selection, start, closeGapsSetting());
                          return !remaining.isEmpty();
                        });
  if (!remaining.isEmpty()) {
    document_->setSelection(QSet<QString>(remaining.begin(), remaining.end()));
    return;
  }
  // The wording depends on whether clips were selected, since with no selection the playhead alone
  // decides what is trimmed.
  statusBar()->showMessage(selection.isEmpty() ? kd::tr("No clip under the playhead.")
                                               : kd::tr("The playhead is not inside the selected clips."),
                           kCommandMessageMs);
}

void MainWindow::nudgeClips(qint64 frames) {
  const QSet<QString> selection = document_->selection();
  QString error;
  const bool moved = document_->edit(
      kd::tr("Nudge"),
      [&](Sequence& sequence) { return ops::nudgeClips(sequence, selection, frames, &error) != 0; },
      QStringLiteral("nudge"));
  if (moved) return;
  // A reason given by the operation goes before the general one, which is used when error came
  // back empty.
  statusBar()->showMessage(
      error.isEmpty() ? kd::tr("No room: another clip or the start of the timeline is in the way.") : error,
      kNudgeMessageMs);
}

void MainWindow::slipClip(qint64 frames) {
  const QStringList ids = orderedIds(document_->selection());
  const MediaLengthLookup lookup = mediaLengthLookup(document_->project());
  bool slipped = false;
  (void)document_->edit(
      kd::tr("Slip Clip"),
      [&](Sequence& sequence) {
        // Linked clips slip as a group, so a group must be handled once. With a video clip V and
        // its linked sound A both selected, slipping V puts both ids into covered and A is passed
        // over; otherwise 10 frames would be applied to the pair twice.
        QSet<QString> covered;
        for (const QString& id : ids) {
          if (covered.contains(id)) continue;
          covered.unite(ops::clipsWithIds(sequence, {id}));
          // One clip that cannot slip does not stop the others: slipped stays true once a clip has
          // moved, and the refusal is shown when none did.
          if (ops::slipClips(sequence, id, frames, lookup) != 0) slipped = true;
        }
        return slipped;
      },
      QStringLiteral("slip"));
  if (!slipped)
    statusBar()->showMessage(kd::tr("Nothing to slip: the recording ends here, or the clip is a photo or a title."),
                             kCommandMessageMs);
}

void MainWindow::slideClip(qint64 frames) {
  const QSet<QString> selection = document_->selection();
  QString first;
  // The selection may hold ids that are no longer in the sequence, so the first one that can still
  // be found is used.
  for (const QString& id : orderedIds(selection))
    if (document_->sequence().findClip(id)) {
      first = id;
      break;
    }
  // Sliding works on one clip with its linked partners, so the selection must equal exactly that
  // group. A video clip with its linked sound passes; adding an unrelated clip, or leaving the
  // sound out, is refused.
  if (first.isEmpty() || ops::clipsWithIds(document_->sequence(), {first}) != selection) {
    requireSelection(this, kd::tr("Select one clip to slide."));
    return;
  }
  const MediaLengthLookup lookup = mediaLengthLookup(document_->project());
  const bool slid = document_->edit(
      kd::tr("Slide Clip"),
      [&](Sequence& sequence) { return ops::slideClips(sequence, first, frames, lookup) != 0; },
      QStringLiteral("slide"));
  if (!slid)
    statusBar()->showMessage(
        kd::tr("No room to slide: the clip needs a clip touching it on both sides, and they need recording left."),
        kSlideMessageMs);
}

}  // namespace kd
