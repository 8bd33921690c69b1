/*
 * Looks up media in a project, builds starting projects and turns source lengths into a look-up
 * that can be queried without the project. Searches are linear and give the first match.
 */
#include "model/project.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/core/translation.h"
#include "model/time_base.h"

namespace kd {

MediaItem* Project::findMedia(const QString& mediaId) {
  for (MediaItem& item : media) {
    if (item.id == mediaId) return &item;
  }
  return nullptr;
}

const MediaItem* Project::findMedia(const QString& mediaId) const {
  // The mutable overload only reads, so casting const away changes nothing.
  return const_cast<Project*>(this)->findMedia(mediaId);
}

MediaItem* Project::findMediaByFingerprint(const QString& fingerprint) {
  if (fingerprint.isEmpty()) return nullptr;
  for (MediaItem& item : media) {
    if (item.fingerprint == fingerprint) return &item;
  }
  return nullptr;
}

const MediaItem* Project::findMediaByFingerprint(const QString& fingerprint) const {
  return const_cast<Project*>(this)->findMediaByFingerprint(fingerprint);
}

Project makeNewProject() {
  Project project;
  project.sequence.name = tr("Sequence 1");
  project.sequence.videoTracks.emplace_back(TrackKind::Video, 0);
  project.sequence.audioTracks.emplace_back(TrackKind::Audio, 0);
  return project;
}

Project makeDefaultProject() {
  Project project;
  for (int i = 0; i < 2; ++i) project.sequence.videoTracks.emplace_back(TrackKind::Video, i);
  for (int i = 0; i < 2; ++i) project.sequence.audioTracks.emplace_back(TrackKind::Audio, i);
  return project;
}

MediaLengthLookup mediaLengthLookup(const Project& project) {
  // Shared, so copies of the returned function use one table, which lives as long as the last of
  // them.
  auto lengths = std::make_shared<std::vector<std::pair<QString, qint64>>>();
  lengths->reserve(project.media.size() + project.sequence.compounds.size());
  for (const MediaItem& item : project.media) {
    lengths->emplace_back(item.id, item.info.type == MediaType::Image ? 0 : item.info.durationUs);
  }
  for (const Sequence& nested : project.sequence.compounds) {
    // At least one frame, because a length of 0 would mean no limit for an empty nested sequence.
    // Its frames are converted at the main sequence's rate.
    lengths->emplace_back(
        nested.id, framesToMicroseconds(project.sequence.frameRate, std::max<qint64>(1, nested.duration())));
  }
  return [lengths](const QString& id) -> qint64 {
    for (const auto& [itemId, length] : *lengths) {
      if (itemId == id) return length;
    }
    return 0;
  };
}

qint64 durationToFrames(const FrameRate& rate, qint64 startUs, qint64 endUs) {
  // An end at or before the start also gives 1.
  return std::max<qint64>(1, microsecondsToFrames(rate, endUs - startUs));
}

}  // namespace kd
