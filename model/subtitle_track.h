#pragma once

// Subtitle tracks of a sequence and their items. Plain values. Times are timeline frames; an item
// covers start <= f < end.

#include <QString>
#include <QStringList>
#include <vector>

#include "model/caption_style.h"

namespace kd {

struct SubtitleItem {
  QString id;
  qint64 start = 0;
  qint64 end = 0;  // frame after the last frame
  QString text;
  bool hasOwnStyle = false;  // draw with `style` instead of the track's
  CaptionStyle style;
  std::vector<qint64> words;  // per word of text: frame offset from start at which it is spoken
  std::vector<int> unsure;    // indices into words that recognition was unsure of
  QStringList key;            // key words
  QString madeBy;             // "speech_recognition", "translation" or empty

  // The look the item is drawn with.
  const CaptionStyle& effectiveStyle(const CaptionStyle& trackStyle) const {
    return hasOwnStyle ? style : trackStyle;
  }

  bool operator==(const SubtitleItem&) const = default;
};

// Invariants of `items`: sorted by start, no overlaps (end <= next start), every item start < end.
struct SubtitleTrack {
  QString id;  // newId when made by the program
  QString name = QStringLiteral("Subtitles");
  QString language = QStringLiteral("und");
  bool hidden = false;
  bool locked = false;
  CaptionStyle style;
  std::vector<SubtitleItem> items;

  // A track with a new id and the defaults above.
  static SubtitleTrack makeNew();

  // Takes the items, sorts them stably by start, cuts each end to the next start and drops items
  // left with start >= end. Cannot fail.
  void setItems(std::vector<SubtitleItem> newItems);

  // Item with start <= frame < end (binary search, allocates nothing), or null.
  const SubtitleItem* itemAt(qint64 frame) const;

  bool operator==(const SubtitleTrack&) const = default;
};

}  // namespace kd
