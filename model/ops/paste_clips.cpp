/*
 * Turns a clipboard record into new clips in three passes: usable entries are grouped by source
 * track, each group is placed whole on one track, and then transitions are rebuilt between the
 * clips that arrived. The media lookup that decides which entries are dropped also yields the list
 * of missing media, so the two agree. Placing fills the map from old to new clip ids that the
 * transitions read, so they have to come last. Duplicating is a copy followed by such a paste.
 */
#include "model/ops/paste_clips.h"

#include <QDir>
#include <QHash>
#include <algorithm>
#include <limits>
#include <map>

#include "model/new_id.h"
#include "model/ops/linked_clips.h"

namespace kd {

namespace {

// Spans are half open, so clips that only touch do not overlap: 0 to 10 and 10 to 20 give 10 < 10,
// which is false.
bool overlaps(qint64 start1, qint64 duration1, qint64 start2, qint64 duration2) {
  return start2 < start1 + duration1 && start1 < start2 + duration2;
}

// The entries of one source track, in record order.
struct PasteGroup {
  TrackRef track;
  std::vector<const ClipboardClip*> entries;
};

// Whether every clip of the group, shifted by at, fits on the track without overlapping.
bool groupFits(const Track& track, const PasteGroup& group, qint64 at) {
  if (track.locked) return false;
  for (const ClipboardClip* entry : group.entries) {
    const qint64 start = entry->clip.start + at;
    for (const Clip& c : track.clips) {
      if (overlaps(c.start, c.duration, start, entry->clip.duration)) return false;
    }
  }
  return true;
}

}  // namespace

QString resolveClipboardMedia(const Project& project, const ClipboardClips& record, const QString& mediaId) {
  if (project.findMedia(mediaId)) return mediaId;
  const auto known = std::find_if(record.media.begin(), record.media.end(),
                                  [&](const MediaItem& m) { return m.id == mediaId; });
  if (known == record.media.end()) return QString();
  const QString cleanPath = known->path.isEmpty() ? QString() : QDir::cleanPath(known->path);
  for (const MediaItem& item : project.media) {
    // Either match is enough, so the first library item that fits by one or the other wins. Empty
    // values are excluded because two unknown fingerprints or paths would compare equal.
    if (!known->fingerprint.isEmpty() && known->fingerprint == item.fingerprint) return item.id;
    if (!cleanPath.isEmpty() && cleanPath == QDir::cleanPath(item.path)) return item.id;
  }
  return QString();
}

std::vector<MediaItem> missingClipboardMedia(const ClipboardClips& record, const Project& project) {
  std::vector<MediaItem> missing;
  for (const MediaItem& item : record.media) {
    if (resolveClipboardMedia(project, record, item.id).isEmpty()) missing.push_back(item);
  }
  return missing;
}

QStringList pasteClipboardClips(Sequence& sequence, const Project& project, const ClipboardClips& record,
                                qint64 frame) {
  QStringList result;
  if (record.clips.empty()) return result;

  // Which entries go on, with their resolved media ids; grouped by source track in kind, index order.
  QHash<const ClipboardClip*, QString> resolved;
  std::map<std::pair<int, int>, PasteGroup> groups;
  for (const ClipboardClip& entry : record.clips) {
    const Clip& clip = entry.clip;
    if (clip.kind == ClipKind::Media) {
      const QString id = resolveClipboardMedia(project, record, clip.mediaId);
      if (id.isEmpty()) continue;
      resolved.insert(&entry, id);
    } else if (clip.kind == ClipKind::Compound && !sequence.findCompound(clip.compound)) {
      continue;
    }
    PasteGroup& group = groups[{entry.track.kind == 0 ? 0 : 1, std::max(entry.track.index, 0)}];
    group.track = TrackRef{entry.track.kind == 0 ? 0 : 1, std::max(entry.track.index, 0)};
    group.entries.push_back(&entry);
  }
  // Leaving before any track is added keeps the sequence unchanged when every entry was dropped.
  if (groups.empty()) return result;

  const qint64 at = std::max<qint64>(frame, 0);
  QHash<QString, QString> newClipIds;
  QHash<QString, QString> newLinkIds;
  for (const auto& [key, group] : groups) {
    std::vector<Track>& tracks = ops::tracksOfKind(sequence, group.track.kind);
    int target = -1;
    // Groups placed earlier in this paste are already on their tracks and count as obstacles. A
    // source index past the last track skips the loop, so a group from index 2 on a sequence with
    // two tracks gets a new one.
    for (int i = group.track.index; i < static_cast<int>(tracks.size()); ++i) {
      if (groupFits(tracks[static_cast<std::size_t>(i)], group, at)) {
        target = i;
        break;
      }
    }
    if (target < 0) {
      sequence.addTrack(group.track.kind);
      target = static_cast<int>(tracks.size()) - 1;
    }
    // Taken only after addTrack, which may reallocate the list and leave earlier references to its
    // elements dangling.
    Track& track = tracks[static_cast<std::size_t>(target)];
    for (const ClipboardClip* entry : group.entries) {
      Clip clip = entry->clip;
      clip.id = newId();
      if (clip.kind == ClipKind::Media) clip.mediaId = resolved.value(entry);
      clip.start += at;
      if (!clip.linkId.isEmpty()) {
        // The map outlives the group loop, so partners on different tracks find the id made for
        // the first of them.
        auto link = newLinkIds.find(clip.linkId);
        if (link == newLinkIds.end()) link = newLinkIds.insert(clip.linkId, newId());
        clip.linkId = *link;
      }
      newClipIds.insert(entry->clip.id, clip.id);
      result << clip.id;
      track.clips.push_back(std::move(clip));
    }
    track.sortClips();
  }

  for (const Transition& t : record.transitions) {
    // A clip that was left out yields an empty id here, which drops its transition.
    const QString from = newClipIds.value(t.from);
    const QString to = newClipIds.value(t.to);
    if (from.isEmpty() || to.isEmpty()) continue;
    Track* fromTrack = nullptr;
    Track* toTrack = nullptr;
    if (!sequence.findClip(from, &fromTrack) || !sequence.findClip(to, &toTrack) || fromTrack != toTrack)
      continue;
    Transition copy = t;
    copy.id = newId();
    copy.from = from;
    copy.to = to;
    fromTrack->transitions.push_back(std::move(copy));
  }
  return result;
}

QStringList duplicateClips(Sequence& sequence, const Project& project, const QSet<QString>& selectedIds) {
  const ClipboardClips record = copyClipsToClipboard(sequence, project, selectedIds);
  if (record.clips.empty()) return {};
  qint64 first = std::numeric_limits<qint64>::max();
  // The start is measured over the selection with its partners, as they are copied too: a block
  // starting at 100 with a record length of 50 is pasted at 150.
  for (const QString& id : ops::clipsWithIds(sequence, selectedIds)) {
    if (const Clip* clip = sequence.findClip(id)) first = std::min(first, clip->start);
  }
  return pasteClipboardClips(sequence, project, record, first + record.length);
}

}  // namespace kd
