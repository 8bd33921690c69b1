// The compound levels of the project document: entering a compound clip's nested sequence, leaving it
// with its changes folded back as one parent step, and folding every open level into the main timeline
// for save, export and the AI tools.

#include <algorithm>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/document/sequence_copy.h"

namespace kd {

namespace {

// Writes the nested sequence back into the parent copy and fits every clip showing it to its new
// length: shorter contents shorten the clips, a clip whose in-point lies beyond the new end starts
// again at the beginning; longer contents do not lengthen them.
bool foldBack(Sequence& parent, const QString& compoundId, const Sequence& nested) {
  Sequence* target = parent.findCompound(compoundId);
  if (!target) return false;
  *target = nested;
  const qint64 length = std::max<qint64>(1, nested.duration());
  for (auto* list : {&parent.videoTracks, &parent.audioTracks}) {
    for (Track& track : *list) {
      for (Clip& clip : track.clips) {
        if (clip.kind != ClipKind::Compound || clip.compound != compoundId) continue;
        const qint64 in = parent.frameAtSourceIn(clip);
        if (length > in) {
          clip.duration = std::min(clip.duration, length - in);
        } else {
          clip.sourceInUs = 0;
          clip.duration = std::min(clip.duration, length);
        }
      }
    }
  }
  return true;
}

}  // namespace

bool ProjectDocument::enterCompound(const QString& clipId) {
  const Clip* clip = project_.sequence.findClip(clipId);
  if (!clip || clip->kind != ClipKind::Compound) return false;
  const Sequence* nested = project_.sequence.findCompound(clip->compound);
  if (!nested) return false;

  CompoundLevel level;
  level.compoundId = clip->compound;
  level.entrySequence = *nested;
  Sequence edited = *nested;
  level.parentSequence = std::move(project_.sequence);
  level.parentHistory = std::move(history_);
  level.parentSelection = std::move(selection_);
  compoundLevels_.push_back(std::move(level));

  history_ = UndoHistory();
  dropSpare();
  project_.sequence = std::move(edited);
  selection_.clear();
  notifySequenceChanged(false);
  Q_EMIT selectionChanged();
  Q_EMIT compoundLevelChanged();
  return true;
}

bool ProjectDocument::leaveCompound() {
  if (compoundLevels_.empty()) return false;
  CompoundLevel level = std::move(compoundLevels_.back());
  compoundLevels_.pop_back();

  dropSpare();
  Sequence nested = std::move(project_.sequence);
  const bool unchanged = nested == level.entrySequence;
  project_.sequence = std::move(level.parentSequence);
  history_ = std::move(level.parentHistory);
  selection_ = std::move(level.parentSelection);

  const bool matchesSaved = level.savedSequence && nested == *level.savedSequence;
  // A save inside the level marked the parent's history clean at its current position, which shows
  // the entry state. When the file holds something else and the level now leaves something else too,
  // no position of the parent's history matches the file any more.
  if (level.savedSequence && !matchesSaved && !(*level.savedSequence == level.entrySequence))
    history_.setCleanUnreachable();

  if (unchanged) {
    notifySequenceChanged(false);
  } else {
    const QString name = nested.name.isEmpty() ? kd::tr("Compound Clip") : nested.name;
    const QString compoundId = level.compoundId;
    if (!edit(kd::tr("Edit %1").arg(name),
              [&compoundId, &nested](Sequence& parent) { return foldBack(parent, compoundId, nested); }))
      qWarning("compound: writing %s back into its parent left no step", qUtf8Printable(compoundId));
  }

  if (matchesSaved) {
    history_.setClean();
    carrySpare();
    notifyChanged(false, false);
  }
  Q_EMIT selectionChanged();
  Q_EMIT compoundLevelChanged();
  return true;
}

void ProjectDocument::clearCompoundLevels() {
  if (compoundLevels_.empty()) return;
  compoundLevels_.clear();
  Q_EMIT compoundLevelChanged();
}

QStringList ProjectDocument::compoundPath() const {
  QStringList path;
  for (const CompoundLevel& level : compoundLevels_) path.append(level.parentSequence.name);
  path.append(project_.sequence.name);
  return path;
}

Project ProjectDocument::wholeProject() const {
  Project result = copyProject(project_);
  for (auto level = compoundLevels_.rbegin(); level != compoundLevels_.rend(); ++level) {
    Sequence parent = copySequence(level->parentSequence);
    if (Sequence* nested = parent.findCompound(level->compoundId)) *nested = std::move(result.sequence);
    result.sequence = std::move(parent);
  }
  return result;
}

std::shared_ptr<const Project> ProjectDocument::wholeProjectShared() const {
  return std::make_shared<const Project>(wholeProject());
}

void ProjectDocument::recordSavedInLevels() {
  Sequence r = project_.sequence;
  for (auto level = compoundLevels_.rbegin(); level != compoundLevels_.rend(); ++level) {
    level->savedSequence = r;
    level->parentHistory.setClean();
    Sequence parent = level->parentSequence;
    if (Sequence* nested = parent.findCompound(level->compoundId)) *nested = std::move(r);
    r = std::move(parent);
  }
}

}  // namespace kd
