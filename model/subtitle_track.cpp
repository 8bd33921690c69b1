#include "model/subtitle_track.h"

#include <algorithm>

#include "model/new_id.h"

namespace kd {

SubtitleTrack SubtitleTrack::makeNew() {
  SubtitleTrack track;
  track.id = newId();
  return track;
}

void SubtitleTrack::setItems(std::vector<SubtitleItem> newItems) {
  items = std::move(newItems);
  std::stable_sort(items.begin(), items.end(),
                   [](const SubtitleItem& a, const SubtitleItem& b) { return a.start < b.start; });
  // Ends are cut on the sorted list before anything is removed, so an empty item still shortens the
  // one before it.
  for (std::size_t i = 0; i + 1 < items.size(); ++i)
    items[i].end = std::min(items[i].end, items[i + 1].start);
  std::erase_if(items, [](const SubtitleItem& item) { return item.start >= item.end; });
}

const SubtitleItem* SubtitleTrack::itemAt(qint64 frame) const {
  auto it = std::upper_bound(items.begin(), items.end(), frame,
                             [](qint64 f, const SubtitleItem& i) { return f < i.start; });
  if (it == items.begin()) return nullptr;
  --it;
  return it->start <= frame && frame < it->end ? &*it : nullptr;
}

}  // namespace kd
