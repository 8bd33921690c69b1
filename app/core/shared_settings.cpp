/*
 * Each setting is read and written through a pair of functions that share one key and one range,
 * over small helpers for booleans, clamped integers and standard folders. Editing lengths and
 * folders take their key from a kind, and a value equal to the built-in default is stored as no
 * key at all. Such a setting therefore follows the default if that changes, while the plain
 * switches and numbers are written as given, after clamping where they have a range.
 */
#include "app/core/shared_settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"

namespace kd {
namespace {

const QString kCheckUpdatesAtStartKey = QStringLiteral("updates/checkAtStart");
const QString kCloseGapsKey = QStringLiteral("timeline/closeGaps");
const QString kAiConnectionKey = QStringLiteral("ai/connection");
const QString kRenderCacheGbKey = QStringLiteral("cache/renderGb");
const QString kSoundDelayMsKey = QStringLiteral("play/soundDelayMs");
const QString kSpeechWordsKey = QStringLiteral("speech/words");
const QString kGpuConversionKey = QStringLiteral("export/gpuConversion");

constexpr double kMinEditingSeconds = 0.1;
constexpr double kMaxEditingSeconds = 60.0;
constexpr int kMaxSpeechWords = 60;

// An empty key marks a kind outside the enum, as a cast from a stored number could produce;
// callers test for it and leave the settings alone.
QString folderKey(FolderKind kind) {
  switch (kind) {
    case FolderKind::Projects:
      return QStringLiteral("folders/projects");
    case FolderKind::Exports:
      return QStringLiteral("folders/exports");
    case FolderKind::Snapshots:
      return QStringLiteral("folders/snapshots");
    case FolderKind::Recordings:
      return QStringLiteral("folders/recordings");
  }
  return {};
}

// writableLocation returns an empty string when the platform has no such folder; the home folder
// keeps callers from building paths relative to the working directory.
QString locationOrHome(QStandardPaths::StandardLocation location) {
  const QString path = QStandardPaths::writableLocation(location);
  return path.isEmpty() ? QDir::homePath() : path;
}

bool readBool(const QString& key, bool fallback) {
  return QSettings().value(key, fallback).toBool();
}

void writeBool(const QString& key, bool on) {
  QSettings().setValue(key, on);
}

// A value that does not convert reads as 0 and is then clamped like any other.
int readClampedInt(const QString& key, int fallback, int low, int high) {
  // The fallback covers a missing key only. With 10 as the fallback and a range of 1 to 200, no
  // entry gives 10, a stored 500 gives 200 and a stored "abc" gives 1.
  return std::clamp(QSettings().value(key, fallback).toInt(), low, high);
}

}  // namespace

// These strings are the names under which users' values are already stored; changing one makes the
// stored length unreachable and brings the default back.
QString editingDefaultKey(EditingDefault kind) {
  switch (kind) {
    case EditingDefault::Still:
      return QStringLiteral("editing/stillSeconds");
    case EditingDefault::Title:
      return QStringLiteral("editing/titleSeconds");
    case EditingDefault::Transition:
      return QStringLiteral("editing/transitionSeconds");
    case EditingDefault::EffectClip:
      return QStringLiteral("editing/effectClipSeconds");
    case EditingDefault::Freeze:
      return QStringLiteral("editing/freezeSeconds");
  }
  return {};
}

double editingDefaultValue(EditingDefault kind) {
  switch (kind) {
    case EditingDefault::Still:
      return 5.0;
    case EditingDefault::Title:
      return 5.0;
    case EditingDefault::Transition:
      return 1.0;
    case EditingDefault::EffectClip:
      return 3.0;
    case EditingDefault::Freeze:
      return 3.0;
  }
  return 1.0;
}

double editingDefaultSeconds(EditingDefault kind) {
  const QString key = editingDefaultKey(kind);
  if (key.isEmpty()) return editingDefaultValue(kind);
  bool ok = false;
  // A missing key yields an invalid QVariant, whose conversion sets ok to false, so absent and
  // unreadable values take the same way out.
  const double value = QSettings().value(key).toDouble(&ok);
  // "> 0" is false for NaN, so a stored "nan" falls back to the default too.
  if (ok && value > 0) return std::clamp(value, kMinEditingSeconds, kMaxEditingSeconds);
  return editingDefaultValue(kind);
}

void setEditingDefaultSeconds(EditingDefault kind, double seconds) {
  const QString key = editingDefaultKey(kind);
  if (key.isEmpty()) return;
  QSettings settings;
  // std::clamp passes NaN through; storing it would only read back as the default, so say so directly.
  if (std::isnan(seconds)) {
    settings.remove(key);
    return;
  }
  // Zero and negative lengths are raised to 0.1 here, although the reader would answer such a
  // stored value with the default.
  const double clamped = std::clamp(seconds, kMinEditingSeconds, kMaxEditingSeconds);
  // Exact comparison is enough: clamp returns an in-range value unchanged, and the defaults are
  // whole numbers that a double holds exactly.
  if (clamped == editingDefaultValue(kind))
    settings.remove(key);
  else
    settings.setValue(key, clamped);
}

QString defaultFolderPath(FolderKind kind) {
  switch (kind) {
    case FolderKind::Projects:
      return locationOrHome(QStandardPaths::DocumentsLocation);
    case FolderKind::Exports:
      return locationOrHome(QStandardPaths::MoviesLocation);
    case FolderKind::Snapshots:
      return locationOrHome(QStandardPaths::PicturesLocation);
    // The name is translated at each call, so this default path changes with the interface
    // language, and with it what counts as a custom folder.
    case FolderKind::Recordings:
      return QDir(locationOrHome(QStandardPaths::DocumentsLocation)).filePath(tr("Kadrelino Recordings"));
  }
  return QDir::homePath();
}

QString folderSetting(FolderKind kind) {
  const QString key = folderKey(kind);
  const QString stored = key.isEmpty() ? QString() : QSettings().value(key).toString();
  return stored.isEmpty() ? defaultFolderPath(kind) : stored;
}

bool hasCustomFolder(FolderKind kind) {
  // Comparing as QDir rather than as text keeps a trailing slash from making the same folder look
  // custom.
  return QDir(folderSetting(kind)) != QDir(defaultFolderPath(kind));
}

void setFolderSetting(FolderKind kind, const QString& path) {
  const QString key = folderKey(kind);
  if (key.isEmpty()) return;
  QSettings settings;
  // Cleaning makes spellings comparable: "/home/a//Clips/" becomes "/home/a/Clips". An empty path
  // is kept apart because it means back to the default.
  const QString cleaned = path.isEmpty() ? QString() : QDir::cleanPath(path);
  if (cleaned.isEmpty() || cleaned == QDir::cleanPath(defaultFolderPath(kind)))
    settings.remove(key);
  else
    settings.setValue(key, cleaned);
}

bool aiEnvSet() {
  return qEnvironmentVariableIsSet("KADRELINO_AI");
}

bool checkUpdatesAtStartSetting() {
  return readBool(kCheckUpdatesAtStartKey, true);
}
void setCheckUpdatesAtStartSetting(bool on) {
  writeBool(kCheckUpdatesAtStartKey, on);
}

bool closeGapsSetting() {
  return readBool(kCloseGapsKey, true);
}
void setCloseGapsSetting(bool on) {
  writeBool(kCloseGapsKey, on);
}

bool tutorialWasOffered() {
  return readBool(QStringLiteral("tutorial/offered"), false);
}
// Goes one way only: no function here sets the flag back to false.
void markTutorialOffered() {
  writeBool(QStringLiteral("tutorial/offered"), true);
}

bool aiConnectionSetting() {
  // Both conditions must hold, so a stored "true" has no effect in a run without the environment
  // variable.
  return aiEnvSet() && readBool(kAiConnectionKey, false);
}
void setAiConnectionSetting(bool on) {
  // Stored whether or not the variable is set; the choice takes effect in the next run that has
  // it.
  writeBool(kAiConnectionKey, on);
}

int renderCacheGbSetting() {
  return readClampedInt(kRenderCacheGbKey, 10, 1, 200);
}
void setRenderCacheGbSetting(int gigabytes) {
  // Clamped on writing too, so that the stored number is the one in use: 0 is stored as 1, and 999
  // as 200.
  QSettings().setValue(kRenderCacheGbKey, std::clamp(gigabytes, 1, 200));
}

int soundDelayMsSetting() {
  return readClampedInt(kSoundDelayMsKey, 0, 0, 500);
}
void setSoundDelayMsSetting(int milliseconds) {
  QSettings().setValue(kSoundDelayMsKey, std::clamp(milliseconds, 0, 500));
}

QString speechWordsSetting() {
  return QSettings().value(kSpeechWordsKey).toString().trimmed();
}
void setSpeechWordsSetting(const QString& words) {
  QSettings().setValue(kSpeechWordsKey, words.trimmed());
}

void addSpeechWord(const QString& word) {
  QStringList words;
  // Splitting and trimming again tolerates a list typed by hand: "Anna, ,Bo " gives "Anna" and
  // "Bo".
  for (const QString& part : speechWordsSetting().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString trimmed = part.trimmed();
    if (!trimmed.isEmpty()) words.append(trimmed);
  }
  const QString added = word.trimmed();
  // A word already in the list keeps its place and its spelling: adding "anna" to a list with
  // "Anna" writes nothing and does not make it count as newer.
  if (added.isEmpty() || words.contains(added, Qt::CaseInsensitive)) return;
  words.append(added);
  // Drops from the front, where the oldest words are: with 61 words, mid(1) removes the first and
  // keeps the one just added.
  if (words.size() > kMaxSpeechWords) words = words.mid(words.size() - kMaxSpeechWords);
  setSpeechWordsSetting(words.join(QStringLiteral(", ")));
}

bool gpuConversionSetting() {
  return readBool(kGpuConversionKey, true);
}
void setGpuConversionSetting(bool on) {
  writeBool(kGpuConversionKey, on);
}

}  // namespace kd
