#pragma once

// The open project and the editing session around it: the undo history, the selection, the project
// folder, the modified state and the open compound levels. It is the only writer of the live project.
//
// Every change to a sequence goes through edit(), every undoable change to the media library through
// editMedia(); both run the caller's function on a copy and push one named undo step. A few
// bookkeeping changes (imported media, proxies, the HDR flag, export settings) are set directly without
// a step. Panels observe the signals and refresh themselves.
//
// Thread: GUI thread only, no lock. Worker threads get snapshot() or wholeProjectShared(), shared
// read-only copies nobody changes afterwards. Failures are reported by the result and, where there is
// an error out-parameter, a translated text.

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "model/document/compound_level.h"
#include "model/document/undo_history.h"
#include "model/io/project_load_result.h"
#include "model/project.h"

namespace kd {

// Taken before a long operation made of several edits, which then ends with squashSince or rollbackTo.
// Steps are told apart by their undo serials, not by position: at the history's cap a new step
// drops the oldest one and the index stays where it was.
struct EditCheckpoint {
  int historyIndex = 0;  // the history's index at that moment
  quint64 serial = 0;    // the newest serial handed out then: later steps have larger ones
  Sequence sequence;     // the sequence being edited at that moment
  ExportSettings exportSettings;  // the project's export settings at that moment
};

class ProjectDocument : public QObject {
  Q_OBJECT
 public:
  // An untitled new project ("Untitled", tracks "V1" and "A1"), clean, revision 1.
  explicit ProjectDocument(QObject* parent = nullptr);
  // Removes the document's image-sequence registration first.
  ~ProjectDocument() override;

  // --- Reading ---

  // The project; its sequence is the sequence being edited (the innermost open compound level's).
  const Project& project() const { return project_; }
  const Sequence& sequence() const { return project_.sequence; }
  // Absolute path of the project folder; empty for an untitled project.
  const QString& folderPath() const { return folderPath_; }
  // The history of the sequence being edited.
  const UndoHistory& history() const { return history_; }
  // Ids of the selected clips, transitions and subtitle items.
  const QSet<QString>& selection() const { return selection_; }
  // Change counter, 1 after construction; read together with every snapshot.
  quint64 revision() const { return revision_; }
  // Open compound levels, outermost first.
  const std::vector<CompoundLevel>& compoundLevels() const { return compoundLevels_; }
  // The folder's name, or the project's name in the user's language.
  QString displayName() const;
  bool isModified() const;

  // A new shared copy of the project as it is now, with the sequence being edited.
  std::shared_ptr<const Project> snapshot() const;

  // --- Edits ---

  // Runs fn on a copy of the sequence being edited; when it returns true, captions follow the edited
  // clips, transitions are repaired and, unless the copy then equals the sequence, the copy is put in
  // place as one undo step named label (merging into the last step under an equal non-empty key).
  // False when fn refused or nothing changed: no step, no signal. fn must not be empty.
  [[nodiscard]] bool edit(const QString& label, const std::function<bool(Sequence&)>& fn,
                          const QString& mergeKey = QString());
  // The export settings as they should follow a change of the sequence from before to after.
  using ExportFollow = std::function<ExportSettings(const Sequence& before, const Sequence& after, ExportSettings)>;
  // As edit() without merging, and in the same undo step the project's export settings become what
  // follow makes of them; undo and redo restore and re-apply both together.
  [[nodiscard]] bool editFollowedByExport(const QString& label, const std::function<bool(Sequence&)>& fn,
                                          const ExportFollow& follow);
  // Runs fn on a copy of the media list; true from fn always gives one undo step.
  [[nodiscard]] bool editMedia(const QString& label, const std::function<bool(std::vector<MediaItem>&)>& fn);

  // The next edit never merges into the last undo step (one gesture ends; the next starts a step).
  void breakMergeChain() { history_.setMergeAllowed(false); }

  void undo();
  void redo();
  // Undoes or redoes until the history's index is the step (clamped to 0..count).
  void goToHistoryStep(int step);

  // Also forbids the next edit to merge into the step before it.
  EditCheckpoint checkpoint();
  // Turns the steps pushed since the checkpoint (the steps in effect on top of the history with a
  // newer serial) into one step named label (nothing when none was). When the export settings changed
  // meanwhile, the step carries them too, so undo puts back the old ones.
  void squashSince(const EditCheckpoint& checkpoint, const QString& label);
  // Undoes while the step undo would revert was pushed after the checkpoint.
  void rollbackTo(const EditCheckpoint& checkpoint);

  // Replaces the selection; the ids are not looked up.
  void setSelection(const QSet<QString>& ids);

  // --- Changes without an undo step ---

