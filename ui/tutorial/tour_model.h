#pragma once

// What the first-video tour reads from the project and the two edits it makes itself. The tour never
// asks the widgets what the user did: it compares tallies of the project taken when a step was shown
// and now. Pure functions on values, no widgets; only video tracks are looked at (audio tracks,
// subtitles and the contents of compound clips never count).

#include <QString>
#include <QStringList>

#include "model/project.h"
#include "model/sequence.h"

namespace kd {

struct TourTally {
  qint32 mediaCount = 0;      // items in the media library
  qint32 mediaClipCount = 0;  // media clips on the video tracks
  qint32 titleCount = 0;      // title clips on the video tracks
  QStringList titleTexts;     // their words, in track order and clip order within a track
  qint32 effectCount = 0;     // effect instances on video-track clips, plus one per adjustment clip

  // The step a tour starts at: 0 without media, 1 with media but no clip, else 2.
  int firstStep() const;
};

TourTally tourTally(const Project& project);

// Whether `step` is complete, from the tally when it was shown, the tally now and the three flags the
// tour keeps.
bool tourStepDone(int step, const TourTally& atStart, const TourTally& now, bool played,
                  bool exportTriggered, bool wordsConfirmed);

// The title clip with the greatest start (the later visited on equal starts), or null.
const Clip* latestTitleClip(const Sequence& sequence);

// Where the cut step puts the playhead: inside the media clip under it (its middle when it sits on the
// first frame), else the middle of the first media clip; -1 without media clips.
qint64 tourCutFrame(const Sequence& sequence, qint64 playhead);

// The media clip the tour points at for a frame (the first one when none covers it), or empty.
QString tourClipAt(const Sequence& sequence, qint64 frame);

// "Place Title": lays the title over the footage on the first free video track above it, cut to the
// footage's length. False, and nothing changed, when it is already there or no track is free.
bool placeTourTitle(Sequence& sequence, const QString& titleClipId);

// "Content": the first clip with the id gets the words. False when there is none.
bool setTitleText(Sequence& sequence, const QString& clipId, const QString& words);

// The project as it would be without the tour's additions: titles and adjustment clips gone and no
// video effects on the video tracks of the main sequence; everything else as it is.
Project tourBeforeProject(const Project& project);

}  // namespace kd
