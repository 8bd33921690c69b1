/*
 * Builds a small sequence and puts clips and subtitle items on its first tracks, with source
 * positions given in frames and stored in microseconds. captionSequence comes first, because put
 * and caption write to the front track without checking that there is one. Both return references
 * into vectors, which may dangle after the next clip or item is added to the same track.
 */
#pragma once

// Small sequences with subtitle items for the caption tests.

#include <QString>
#include <ostream>
#include <string>

#include "model/sequence.h"
#include "model/time_base.h"
#include "support/qstring_printer.h"

namespace kd::test {

// The rate is fixed here, not read from a sequence: 30 frames are 1000000 microseconds.
inline qint64 us(qint64 frames) {
  return framesToMicroseconds(FrameRate{30, 1}, frames);
}

// A sequence at 30/1 with tracks V1 ("v1") and A1 ("a1") and one subtitle track ("subs").
inline Sequence captionSequence() {
  Sequence s;
  s.videoTracks.emplace_back(TrackKind::Video, 0);
  s.videoTracks.back().id = QStringLiteral("v1");
  s.audioTracks.emplace_back(TrackKind::Audio, 0);
  s.audioTracks.back().id = QStringLiteral("a1");
  SubtitleTrack subs = SubtitleTrack::makeNew();
  subs.id = QStringLiteral("subs");
  s.subtitleTracks.push_back(subs);
  return s;
}

inline Clip& put(std::vector<Track>& tracks, const QString& id, qint64 start, qint64 duration,
                 qint64 inFrame = 0, const QString& mediaId = QStringLiteral("rec"),
                 const QString& linkId = QString()) {
  Clip c;
  c.id = id;
  c.mediaId = mediaId;
  c.linkId = linkId;
  c.start = start;
  c.duration = duration;
  c.sourceInUs = us(inFrame);
  Track& track = tracks.front();
  track.clips.push_back(c);
  track.sortClips();
  // Sorting may have moved the new clip away from the end, so it is looked up by id; with a
  // duplicate id the earlier clip is returned.
  for (Clip& clip : track.clips) {
    if (clip.id == id) return clip;
  }
  return track.clips.back();
}

inline SubtitleItem& caption(Sequence& s, const QString& id, qint64 start, qint64 end,
                             const QString& text = {}, std::vector<qint64> words = {}) {
  SubtitleItem item;
  item.id = id;
  item.start = start;
  item.end = end;
  item.text = text;
  item.words = std::move(words);
  std::vector<SubtitleItem>& items = s.subtitleTracks.front().items;
  // Items are appended and not sorted, unlike clips in put. The word times count from the start of
  // the item.
  items.push_back(item);
  return items.back();
}

inline std::string span(const SubtitleItem& item) {
  return std::to_string(item.start) + "-" + std::to_string(item.end);
}

}  // namespace kd::test