  // Appends an imported item; marks the project modified.
  void addMedia(const MediaItem& item);
  // Records a proxy file (height 0 with an empty path); false for an unknown id.
  bool setMediaProxy(const QString& mediaId, const QString& proxyPath, int proxyHeight);
  // Sets the HDR flag of the listed items; the modified state is not touched.
  void flagMedia(const QStringList& mediaIds);
  // Never makes the document modified; the settings reach the file with the next save.
  void setExportSettings(const ExportSettings& settings);

  // Removes an item no clip uses (nested sequences and open compound levels counted) as the undo step
  // "Remove from Project". False for an unknown id (error untouched) or an item still in use.
  bool removeMedia(const QString& mediaId, QString* error = nullptr);

  // --- Whole projects ---

  void newProject();
  // Puts a project read elsewhere (a recovered autosave) in place as unsaved changes.
  void replaceProject(Project project, const QString& folder);

  // Records that wholeProject() was just written into the project file of folder (an absolute path):
  // the project takes the folder's name, the history and every open compound level are marked clean,
  // and the change is announced. Called by saving once the file is written.
  void markSaved(const QString& folder);

  // --- Project files (project_document_files.cpp) ---

  // Reads the project of a folder, or of the folder of a project.json, and on success puts it in place
  // clean and named after the folder. On failure the document is untouched and nothing is emitted. The
  // caller shows the result's notes and missing media (as plain text: they quote the file).
  [[nodiscard]] ProjectLoadResult open(const QString& path);
  // Writes wholeProject() atomically into folder's project.json; then the document is clean, named after
  // the folder, and emits saved. False with the translated reason in *error (when not null) and the
  // document unchanged when the folder is empty or writing fails.
  [[nodiscard]] bool save(const QString& folder, QString* error = nullptr);
  // Marks again which media files are missing; emits mediaChanged, leaves the modified state alone.
  void refreshMissingMedia();

  // --- Compound levels ---

  // Opens a compound clip of the sequence being edited; false when the id names no compound clip or
  // its nested sequence is missing.
  bool enterCompound(const QString& clipId);
  // Leaves the innermost level, writing its changes back as the parent's step "Edit %1"; false when
  // no level is open.
  bool leaveCompound();
  // Drops every level without writing anything back.
  void clearCompoundLevels();
  // Names of the sequences from the main timeline down to the one being edited.
  QStringList compoundPath() const;
  // The project with every open level folded into the main timeline (save, export, AI tools).
  Project wholeProject() const;
  std::shared_ptr<const Project> wholeProjectShared() const;

 Q_SIGNALS:
  void sequenceChanged();
  void mediaChanged();
  void selectionChanged();
  void historyChanged();
  void modifiedChanged(bool modified);
  void projectReset();
  void saved(const QString& projectFile);
  void compoundLevelChanged();

 private:
  // Shared by new, replace and open: drops the levels, puts the project in place with a cleared history
  // and selection, and emits projectReset, mediaChanged, sequenceChanged, selectionChanged,
  // historyChanged and modifiedChanged(modified), in that order.
  void putProjectInPlace(Project project, const QString& folder, bool modified);
  // After a save: every open level records its nested sequence as saved and its parent's history clean.
  void recordSavedInLevels();
  // revision += 1, mediaChanged (media), selection pruning and sequenceChanged (sequence),
  // historyChanged, modifiedChanged when the state differs from the one last sent.
  void notifyChanged(bool sequence, bool media);
  void notifySequenceChanged(bool media) { notifyChanged(true, media); }
  void pruneSelection();
  void publishImageSequences();

  // The spare copy (see spare_). takeEditCopy hands it out when it is up to date and makes a full
  // copy otherwise; keepSpare stores one that matches the sequence as of revision atRevision;
  // carrySpare keeps an up-to-date spare valid across a notification that leaves the sequence alone;
  // dropSpare frees it after the sequence was replaced.
  Sequence takeEditCopy();
  void keepSpare(Sequence&& spare, quint64 atRevision);
  void carrySpare();
  void dropSpare();
  // One undo or redo step of the history, applied to the spare copy as well.
  bool stepHistory(bool forward);
  // edit() and editFollowedByExport(); follow may be empty.
  bool editSequence(const QString& label, const std::function<bool(Sequence&)>& fn, const QString& mergeKey,
                    const ExportFollow& follow);

  Project project_;
  QString folderPath_;
  UndoHistory history_;
  std::vector<CompoundLevel> compoundLevels_;
  QSet<QString> selection_;
  quint64 revision_ = 1;
  bool modifiedFlag_ = false;
  bool reportedModified_ = false;
  // A copy of the sequence being edited, kept ready for the next edit, so that an edit of a long
  // timeline need not copy every clip before it runs; after the edit the sequence it replaced is
  // brought up to date by the edit's own step and kept as the next spare. It matches the sequence
  // while spareRevision_ equals revision_ (which starts at 1, so 0 never matches).
  Sequence spare_;
  quint64 spareRevision_ = 0;
};

}  // namespace kd
