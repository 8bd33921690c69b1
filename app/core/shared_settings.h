#pragma once

// Accessors of the settings that several parts of the program share, so that every reader agrees on
// the key, the type, the default and the allowed range. Each call opens its own default QSettings
// (organisation and application "Kadrelino"), reads or writes one key and closes it again: nothing is
// cached, so a value stored by the settings dialog is seen by the next read anywhere. Readers clamp
// out-of-range or unreadable values instead of failing; nothing is reported. Any thread may call them.

#include <QString>

namespace kd {

// Kind of an editing default length; the values are stored in settings and must not be renumbered.
enum class EditingDefault { Still = 0, Title = 1, Transition = 2, EffectClip = 3, Freeze = 4 };

// Kind of a default folder; the values are stored in settings and must not be renumbered.
enum class FolderKind { Projects = 0, Exports = 1, Snapshots = 2, Recordings = 3 };

// "editing/stillSeconds" and the others in kind order; empty for a kind outside 0..4.
QString editingDefaultKey(EditingDefault kind);
// Built-in default length in seconds (5, 5, 1, 3, 3); 1.0 for a kind outside 0..4.
double editingDefaultValue(EditingDefault kind);
// The stored length in seconds, clamped to 0.1..60; the built-in default when the stored value is
// missing, not a number, zero or negative.
double editingDefaultSeconds(EditingDefault kind);
// Stores seconds clamped to 0.1..60; removes the key when that equals the built-in default.
void setEditingDefaultSeconds(EditingDefault kind, double seconds);

// The built-in folder of a kind: Documents, Movies, Pictures, or Documents joined with the translated
// "Kadrelino Recordings"; the home folder stands in for an empty location or an unknown kind. The
// folder is only named, never created.
QString defaultFolderPath(FolderKind kind);
// The stored folder when not empty, else the built-in one.
QString folderSetting(FolderKind kind);
// True when the stored folder differs from the built-in one (compared as QDir).
bool hasCustomFolder(FolderKind kind);
// Stores the cleaned path; removes the key when path is empty or names the built-in folder.
void setFolderSetting(FolderKind kind, const QString& path);

// True when the environment variable KADRELINO_AI is set (any value, empty included).
bool aiEnvSet();

// "updates/checkAtStart", default true.
bool checkUpdatesAtStartSetting();
void setCheckUpdatesAtStartSetting(bool on);

// "timeline/closeGaps", default true.
bool closeGapsSetting();
void setCloseGapsSetting(bool on);

// "tutorial/offered", default false: the first-video tour was offered once.
bool tutorialWasOffered();
void markTutorialOffered();

// "ai/connection", default false; always false while KADRELINO_AI is not set.
bool aiConnectionSetting();
void setAiConnectionSetting(bool on);

// "cache/renderGb" in gigabytes, default 10, clamped to 1..200 on read and write.
int renderCacheGbSetting();
void setRenderCacheGbSetting(int gigabytes);

// "play/soundDelayMs" in milliseconds, default 0, clamped to 0..500 on read and write.
int soundDelayMsSetting();
void setSoundDelayMsSetting(int milliseconds);

// "speech/words": words separated by commas, trimmed on read and write; default empty.
QString speechWordsSetting();
void setSpeechWordsSetting(const QString& words);
// Appends a trimmed word unless it is empty or already listed (ignoring case); keeps the last 60.
void addSpeechWord(const QString& word);

// "export/gpuConversion", default true.
bool gpuConversionSetting();
void setGpuConversionSetting(bool on);

}  // namespace kd
