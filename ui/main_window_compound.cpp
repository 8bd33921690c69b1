// Compound clip commands: packing the selection into one clip, opening a compound clip to edit what
// is inside (the outer playhead is kept for the way back), breaking one apart and going back.

#include <QAction>
#include <QStatusBar>
#include <algorithm>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/compound_clips.h"
#include "playback/playback_controller.h"
#include "ui/main_window.h"
#include "ui/require_selection.h"

namespace kd {
namespace {

// Packs, opens, closes and unpacks nested sequences. The document holds the open levels, and
// compoundPlayheads_ runs beside them as a stack with one outer playhead for each level opened
// here. It is pushed after enterCompound succeeds and popped after leaveCompound succeeds, so the
// two stay in step. Once a level is entered or left, document_->sequence() is a different
// sequence, and frame numbers taken before that belong to the other one.
constexpr int kCompoundMessageMs = 8000;

}  // namespace

void MainWindow::registerCompoundActions() {
  addAction(QStringLiteral("timeline.makeCompound"), kd::tr("Create &Compound Clip"), QKeySequence(QStringLiteral("Alt+G")),
            [this]() { createCompoundFromSelection(); },
            kd::tr("Packs the selected clips into one clip: move, cut and add effects to them together"));
  // The selection is read when the action fires. With no compound clip selected the id is empty,
  // and openCompound answers that with its own message.
  addAction(QStringLiteral("timeline.openCompound"), kd::tr("&Open Compound Clip"),
            QKeySequence(QStringLiteral("Alt+Return")), [this]() { openCompound(selectedCompoundClip()); },
            kd::tr("Edits what is inside the selected compound clip (double-click it on the timeline)"));
  addAction(QStringLiteral("timeline.breakCompound"), kd::tr("&Break Apart Compound Clip"),
            QKeySequence(QStringLiteral("Alt+Shift+G")), [this]() { breakApartSelectedCompound(); },
            kd::tr("Puts the clips of the selected compound clip back on the timeline"));
  addAction(QStringLiteral("timeline.closeCompound"), kd::tr("Back to &Main Timeline"),
            QKeySequence(QStringLiteral("Alt+Backspace")), [this]() { closeCompound(); },
            kd::tr("Leaves the compound clip you are editing"));
  // Another project drops every open level: the saved outer playheads belong to the old one.
  connect(document_, &ProjectDocument::projectReset, this, [this]() { compoundPlayheads_.clear(); });
}

QString MainWindow::selectedCompoundClip() const {
  const Sequence& sequence = document_->sequence();
  QStringList ids(document_->selection().begin(), document_->selection().end());
  // A QSet has no fixed order. Sorting the ids makes the choice repeatable when several compound
  // clips are selected.
  ids.sort();
  for (const QString& id : ids) {
    const Clip* clip = sequence.findClip(id);
    if (clip && clip->kind == ClipKind::Compound) return id;
  }
  return {};
}

void MainWindow::createCompoundFromSelection() {
  const QSet<QString> selection = document_->selection();
  if (selection.isEmpty()) {
    requireSelection(this, kd::tr("Select the clips to combine first."));
    return;
  }
  QString name;
  // Finds the lowest free number: with "Compound Clip 1" and "Compound Clip 3" in the sequence,
  // the new one becomes 2. The loop ends because the list of names is finite.
  for (int n = 1;; ++n) {
    name = kd::tr("Compound Clip %1").arg(n);
    const auto& compounds = document_->sequence().compounds;
    if (std::none_of(compounds.begin(), compounds.end(), [&](const Sequence& nested) { return nested.name == name; }))
      break;
  }
  std::optional<ops::MakeCompoundResult> made;
  QString error;
  (void)document_->edit(kd::tr("Create Compound Clip"), [&](Sequence& sequence) {
    made = ops::makeCompound(sequence, selection, name, &error);
    return made.has_value();
  });
  // No value means the operation refused; error then carries its reason, and the selection is left
  // alone.
  if (!made) {
    statusBar()->showMessage(error, kCompoundMessageMs);
    return;
  }
  // The result has a video clip, an audio clip or both. The empty id of an absent one must not get
  // into the selection.
  QSet<QString> ids;
  if (!made->videoClipId.isEmpty()) ids.insert(made->videoClipId);
  if (!made->audioClipId.isEmpty()) ids.insert(made->audioClipId);
  document_->setSelection(ids);
  statusBar()->showMessage(kd::tr("%1 created. Double-click it to edit its clips.").arg(name), kCompoundMessageMs);
}

void MainWindow::openCompound(const QString& clipId) {
  const Sequence& sequence = document_->sequence();
  const Track* track = nullptr;
  const Clip* clip = clipId.isEmpty() ? nullptr : sequence.findClipAndTrack(clipId, &track);
  if (!clip || clip->kind != ClipKind::Compound) {
    requireSelection(this, kd::tr("Select a compound clip to open it."));
    return;
  }
  // Everything needed from the outer timeline is copied here, because clip and sequence refer to
  // it and must not be relied on once enterCompound has switched levels.
  const qint64 playhead = playheadFrame();
  const qint64 inner = sequence.frameAtSourceIn(*clip);
  const qint64 start = clip->start;
  const qint64 duration = clip->duration;
  playback_->pause();
  if (!document_->enterCompound(clipId)) return;
  // Pushed only now: a refused enterCompound would otherwise leave a playhead with no level to
  // return to.
  compoundPlayheads_.push_back(playhead);
  // Keeps the same picture in view where it can. For a clip at 100 with duration 50 whose content
  // starts at inner frame 20, playhead 130 goes to 50, playhead 400 is held at the last visible
  // frame, 69, and playhead 80 goes to 20.
  seek(playhead < start ? inner : inner + std::min(playhead - start, duration - 1));
  statusBar()->showMessage(kd::tr("Editing %1. \"Back to Main Timeline\" (Alt+Backspace) or the arrow above the tracks "
                                  "returns; everything here is one undo step there.")
                               .arg(document_->sequence().name),
                           kCompoundMessageMs);
}

void MainWindow::closeCompound() {
  if (document_->compoundLevels().empty()) return;
  playback_->pause();
  if (!document_->leaveCompound()) return;
  // The stack is checked separately from the levels, since back() on an empty one is undefined.
  // The seek follows leaving because the saved frame counts on the outer timeline.
  if (!compoundPlayheads_.empty()) {
    const qint64 playhead = compoundPlayheads_.back();
    compoundPlayheads_.pop_back();
    seek(playhead);
  }
}

void MainWindow::breakApartSelectedCompound() {
  const QString clipId = selectedCompoundClip();
  if (clipId.isEmpty()) {
    requireSelection(this, kd::tr("Select a compound clip first."));
    return;
  }
  QStringList placed;
  bool settingsDropped = false;
  QString error;
  (void)document_->edit(kd::tr("Break Apart Compound Clip"), [&](Sequence& sequence) {
    placed = ops::breakApartCompound(sequence, clipId, &settingsDropped, &error);
    return !placed.isEmpty();
  });
  if (placed.isEmpty()) {
    // Nothing placed and no reason given is taken to mean that there were no clips inside.
    statusBar()->showMessage(error.isEmpty() ? kd::tr("The compound clip is empty.") : error, kCompoundMessageMs);
    return;
  }
  document_->setSelection(QSet<QString>(placed.begin(), placed.end()));
  statusBar()->showMessage(settingsDropped ? kd::tr("Broken apart. Its own position, effects and fades were not carried "
                                                    "over to the clips (Undo brings the compound back).")
                                           : kd::tr("Broken apart into %1 clips.").arg(placed.size()),
                           kCompoundMessageMs);
}

}  // namespace kd
