#pragma once

// The ten built-in export targets (video sites, short-video apps, chat services, GIF) with their
// picture box, codec, quality, frame rate, sound bitrate and limits; the settings made for a target,
// its warnings, and the safe zones the short-video apps cover. The tables are built once (texts
// translated in the language active then) and read-only afterwards; any thread.

#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

#include "model/export_settings.h"

namespace kd {

struct Sequence;

struct ExportTarget {
  QString id;  // stable key, never translated
  QString name;
  QString description;
  int longSide = 0;
  int shortSide = 0;
  QString codec;
  QString quality;  // a bitrateMode word
  int targetSizeMB = 0;
  double frameRate = 0.0;  // highest frame rate the target takes
  int audioBitrateKbps = 0;
  qint64 maxDurationUs = 0;  // 0 = no limit
  bool vertical = false;
  int maxWidth = 0;  // 0 = no limit
};

struct SafeZone {
  QRectF rect;  // fractions of the picture
  QString label;
};

const std::vector<ExportTarget>& exportTargets();
// Null for an unknown or empty id.
const ExportTarget* findExportTarget(const QString& id);
// base adjusted for the target; every field the rules do not name keeps its base value.
ExportSettings settingsForTarget(const ExportSettings& base, const ExportTarget& target, const Sequence& sequence);
// The sequence's picture fitted into the box, both sides even.
QSize targetPictureSize(QSize sequenceSize, int longSide, int shortSide);
// The length warning, then the orientation warning, when they apply.
QStringList targetLimitWarnings(const ExportTarget& target, const Sequence& sequence, qint64 durationUs);
const std::vector<SafeZone>& socialSafeZones();
QRectF socialClearArea();

}  // namespace kd
