#pragma once

// Saved effect presets: a clip's effects with all their settings and keyframes, kept as one
// ".kdfx" file ("KadrelinoEffects" JSON) in the user's folder and added whole to other clips. Also
// the three moves of a stack between clips: which effects may travel, taking and adding.
//
// GUI thread (the main window's effect commands, the effects browser); the store keeps only its
// folder and reads it again on every call. Saves return empty text with a translated reason;
// unreadable or foreign files are left out silently. Preset names come from files: show them as
// plain text.

#include <QList>
#include <QString>

#include <optional>

#include "render/effects/presets/effect_stack.h"

namespace kd {

struct Clip;

inline constexpr char kEffectPresetExtension[] = ".kdfx";
inline constexpr char kEffectPresetFormat[] = "KadrelinoEffects";

struct EffectPreset {
  QString id;    // the file name without its last extension; "user-..." for saved presets
  QString name;  // shown
  EffectStack stack;
  QString path;  // where the file lies
};

// The folder of the preset files; the main window makes one on "presets/effects" in the application
// data folder. The folder is created by the first save.
struct EffectPresetStore {
  explicit EffectPresetStore(QString folderPath) : folder(std::move(folderPath)) {}

  QString folder;

  // The folder joined with id + ".kdfx"; empty for an id outside ^[a-z0-9-]+$.
  QString filePath(const QString& id) const;
  // The usable preset files, sorted by name.
  QList<EffectPreset> loadPresets() const;
  // The id written ("user-<slug>", numbered when taken), or empty text with "Give the preset a
  // name.", "The clip has no effects to save." or "Could not save the preset in %1." in error.
  QString save(const QString& name, const EffectStack& stack, QString* error = nullptr) const;
  // Deletes the preset's file; the id must match ^[a-z0-9-]+$. False for other ids, links, files
  // outside the folder, missing files and failed deletions.
  bool remove(const QString& id) const;
};

// The preset with exactly this id, as loadPresets would list it (a file the listing skips is never
// found). Reads the folder's names again but parses only the files of that id, so a browser may call
// it once per card.
std::optional<EffectPreset> findEffectPreset(const EffectPresetStore& store, const QString& id);

// Whether effects of this id may go into a stack: a video effect of the catalogue other than the two
// measured for one clip ("stabilize", "auto_color").
bool isPresetEffect(const QString& effectId);

// Copies of the clip's preset effects (disabled ones too) and their tracks, ids kept.
EffectStack effectPresetFromClip(const Clip& clip);
// Appends the stack's effects under new ids with copies of their tracks re-keyed; keys keep their
// frames whatever the clip's length.
void applyEffectPreset(Clip& clip, const EffectStack& stack);

}  // namespace kd
