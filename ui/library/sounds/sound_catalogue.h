#pragma once

// The built-in sound and music library: one row per sound, in catalogue order. Widget-free, so the AI
// tools, the timeline and the library browser read the same list. Names, groups and descriptions are
// English; callers translate them where they show them. Ids are never translated.
//
// Recordings and music tracks are decoded from the program's resources (":/sounds/<id>.ogg",
// ":/music/<id>.opus"); the other sounds are computed in code.

#include <QString>
#include <QStringList>
#include <vector>

#include "ui/library/sounds/sound_synthesis.h"

namespace kd {

struct SoundInfo {
  QString id;           // lower-case ASCII, digits, "_" and "-"; unique; case-sensitive
  QString name;         // English display name; also the start of the sound's file name
  QString group;        // the group it is shown under
  QString description;  // one English sentence
  double length = 0.0;  // seconds
  bool fromFile = false;  // decoded from a bundled file (recordings and music), not synthesised
  bool isMusic = false;
};

// The full definition behind a row; only the sound library itself needs it.
struct SoundDefinition {
  QString id;
  QString name;
  QString group;
  QString description;
  double length = 0.0;
  bool fromFile = false;
  bool isMusic = false;
  SynthFunction synthesize;  // empty for sounds decoded from a file
  QString resourcePath;      // empty for synthesised sounds
};

// Built once on first use (thread-safe), then read-only until the program ends; every call returns
// the same list. Any thread.
const std::vector<SoundInfo>& soundCatalogue();

// Same order and size as soundCatalogue(); index i of both describes the same sound.
const std::vector<SoundDefinition>& soundDefinitions();

// The row whose id equals `id` exactly (case-sensitive), or null. The pointer stays valid for the run.
const SoundInfo* findSound(const QString& id);

// The distinct groups in the order of their first row.
QStringList soundGroups();

}  // namespace kd
