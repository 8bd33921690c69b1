#pragma once

// The folder mechanics that the colour-grade and effect-preset stores share: one JSON file per
// preset, named by its id and the store's extension. Files come from anywhere (copied in by hand,
// shared by others), so reading is guarded: only regular files that are no links, at most
// kMaxPresetFileBytes, a fixed format tag, capped counts, and every number clamped to its parameter's
// range. Ids become part of a path only when they match ^[a-z0-9-]+$; a listed file keeps its real
// path (the extension matches in any letter case) and is replaced or removed by that path.
//
// GUI thread in the program; no state, no cache: every call reads the folder again. Failures are
// returned values with translated texts; nothing throws or logs.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "render/effects/presets/effect_stack.h"

class QJsonObject;

namespace kd {

// Larger files are skipped by listings and refused by readPresetFile.
inline constexpr qint64 kMaxPresetFileBytes = qint64(1) << 20;
// Caps on what one file may hold; anything past them is ignored.
inline constexpr int kMaxPresetEffects = 64;
inline constexpr int kMaxPresetTracks = 4096;
inline constexpr int kMaxPresetKeysPerTrack = 10000;
inline constexpr int kMaxPresetNameLength = 1000;
// Numbered candidates tried by a save before it gives up.
inline constexpr int kMaxPresetIdNumber = 10000;

// Which effect ids a kind of preset may hold (the colour test or the preset test).
using PresetEffectFilter = std::function<bool(const QString& effectId)>;

struct PresetFormat {
  const char* extension;  // ".kdgrade", ".kdfx"
  const char* tag;        // the "format" member
  const char* stackKey;   // member holding the stack: "grade", "stack"
  PresetEffectFilter keep;
};

// One preset file as read: id from the file name (up to its last "."), the shown name, the real path.
struct PresetFileEntry {
  QString id;
  QString name;
  QString path;
  EffectStack stack;
};

// Whether the id may be joined into a path: ^[a-z0-9-]+$.
bool isSafePresetId(const QString& id);

// The folder joined with id + extension; empty for an id outside ^[a-z0-9-]+$.
QString presetFilePath(const QString& folder, const QString& id, const PresetFormat& format);

// "user-" and the name's slug: lower case, runs outside a-z0-9 made one "-", at most 60 characters.
QString userPresetId(const QString& trimmedName);

// A stack object ("effects", "keyframes") read with the project readers and then made safe: at most
// kMaxPresetEffects effects (those format.keep refuses dropped), numbers of known parameters clamped
// to their range and unknown ones dropped, file settings kept only as absolute paths to regular files
// with the parameter's suffix; tracks capped, those of kept effects clamped to their parameter.
EffectStack presetStackFromJson(const QJsonObject& object, const PresetEffectFilter& keep);

// One file read and checked; nothing and a translated reason (when error is given) when it is not a
// usable preset of this format.
std::optional<PresetFileEntry> readPresetFile(const QString& path, const PresetFormat& format,
                                              QString* error = nullptr);

// The folder's usable presets of this format, sorted by name (QString::localeAwareCompare); files
// that do not read are left out silently. A missing folder gives an empty list.
QList<PresetFileEntry> listPresetFiles(const QString& folder, const PresetFormat& format);

// The first listed preset with exactly this id (in the listing's order), or nothing. Reads only the
// files of that id, so finding costs a folder listing, not a parse of every file.
std::optional<PresetFileEntry> findPresetFile(const QString& folder, const PresetFormat& format, const QString& id);

// Writes the stack under the trimmed name and returns the chosen id, or empty text with the reason.
// The id is userPresetId, numbered "-2", "-3" ... while a folder entry of that base name and the
// extension in any letter case exists, unless it is a listed preset of exactly this name (it is then
// replaced at its own path). Links and other non-regular entries always count as taken. The file is
// replaced atomically; a failed write keeps the earlier file.
QString savePresetFile(const QString& folder, const PresetFormat& format, const QString& name,
                       const EffectStack& stack, const char* emptyStackText, QString* error);

// Removes the listed preset of this id by its recorded path or, for an id matching ^[a-z0-9-]+$,
// the file at presetFilePath. requireSafeId refuses every other id first. Refuses links, non-regular
// files and files whose canonical folder is not the store's; true when a file was deleted.
bool removePresetFile(const QString& folder, const PresetFormat& format, const QString& id, bool requireSafeId);

}  // namespace kd
