#pragma once

// Colour grades: named sets of colour effects (catalogue category "Color", video) with their
// keyframe tracks. Six built-in grades, the user's ".kdgrade" files ("KadrelinoGrade" JSON) in one
// folder, taking a clip's grade and replacing a clip's grade by another.
//
// GUI thread (the main window's grade commands, the effects browser); the store keeps only its
// folder and reads it again on every call. Nothing fails loudly: saves return empty text with a
// translated reason; unreadable or foreign files are left out of the lists silently. Grade names
// come from files: show them as plain text.

#include <QList>
#include <QString>

#include "render/effects/presets/effect_stack.h"

namespace kd {

struct Clip;

struct ColorGrade {
  QString id;     // "builtin.<key>", or the file name without its last extension
  QString name;   // shown; translated for built-in grades
  bool builtIn = false;
  EffectStack stack;
  QString path;  // where a user grade's file lies; empty for built-in grades
};

// The folder of the user's grade files; the main window makes one on "presets/color" in the
// application data folder. The folder is created by the first save.
struct ColorGradeStore {
  explicit ColorGradeStore(QString folderPath) : folder(std::move(folderPath)) {}

  QString folder;

  // The folder joined with id + ".kdgrade"; empty for an id outside ^[a-z0-9-]+$ (ids from files
  // never become paths otherwise). A listed grade's real file is its `path`.
  QString filePath(const QString& id) const;
  // The valid grade files as grades, sorted by name.
  QList<ColorGrade> loadUserGrades() const;
  // Saves the stack as a grade named by the trimmed name; the id written ("user-<slug>", numbered
  // when taken), or empty text with "Give the preset a name.", "The clip has no color effects to
  // save." or "Could not save the preset in %1." in error (when given).
  QString save(const QString& name, const EffectStack& stack, QString* error = nullptr) const;
  // Deletes the user grade's file (by the path it was listed with); false for "builtin." ids, links,
  // files outside the folder, missing files and failed deletions.
  bool remove(const QString& id) const;
};

// The six built-in grades in their fixed order (warm, cool, punchy, bright_airy, deep_shadows, flat),
// each one enabled color_correction under a new instance id; built afresh on every call.
QList<ColorGrade> builtInColorGrades();

// The built-in grades, then the store's user grades: every grade the user can choose. Not
// de-duplicated; a look-up by id takes the first match.
QList<ColorGrade> colorGrades(const ColorGradeStore& store);

// Whether the catalogue has the effect as a video effect of category "Color".
bool isColorEffect(const QString& effectId);

// A file's "grade" object read safely (preset_folder.h), keeping only colour effects.
EffectStack gradeStackFromJson(const QJsonObject& object);

// The clip's colour effects (disabled ones too) with their tracks, ids kept.
EffectStack colorGradeFromClip(const Clip& clip);
// Drops the clip's colour effects and their tracks, then puts the grade's instances first under new
// ids with their tracks re-keyed. Other effects, audio effects, transform and masks stay.
void applyColorGrade(Clip& clip, const EffectStack& grade);

}  // namespace kd
