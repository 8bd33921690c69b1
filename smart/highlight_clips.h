#pragma once

// The headless side of Auto Highlights: which clips are measured, the background measuring of all of
// them (and the music's beats), and the edit that lays the chosen moments at the end of the timeline
// as one compound clip "Highlights", optionally over music.

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

#include "model/project.h"
#include "smart/highlights.h"

namespace kd {

struct HighlightsOptions {
  int lengthSeconds = 30;
  QString musicMediaId;       // empty: no music
  bool keepOwnSound = true;   // under music the pieces play at 0.35 instead of 0
  bool selectedOnly = false;
  bool splitIntoParts = false;
  int momentCount = 0;
  QStringList* placedClipIds = nullptr;  // given: the pieces stay loose, no compound and no music
};

struct HighlightsAnalysis {
  std::vector<HighlightSignals> clipSignals;
  std::vector<QString> clipIds;
  double musicBpm = 0.0;
  std::vector<qint64> musicBeatsUs;
  int musicFirstDownbeat = 0;
};

// Enabled media clips at a speed above 0 on the video tracks (selected ones with selectedOnly);
// nothing inside compound clips.
QStringList highlightCandidateClips(const Sequence& sequence, const QSet<QString>& selection, bool selectedOnly);

// One 250 ms step per quarter second of every candidate, at least 1: the progress maximum.
qint64 highlightProgressMaximum(const Project& project, const QStringList& clipIds);

// The job: each candidate measured over the stretch it plays, then the music's beats (stored, or
// detected). Empty when cancel was set.
HighlightsAnalysis analyzeHighlightClips(const std::shared_ptr<const Project>& snapshot, const QStringList& clipIds,
                                         const MediaItem* music, std::atomic<qint64>* progress,
                                         const std::atomic_bool* cancel);

// The moments for the options: separate ones, parts of the target, or the best moments cut to the
// music's beats (those after 0 and up to the earlier of the music's end and the target plus 2 s).
std::vector<Moment> chooseHighlights(const Project& project, const HighlightsAnalysis& analysis,
                                     const HighlightsOptions& options, const MediaItem* music);

// The edit: the moments placed one after another from the timeline's end at speed 1, forwards, with
// their clip's transform; then the compound "Highlights" and the music, or the loose pieces' ids.
// *resultId gets the compound's id (or the first placed video clip's). False when nothing was placed.
bool assembleHighlights(Sequence& sequence, const Project& project, const HighlightsAnalysis& analysis,
                        const std::vector<Moment>& moments, const HighlightsOptions& options,
                        const MediaItem* music, QString* resultId);

}  // namespace kd
