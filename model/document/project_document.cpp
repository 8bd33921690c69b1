/*
 * Carries out changes to the live project in one pattern: work on a copy, build an undo step from
 * old and new state, swap the new state in, push the step, then notify. Notifying raises the
 * revision, which also decides whether the spare sequence copy still matches. Code that leaves the
 * sequence alone, or has brought the spare up to date, must therefore call carrySpare before it
 * notifies. Changes without an undo step set a flag instead, and the modified state is worked out
 * from that flag, the histories and the innermost compound level.
 */
#include "model/document/project_document.h"

#include <QDir>
#include <QFileInfo>
#include <map>
#include <optional>
#include <utility>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "model/document/export_following_command.h"
#include "model/document/media_edit_command.h"
#include "model/document/sequence_copy.h"
#include "model/document/sequence_edit_command.h"
#include "model/image_sequence_table.h"
#include "model/ops/captions_follow_clips.h"
#include "model/ops/transition_repair.h"

namespace kd {

ProjectDocument::ProjectDocument(QObject* parent) : QObject(parent), project_(makeNewProject()) {
  // Direct and connected first, so the image-sequence table is up to date before slots that are
  // connected directly later run for the same signal.
  connect(this, &ProjectDocument::mediaChanged, this, &ProjectDocument::publishImageSequences,
          Qt::DirectConnection);
}

ProjectDocument::~ProjectDocument() {
  registerImageSequences(this, {});
}

QString ProjectDocument::displayName() const {
  if (!folderPath_.isEmpty()) return QFileInfo(folderPath_).fileName();
  return translate(project_.name);
}

bool ProjectDocument::isModified() const {
  if (modifiedFlag_) return true;
  if (!history_.isClean()) return true;
  for (const CompoundLevel& level : compoundLevels_) {
    if (!level.parentHistory.isClean()) return true;
  }
  if (compoundLevels_.empty()) return false;
  const CompoundLevel& inner = compoundLevels_.back();
  // After a save inside the open level, entrySequence is out of date, and comparing with it would
  // report saved edits as unsaved.
  const Sequence& reference = inner.savedSequence ? *inner.savedSequence : inner.entrySequence;
  return !(project_.sequence == reference);
}

std::shared_ptr<const Project> ProjectDocument::snapshot() const {
  return std::make_shared<const Project>(copyProject(project_));
}

void ProjectDocument::notifyChanged(bool sequence, bool media) {
  // Raised before the first signal, so a slot that reads revision() gets the new number.
  ++revision_;
  if (media) Q_EMIT mediaChanged();
  if (sequence) {
    // Comes before sequenceChanged, so its listeners do not find ids in the selection that the
    // sequence no longer has.
    pruneSelection();
    Q_EMIT sequenceChanged();
  }
  Q_EMIT historyChanged();
  const bool modified = isModified();
  if (modified != reportedModified_) {
    // Stored before emitting, so a slot that changes the document again is compared with the state
    // just announced.
    reportedModified_ = modified;
    Q_EMIT modifiedChanged(modified);
  }
}

void ProjectDocument::pruneSelection() {
  if (selection_.isEmpty()) return;
  const Sequence& seq = project_.sequence;
  auto exists = [&seq](const QString& id) {
    const Track* track = nullptr;
    if (seq.findClipAndTrack(id, &track)) return true;
    for (const auto* list : {&seq.videoTracks, &seq.audioTracks}) {
      for (const Track& t : *list) {
        for (const Transition& transition : t.transitions) {
          if (transition.id == id) return true;
        }
      }
    }
    for (const SubtitleTrack& t : seq.subtitleTracks) {
      for (const SubtitleItem& item : t.items) {
        if (item.id == id) return true;
      }
    }
    return false;
  };
  QSet<QString> kept;
  for (const QString& id : selection_) {
    if (exists(id)) kept.insert(id);
  }
  if (kept != selection_) {
    selection_ = std::move(kept);
    Q_EMIT selectionChanged();
  }
}

Sequence ProjectDocument::takeEditCopy() {
  Sequence copy;
  // A hit gives the spare away and marks it as gone. If the edit is then refused, the next one has
  // to make a full copy.
  if (spareRevision_ == revision_) {
    spareRevision_ = 0;
    copy = std::exchange(spare_, Sequence());
  } else {
    copy = copySequence(project_.sequence);
  }
  // From here on a clip list that is not marked again still equals the sequence's (see edit()).
  for (auto* list : {&copy.videoTracks, &copy.audioTracks}) {
    for (Track& track : *list) track.clips.clearTouched();
  }
  return copy;
}

void ProjectDocument::keepSpare(Sequence&& spare, quint64 atRevision) {
  discardInBackground(std::exchange(spare_, std::move(spare)));
  spareRevision_ = atRevision;
}

// Call it once, right before the notification. With both revisions at 7 the spare moves to 8, and
// the notification then brings revision_ to 8. A spare that is already out of date stays so.
void ProjectDocument::carrySpare() {
  // Every notification raises the revision by one.
  if (spareRevision_ == revision_) spareRevision_ = revision_ + 1;
}

void ProjectDocument::dropSpare() {
  spareRevision_ = 0;
  discardInBackground(std::exchange(spare_, Sequence()));
}

bool ProjectDocument::edit(const QString& label, const std::function<bool(Sequence&)>& fn,
                           const QString& mergeKey) {
  return editSequence(label, fn, mergeKey, {});
}

bool ProjectDocument::editFollowedByExport(const QString& label, const std::function<bool(Sequence&)>& fn,
                                           const ExportFollow& follow) {
  return editSequence(label, fn, QString(), follow);
}

bool ProjectDocument::editSequence(const QString& label, const std::function<bool(Sequence&)>& fn,
                                   const QString& mergeKey, const ExportFollow& follow) {
  Sequence after = takeEditCopy();
  if (!fn(after)) {
    discardInBackground(std::move(after));
    return false;
  }
  // Both adjustments happen before the step is built, so they belong to the same undo step, and
  // follow sees the adjusted sequence.
  captionsFollowClips(project_.sequence, after);
  repairTransitions(after);
  // Asked before the step is built: building it moves the changed clips out of the sequence before.
  std::optional<ExportSettings> followed;
  if (follow) {
    ExportSettings next = follow(project_.sequence, after, project_.exportSettings);
    if (!(next == project_.exportSettings)) followed = std::move(next);
  }
  auto command = std::make_unique<SequenceEditCommand>(label, project_.sequence, after, mergeKey,
                                                       SequenceEditCommand::FromEdit{});
  // Returning here also drops the followed export settings: they change only together with the
  // sequence.
  if (command->isEmpty()) {
    // Equal, but possibly not alike (frame rates compare as rationals): not kept as the spare.
    discardInBackground(std::move(after));
    return false;
  }
  Sequence replaced = std::exchange(project_.sequence, std::move(after));
  // The step took the clips it changed; applying it gives the replaced sequence the new clips there, so
  // that it equals the new sequence and can be the next edit's copy.
  command->apply(replaced, true);
  // Dated one ahead because the notification below raises the revision. The command has to be
  // applied before this point and before the push, which gives it away.
  keepSpare(std::move(replaced), revision_ + 1);
  if (followed) {
    ExportSettings before = std::exchange(project_.exportSettings, *followed);
    history_.push(std::make_unique<ExportFollowingCommand>(std::move(command), std::move(before), *followed));
  } else {
    history_.push(std::move(command));
  }
  Log::dev(nullptr, 0,
           QStringLiteral("edit: %1 (clips=%2)").arg(label, QString::number(project_.sequence.clipCount())));
  notifySequenceChanged(false);
  return true;
}

bool ProjectDocument::editMedia(const QString& label,
                                const std::function<bool(std::vector<MediaItem>&)>& fn) {
  std::vector<MediaItem> copy = project_.media;
  if (!fn(copy)) return false;
  // Built while project_.media still holds the old list, as the step compares the two. Moving the
  // copy in first would leave it nothing to record.
  history_.push(std::make_unique<MediaEditCommand>(label, project_.media, copy));
  project_.media = std::move(copy);
  carrySpare();
  notifySequenceChanged(true);
  return true;
}

bool ProjectDocument::stepHistory(bool forward) {
  // Looked up before stepping, because the step moves the index: the next step to redo sits at
  // index(), the one to undo just below it. The pointer is used only after the step succeeded.
  const UndoCommand* command = history_.command(forward ? history_.index() : history_.index() - 1);
  if (!(forward ? history_.redo(project_) : history_.undo(project_))) return false;
  // The spare gets the same sequence step as the project, so it still matches. Media steps leave
  // the sequence alone and need nothing; a step of any other kind drops the spare. The revision is
  // not raised here, so callers must carry the spare and notify.
  if (spareRevision_ == revision_) {
    if (const auto* both = dynamic_cast<const ExportFollowingCommand*>(command)) command = &both->sequenceStep();
    if (const auto* step = dynamic_cast<const SequenceEditCommand*>(command))
      step->apply(spare_, forward);
    else if (!dynamic_cast<const MediaEditCommand*>(command))
      dropSpare();
  }
  return true;
}

void ProjectDocument::undo() {
  if (!stepHistory(false)) return;
  carrySpare();
  notifySequenceChanged(true);
}

void ProjectDocument::redo() {
  if (!stepHistory(true)) return;
  carrySpare();
  notifySequenceChanged(true);
}

void ProjectDocument::goToHistoryStep(int step) {
  // With 5 steps, 9 becomes 5 and -3 becomes 0. At most one of the loops below does any work, and
  // listeners are told once, after the last step.
  const int target = step < 0 ? 0 : std::min(step, history_.count());
  if (target == history_.index()) return;
  while (history_.index() > target && stepHistory(false)) {
  }
  while (history_.index() < target && stepHistory(true)) {
  }
  carrySpare();
  notifySequenceChanged(true);
}

EditCheckpoint ProjectDocument::checkpoint() {
  // Without this, a later edit could merge into a step from before the checkpoint, and squashSince
  // or rollbackTo could not separate the two.
  history_.setMergeAllowed(false);
  return EditCheckpoint{history_.index(), UndoHistory::newestSerial(), project_.sequence, project_.exportSettings};
}

void ProjectDocument::squashSince(const EditCheckpoint& checkpoint, const QString& label) {
  // Walks down from the steps in effect. With checkpoint serial 40 and serials 39, 40, 41 and 42,
  // first goes from 4 to 2, so 41 and 42 are folded.
  int first = history_.index();
  while (first > 0 && history_.serial(first - 1) > checkpoint.serial) --first;
  if (first == history_.index()) return;
  // The folded steps can hold whole timelines: freed off the GUI thread.
  discardInBackground(history_.takeFrom(first));
  // Steps that cancelled out still leave one step: no emptiness test here.
  auto step = std::make_unique<SequenceEditCommand>(label, checkpoint.sequence, project_.sequence, QString());
  if (project_.exportSettings == checkpoint.exportSettings) {
    history_.push(std::move(step));
  } else {
    history_.push(std::make_unique<ExportFollowingCommand>(std::move(step), checkpoint.exportSettings,
                                                           project_.exportSettings));
  }
  notifySequenceChanged(false);
}

void ProjectDocument::rollbackTo(const EditCheckpoint& checkpoint) {
  // Each undone step is announced on its own, unlike in goToHistoryStep. The loop ends at the
  // first step that is not newer than the checkpoint, or when an undo fails.
  while (history_.undoSerial() > checkpoint.serial) {
    if (!stepHistory(false)) break;
    carrySpare();
    notifySequenceChanged(true);
  }
}

void ProjectDocument::setSelection(const QSet<QString>& ids) {
  if (ids == selection_) return;
  selection_ = ids;
  Q_EMIT selectionChanged();
}

void ProjectDocument::addMedia(const MediaItem& item) {
  project_.media.push_back(item);
  // No step is pushed, so the history stays clean and this flag alone reports the change.
  modifiedFlag_ = true;
  carrySpare();
  notifyChanged(false, true);
}

bool ProjectDocument::setMediaProxy(const QString& mediaId, const QString& proxyPath, int proxyHeight) {
  MediaItem* item = project_.findMedia(mediaId);
  if (!item) return false;
  item->proxyPath = proxyPath;
  item->proxyHeight = proxyPath.isEmpty() ? 0 : proxyHeight;
  modifiedFlag_ = true;
  carrySpare();
  notifyChanged(false, true);
  return true;
}

void ProjectDocument::flagMedia(const QStringList& mediaIds) {
  for (MediaItem& item : project_.media) {
    if (mediaIds.contains(item.id)) item.info.hdr = true;
  }
  // Skips notifyChanged, so neither historyChanged nor modifiedChanged is sent. The revision still
  // rises, which is why the spare is carried first.
  carrySpare();
  ++revision_;
  Q_EMIT mediaChanged();
}

void ProjectDocument::setExportSettings(const ExportSettings& settings) {
  project_.exportSettings = settings;
  carrySpare();
  notifyChanged(false, false);
}

bool ProjectDocument::removeMedia(const QString& mediaId, QString* error) {
  const MediaItem* item = project_.findMedia(mediaId);
  if (!item) return false;
  // Clips inside nested sequences and inside open compound levels count too.
  const int uses = wholeProject().mediaUseCount(mediaId);
  if (uses < 1) {
    return editMedia(kd::tr("Remove from Project"), [&mediaId](std::vector<MediaItem>& media) {
      const std::size_t before = media.size();
      std::erase_if(media, [&mediaId](const MediaItem& m) { return m.id == mediaId; });
      // The size tells whether an item was erased; if none was, editMedia pushes no step.
      return media.size() < before;
    });
  }
  if (error) {
    *error = trN("\"%1\" is used by %2 clip on the timeline. Remove that clip first.",
                 "\"%1\" is used by %2 clips on the timeline. Remove those clips first.", uses)
                 .arg(item->name, QString::number(uses));
  }
  return false;
}

void ProjectDocument::putProjectInPlace(Project project, const QString& folder, bool modified) {
  clearCompoundLevels();
  // The spare copies the outgoing project's sequence and must not reach the next edit.
  dropSpare();
  project_ = std::move(project);
  folderPath_ = folder;
  history_.clear();
  selection_.clear();
  ++revision_;
  modifiedFlag_ = modified;
  // Set by hand because modifiedChanged is sent unconditionally below; the next notification then
  // does not repeat it. All state is in place before the first signal, so slots see the new
  // project complete.
  reportedModified_ = modified;
  Q_EMIT projectReset();
  Q_EMIT mediaChanged();
  Q_EMIT sequenceChanged();
  Q_EMIT selectionChanged();
  Q_EMIT historyChanged();
  Q_EMIT modifiedChanged(modified);
}

void ProjectDocument::markSaved(const QString& folder) {
  project_.name = QFileInfo(folder).fileName();
  folderPath_ = folder;
  // The history, the open levels and the flag must all be cleared before notifyChanged, which asks
  // isModified() and announces the change to clean.
  history_.setClean();
  recordSavedInLevels();
  modifiedFlag_ = false;
  carrySpare();
  notifyChanged(false, false);
}

void ProjectDocument::newProject() {
  putProjectInPlace(makeNewProject(), QString(), false);
}

void ProjectDocument::replaceProject(Project project, const QString& folder) {
  putProjectInPlace(std::move(project), folder, true);
}

void ProjectDocument::publishImageSequences() {
  std::map<QString, FrameRate> rates;
  for (const MediaItem& item : project_.media) {
    // Cleaned paths make "/m/./shot" and "/m/shot" one key; if several items share it, the last
    // one's rate is kept. The map is rebuilt in full, so removed items drop out.
    if (item.imageSequence) rates[QDir::cleanPath(item.path)] = item.info.frameRate;
  }
  registerImageSequences(this, std::move(rates));
}

}  // namespace kd

#include "moc_project_document.cpp"
