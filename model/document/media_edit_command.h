#pragma once

// The undo step of a change to the project's media library. It holds copies of the items the edit
// added, removed or altered, never the whole list; the order of the list is not recorded, so an edit
// that only reorders yields a step without changes. Media steps never merge. GUI thread only.

#include <QString>
#include <optional>
#include <vector>

#include "model/document/undo_command.h"
#include "model/media_item.h"

namespace kd {

struct MediaChange {
  QString mediaId;
  std::optional<MediaItem> before;  // empty: the edit added the item
  std::optional<MediaItem> after;   // empty: the edit removed it
  // Index in the list before the edit when the item was there, else its index in the list after.
  qint64 position = 0;
};

class MediaEditCommand final : public UndoCommand {
 public:
  MediaEditCommand(QString label, const std::vector<MediaItem>& before, const std::vector<MediaItem>& after);

  QString text() const override { return label_; }
  void redo(Project& project) override;
  void undo(Project& project) override;
  QString mergeKey() const override { return QString(); }
  bool mergeWith(const UndoCommand&) override { return false; }

  // Puts the items' states after (redo) or before (undo) into the list.
  void apply(std::vector<MediaItem>& media, bool redo) const;

  const std::vector<MediaChange>& changes() const { return changes_; }

 private:
  QString label_;
  std::vector<MediaChange> changes_;
};

// Every field equal, the media information's frame rates compared as rationals (30/1 equals 60/2).
bool sameMediaItem(const MediaItem& a, const MediaItem& b);

}  // namespace kd
