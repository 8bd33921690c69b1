#pragma once

// Beats of the music on the timeline: every detected beat that a music clip on an unmuted audio
// track plays, mapped through the clip's start, in-point, speed, reverse flag and speed ramp, for the
// timeline's beat lines and snapping and for the Beat Sync commands. Pure read-only queries on
// project values, derived afresh on every call; any thread on a snapshot.

#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "model/project.h"

namespace kd {

// One beat on the timeline: a fractional frame, and whether it starts a bar.
struct TimelineBeat {
  double frame = 0.0;
  bool downbeat = false;

  bool operator==(const TimelineBeat&) const = default;
};

// The media's beats that the clip plays, ascending by frame; a downbeat is a beat whose index is at or
// after the first downbeat and differs from it by a multiple of 4.
std::vector<TimelineBeat> clipBeats(const Clip& clip, const MediaItem& media, const FrameRate& rate);

// The beats of the enabled clips of unmuted audio tracks, leaving out skipClipIds, ascending; beats
// less than half a frame after the last kept one fold into it (a downbeat when either was).
std::vector<TimelineBeat> timelineBeats(const Project& project, const QSet<QString>& skipClipIds);

// Every n-th beat (n <= 0 counts as 1), or every n-th bar start with downbeatsOnly, rounded to whole
// frames, strictly ascending (a frame equal to the last taken is dropped).
std::vector<qint64> everyNthBeat(const std::vector<TimelineBeat>& beats, int n, bool downbeatsOnly);

// everyNthBeat(timelineBeats(project, skipClipIds), 1, false): the beat lines and snap targets.
std::vector<qint64> timelineBeatTimes(const Project& project, const QSet<QString>& skipClipIds);

// Test hook: when set, timelineBeatTimes answers with this function's result instead.
void setTimelineBeatTimesForTesting(std::function<std::vector<qint64>(const Project&, const QSet<QString>&)> fn);

}  // namespace kd
