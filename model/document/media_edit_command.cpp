#include "model/document/media_edit_command.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "model/project.h"

namespace kd {

bool sameMediaItem(const MediaItem& a, const MediaItem& b) {
  if (!sameRate(a.info.frameRate, b.info.frameRate)) return false;
  if (a.info.frameRate == b.info.frameRate) return a == b;
  // Equal rates written differently: compare the rest with one rate put in the other's place.
  MediaItem copy = b;
  copy.info.frameRate = a.info.frameRate;
  return a == copy;
}

MediaEditCommand::MediaEditCommand(QString label, const std::vector<MediaItem>& before,
                                   const std::vector<MediaItem>& after)
    : label_(std::move(label)) {
  // First index of every id in each list: insert() keeps the last value written for a key, so the
  // lists are walked backwards.
  QHash<QString, qint64> beforeIndex;
  QHash<QString, qint64> afterIndex;
  beforeIndex.reserve(static_cast<qsizetype>(before.size()));
  afterIndex.reserve(static_cast<qsizetype>(after.size()));
  for (std::size_t i = before.size(); i-- > 0;) beforeIndex.insert(before[i].id, static_cast<qint64>(i));
  for (std::size_t i = after.size(); i-- > 0;) afterIndex.insert(after[i].id, static_cast<qint64>(i));

  // Ids of the list before in order, then the new ids of the list after in order, each once.
  QSet<QString> listed;
  std::vector<QString> ids;
  ids.reserve(before.size() + after.size());
  for (const MediaItem& item : before) {
    if (!listed.contains(item.id)) {
      listed.insert(item.id);
      ids.push_back(item.id);
    }
  }
  for (const MediaItem& item : after) {
    if (!listed.contains(item.id)) {
      listed.insert(item.id);
      ids.push_back(item.id);
    }
  }

  for (const QString& id : ids) {
    const auto b = beforeIndex.constFind(id);
    const auto a = afterIndex.constFind(id);
    const bool inBefore = b != beforeIndex.cend();
    const bool inAfter = a != afterIndex.cend();
    if (inBefore && inAfter &&
        sameMediaItem(before[static_cast<std::size_t>(*b)], after[static_cast<std::size_t>(*a)])) {
      continue;
    }
    MediaChange change;
    change.mediaId = id;
    if (inBefore) change.before = before[static_cast<std::size_t>(*b)];
    if (inAfter) change.after = after[static_cast<std::size_t>(*a)];
    change.position = inBefore ? *b : *a;
    changes_.push_back(std::move(change));
  }
}

void MediaEditCommand::apply(std::vector<MediaItem>& media, bool redo) const {
  // Stored order for undo and redo alike.
  for (const MediaChange& change : changes_) {
    const std::optional<MediaItem>& target = redo ? change.after : change.before;
    const auto found = std::find_if(media.begin(), media.end(),
                                    [&](const MediaItem& item) { return item.id == change.mediaId; });
    if (target) {
      if (found != media.end()) {
        *found = *target;
      } else {
        const qint64 at = std::min<qint64>(change.position, static_cast<qint64>(media.size()));
        media.insert(media.begin() + std::max<qint64>(at, 0), *target);
      }
    } else if (found != media.end()) {
      media.erase(found);
    }
  }
}

void MediaEditCommand::redo(Project& project) {
  apply(project.media, true);
}

void MediaEditCommand::undo(Project& project) {
  apply(project.media, false);
}

}  // namespace kd
