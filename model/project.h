#pragma once

// A whole project in memory: media library, main sequence, export settings. Plain value; the project
// document owns the live copy on the GUI thread, workers get std::shared_ptr<const Project> snapshots.

#include <QString>
#include <functional>
#include <vector>

#include "model/export_settings.h"
#include "model/media_item.h"
#include "model/sequence.h"

namespace kd {

struct Project {
  QString name = QStringLiteral("Untitled");
  std::vector<MediaItem> media;  // in import order
  Sequence sequence;
  ExportSettings exportSettings;

  MediaItem* findMedia(const QString& mediaId);
  const MediaItem* findMedia(const QString& mediaId) const;
  // Null for an empty fingerprint or no match.
  MediaItem* findMediaByFingerprint(const QString& fingerprint);
  const MediaItem* findMediaByFingerprint(const QString& fingerprint) const;
  // Clips of the main sequence (nested sequences included) that use the media.
  int mediaUseCount(const QString& mediaId) const { return sequence.mediaUseCount(mediaId); }
  int mediaUseCount(const MediaItem& item) const { return sequence.mediaUseCount(item.id); }
  // An enabled compound clip, or an enabled media clip playing forwards or backwards whose media has
  // sound.
  bool clipHasSound(const Clip& clip) const;
};

// The project a new document starts with: translated "Sequence 1", tracks "V1" and "A1".
Project makeNewProject();
// Untranslated "Sequence 1", tracks "V1", "V2" and "A1", "A2" (template previews).
Project makeDefaultProject();

// Usable source length in microseconds by media or nested-sequence id; 0 = no limit (stills, unknown
// ids). May be empty.
using MediaLengthLookup = std::function<qint64(const QString&)>;
// A snapshot of the project's lengths: later changes to the project do not reach it.
MediaLengthLookup mediaLengthLookup(const Project& project);

// microsecondsToFrames(endUs - startUs), at least 1.
qint64 durationToFrames(const FrameRate& rate, qint64 startUs, qint64 endUs);

}  // namespace kd
