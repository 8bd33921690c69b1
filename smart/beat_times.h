#pragma once

// Beats of the music on the timeline, for snapping and for the beat marks drawn inside audio clips.
// Read-only queries on project values; any thread on a snapshot.
//
// Beat detection itself is not part of the program yet, so media carry beats only when something
// stored them; the timeline's query has a test hook that stands in for analysed music.

#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "model/project.h"

namespace kd {

// One beat of a clip's media, placed on the timeline.
struct ClipBeat {
  double timelineFrame = 0.0;
  bool downbeat = false;

  bool operator==(const ClipBeat&) const = default;
};

// Sorted timeline frames of every beat of the media clips on unmuted audio tracks, from their media's
// beat analysis, leaving out the clips whose ids are in the set.
std::vector<qint64> timelineBeatTimes(const Project& project, const QSet<QString>& excludedClipIds);

// The media's beats inside the clip's source range as timeline frames (media clips with a non-zero
// speed only), sorted; a downbeat is a beat whose index is at or after the first downbeat and differs
// from it by a multiple of 4.
std::vector<ClipBeat> clipBeats(const Clip& clip, const MediaItem& media, const FrameRate& rate);

// Test hook: when set, timelineBeatTimes answers with this function's result instead.
void setTimelineBeatTimesForTesting(std::function<std::vector<qint64>(const Project&, const QSet<QString>&)> fn);

}  // namespace kd
