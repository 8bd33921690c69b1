// Carrying a clip's look to other clips: its grade (the colour effects) and its whole effect stack,
// through the window's two clipboards or as saved presets, and applying a saved grade or stack from
// the library. Pastes and applies change only video clips on unlocked tracks, each command one undo
// step; a command that finds no such clip makes none.

#include <QAction>
#include <QStandardPaths>
#include <QStatusBar>
#include <functional>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "render/effects/presets/color_grades.h"
#include "render/effects/presets/effect_presets.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/message_box.h"
#include "ui/library/effects_browser.h"
#include "ui/main_window.h"
#include "ui/selection_order.h"
#include "ui/require_selection.h"
#include "ui/timeline/timeline_view.h"

namespace kd {
namespace {

// Moves looks between clips by taking an effect stack from the first selected video clip, keeping
// it in a clipboard member or a preset store, and handing it to the selected clips later. Reading
// goes through firstSelectedVideoClip and accepts locked tracks; writing goes through
// changeSelectedVideoClips, which skips them. Grades and whole effect stacks run along parallel
// paths that differ in how an empty stack is treated. The two clipboards live in the window, while
// presets are read back from disk through a store created for each use.
constexpr int kLookMessageMs = 4000;
constexpr int kSavedMessageMs = 5000;

// Grades and effect stacks get separate folders below the application's data location,
// "presets/color" and "presets/effects", so their ids cannot collide as files.
QString presetFolder(const char* name) {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/presets/") +
         QString::fromLatin1(name);
}

ColorGradeStore gradeStore() { return ColorGradeStore(presetFolder("color")); }
EffectPresetStore effectStore() { return EffectPresetStore(presetFolder("effects")); }

// The first selected clip on a video track, locked or not; null when there is none.
const Clip* firstSelectedVideoClip(const ProjectDocument* document) {
  for (const QString& id : orderedIds(document->selection())) {
    const Track* track = nullptr;
    const Clip* clip = document->sequence().findClipAndTrack(id, &track);
    if (clip && track && track->kind == TrackKind::Video) return clip;
  }
  return nullptr;
}

// One edit with the label that hands every selected clip on an unlocked video track to change; the
// number of clips changed.
int changeSelectedVideoClips(ProjectDocument* document, const QString& label,
                             const std::function<void(Clip&)>& change) {
  const QStringList ids = orderedIds(document->selection());
  int count = 0;
  (void)document->edit(label, [&](Sequence& sequence) {
    for (const QString& id : ids) {
      Track* track = nullptr;
      Clip* clip = sequence.findClipAndTrack(id, &track);
      if (!clip || !track || track->kind != TrackKind::Video || track->locked) continue;
      change(*clip);
      ++count;
    }
    // Returning false tells the document that nothing was changed, which is why a selection
    // without a suitable clip leaves no undo step.
    return count > 0;
  });
  return count;
}

}  // namespace

void MainWindow::copyGrade() {
  const Clip* clip = firstSelectedVideoClip(document_);
  if (!clip) {
    requireSelection(this, kd::tr("Select a video or title clip to copy its grade."));
    return;
  }
  gradeClipboard_ = colorGradeFromClip(*clip);
  // Set even when the clip has no colour effects: an empty grade is a valid thing to paste and
  // takes the grade off the target clips. copyEffects treats an empty stack the other way.
  gradeClipboardFilled_ = true;
  updateEditActions();
  const qint64 count = qint64(gradeClipboard_.effects.size());
  statusBar()->showMessage(count == 0 ? kd::tr("The clip has no color effects; pasting will remove grades.")
                                      : kd::trN("Copied %1 color effect.", "Copied %1 color effects.", count).arg(count),
                           kLookMessageMs);
}

void MainWindow::pasteGrade() {
  const EffectStack grade = gradeClipboard_;
  const qint64 count = changeSelectedVideoClips(document_, kd::tr("Paste Grade"),
                                                [&grade](Clip& clip) { applyColorGrade(clip, grade); });
  statusBar()->showMessage(count > 0 ? kd::trN("Pasted the grade onto %1 clip.", "Pasted the grade onto %1 clips.", count)
                                           .arg(count)
                                     : kd::tr("Select video or title clips to paste the grade onto."),
                           kLookMessageMs);
}

void MainWindow::copyEffects() {
  const Clip* clip = firstSelectedVideoClip(document_);
  if (!clip) {
    requireSelection(this, kd::tr("Select a video or title clip to copy its effects."));
    return;
  }
  effectsClipboard_ = effectPresetFromClip(*clip);
  // An empty stack counts as nothing copied. It has already replaced the earlier one, so copying
  // from a clip without effects also discards what was copied before.
  effectsClipboardFilled_ = !effectsClipboard_.effects.empty();
  updateEditActions();
  const qint64 count = qint64(effectsClipboard_.effects.size());
  statusBar()->showMessage(effectsClipboardFilled_
                               ? kd::trN("Copied %1 effect.", "Copied %1 effects.", count).arg(count)
                               : kd::tr("The clip has no effects to copy."),
                           kLookMessageMs);
}

void MainWindow::pasteEffects() {
  if (!effectsClipboardFilled_) return;
  const EffectStack stack = effectsClipboard_;
  const qint64 count = changeSelectedVideoClips(document_, kd::tr("Paste Effects"),
                                                [&stack](Clip& clip) { applyEffectPreset(clip, stack); });
  statusBar()->showMessage(count > 0 ? kd::trN("Pasted the effects onto %1 clip.", "Pasted the effects onto %1 clips.",
                                               count)
                                           .arg(count)
                                     : kd::tr("Select video or title clips to paste the effects onto."),
                           kLookMessageMs);
}

void MainWindow::saveGradePreset() {
  const Clip* clip = firstSelectedVideoClip(document_);
  // Tested before asking for a name, so the user does not type one for a preset that would be
  // empty.
  if (!clip || colorGradeFromClip(*clip).effects.empty()) {
    informUser(this, MessageKind::Information, kd::tr("No color effects to save"),
               kd::tr("Select a clip with color effects (for example Color Correction or Curves) first."));
    return;
  }
  bool ok = false;
  const QString name =
      askText(this, kd::tr("Save Grade as Preset"), kd::tr("Preset name:"), clip->name + kd::tr(" look"), &ok);
  // Only the name is passed on. storeGradePreset finds the clip again, so the pointer taken before
  // the dialog ran its own event loop is not used after it.
  if (ok) (void)storeGradePreset(name);
}

QString MainWindow::storeGradePreset(const QString& name) {
  const Clip* clip = firstSelectedVideoClip(document_);
  QString error;
  // Without a selected video clip an empty stack goes to the store, and the store's answer
  // decides: an empty id is taken as failure and its error is shown.
  const QString id = gradeStore().save(name, clip ? colorGradeFromClip(*clip) : EffectStack(), &error);
  if (id.isEmpty()) {
    informUser(this, MessageKind::Warning, kd::tr("The preset was not saved"), error);
    return {};
  }
  // The browser may not exist yet; when it does, it has to read the folder again to list the new
  // preset.
  if (effectsBrowser_) effectsBrowser_->reloadPresets();
  statusBar()->showMessage(
      kd::tr("Saved preset \"%1\". Find it under Color Presets in the Effects panel.").arg(name.trimmed()),
      kSavedMessageMs);
  return id;
}

void MainWindow::saveEffectsPreset() {
  const Clip* clip = firstSelectedVideoClip(document_);
  // The test is on the stack a preset would hold, not on the clip's own effects, so a clip whose
  // effects are all left out of presets counts as having none.
  if (!clip || effectPresetFromClip(*clip).effects.empty()) {
    informUser(this, MessageKind::Information, kd::tr("No effects to save"),
               kd::tr("Select a clip with effects first. Its effects are saved with all their settings (Stabilize "
                      "and Auto Color are left out: they are measured for one clip)."));
    return;
  }
  bool ok = false;
  const QString name =
      askText(this, kd::tr("Save Effects as Preset"), kd::tr("Preset name:"), clip->name + kd::tr(" effects"), &ok);
  if (ok) (void)storeEffectsPreset(name);
}

QString MainWindow::storeEffectsPreset(const QString& name) {
  const Clip* clip = firstSelectedVideoClip(document_);
  // The stack is kept in a variable because the success message below reports how many effects
  // were saved, which may be fewer than the clip has.
  const EffectStack stack = clip ? effectPresetFromClip(*clip) : EffectStack();
  QString error;
  const QString id = effectStore().save(name, stack, &error);
  if (id.isEmpty()) {
    // The store may fail without giving a reason; the fallback text then covers the case of no
    // suitable clip.
    statusBar()->showMessage(error.isEmpty() ? kd::tr("Select a clip with effects first.") : error, kSavedMessageMs);
    return {};
  }
  if (effectsBrowser_) effectsBrowser_->reloadPresets();
  const qint64 count = qint64(stack.effects.size());
  // Both values go into one arg call, which replaces the markers in a single pass. With chained
  // calls a preset name containing "%2" would have the count put into it.
  statusBar()->showMessage(kd::trN("Saved \"%1\" with %2 effect. Find it under My Presets in the Effects library.",
                                   "Saved \"%1\" with %2 effects. Find it under My Presets in the Effects library.", count)
                               .arg(name.trimmed(), QString::number(count)),
                           kSavedMessageMs);
  return id;
}

// One id space serves both kinds of preset: "stack:soft-glow" reaches the effect presets as
// "soft-glow", and an id without the prefix is looked up unchanged among the grades.
void MainWindow::applyPresetById(const QString& id) {
  static const QString kStackPrefix = QStringLiteral("stack:");
  if (id.startsWith(kStackPrefix))
    (void)applyEffectPresetToSelection(id.mid(kStackPrefix.size()));
  else
    (void)applyGradePreset(id);
}

// Returns the number of clips changed. An unknown id gives 0 with no message, while a known grade
// with no suitable clip selected gives 0 and a hint in the status bar. The search ends at the
// first grade with the id.
int MainWindow::applyGradePreset(const QString& gradeId) {
  for (const ColorGrade& grade : colorGrades(gradeStore())) {
    if (grade.id != gradeId) continue;
    const EffectStack stack = grade.stack;
    const qint64 count = changeSelectedVideoClips(document_, kd::tr("Apply %1").arg(grade.name),
                                                  [&stack](Clip& clip) { applyColorGrade(clip, stack); });
    statusBar()->showMessage(
        count > 0 ? kd::trN("Applied \"%1\" to %2 clip.", "Applied \"%1\" to %2 clips.", count).arg(grade.name, QString::number(count))
                  : kd::tr("Select video or title clips to apply \"%1\".").arg(grade.name),
        kLookMessageMs);
    return int(count);
  }
  return 0;
}

// The result follows the same rule as in applyGradePreset: 0 without a message for an unknown
// preset, 0 with a hint when no selected clip can take it.
int MainWindow::applyEffectPresetToSelection(const QString& presetId) {
  // The store turns only ids of ^[a-z0-9-]+$ into file names; any other id finds nothing.
  const std::optional<EffectPreset> preset = findEffectPreset(effectStore(), presetId);
  if (!preset) return 0;
  const EffectStack stack = preset->stack;
  const qint64 count = changeSelectedVideoClips(document_, kd::tr("Apply %1").arg(preset->name),
                                                [&stack](Clip& clip) { applyEffectPreset(clip, stack); });
  statusBar()->showMessage(
      count > 0 ? kd::trN("Added \"%1\" to %2 clip.", "Added \"%1\" to %2 clips.", count).arg(preset->name, QString::number(count))
                : kd::tr("Select video or title clips to add \"%1\".").arg(preset->name),
      kLookMessageMs);
  return int(count);
}

}  // namespace kd
