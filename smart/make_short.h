#pragma once

// The widget-free side of Make a Short: the choices of the dialog, the clips it works on, the edits of
// the run (keep only the chosen clips from frame 0, the caption track, the shorts' markers), the
// shorts' spans with their first words, and the texts and file names of the review list.
//
// Thread: any; the edits run on the document's copy of the sequence on the GUI thread.

#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

#include "model/frame_rate.h"
#include "model/sequence.h"
#include "model/subtitle_track.h"
#include "model/transcript_word.h"

namespace kd {

struct MakeShortOptions {
  int lengthSeconds = 0;  // 0: the clips as they are; else each short of the best moments lasts this long
  int cameraSpeed = 1;    // the reframe's follow speed: 0 slow, 1 normal, 2 fast
  int layout = 0;         // 0 follow the action, 1 whole picture over a blurred copy, 2 facecam above
  QRectF camRegion;       // the facecam box in fractions of the picture; layout 2 only
  int count = 1;          // shorts of the best moments: 1, 3, 5 or 10
  bool fromSelection = false;
  QString captionLook;  // empty: no captions
  bool colourKeyWords = true;
};

// One short of the last run: timeline frames [start, end) and the first words spoken in it.
struct MadeShort {
  qint64 start = 0;
  qint64 end = 0;
  QString firstWords;
};

// The enabled media clips at a speed above 0 of the video tracks, track by track in time order (only
// selected ones with onlySelected). The pointers hold until the sequence changes.
std::vector<const Clip*> collectVideoClips(const Sequence& sequence, const QSet<QString>& selection,
                                           bool onlySelected);
// The clips' frames in seconds at the sequence's rate.
double clipsSeconds(const Sequence& sequence, const std::vector<const Clip*>& clips);
// "From the selected clip, %1 s long." and its kin (translated).
QString makeShortSummary(int clipCount, bool fromSelection, double seconds);

// The facecam box offered first: (0.02, 0.02, 0.25, 0.25).
QRectF defaultCamRegion();
// A stored box clamped into the unit square; anything not a finite box of positive size there gives
// the default (the value comes from the settings file).
QRectF usableCamRegion(const QVariant& stored);

// The ids to keep and every clip linked to one of them (their sound).
QSet<QString> withLinkedClips(const Sequence& sequence, const QStringList& ids);
// Removes every other clip of the video and audio tracks (closing the gaps on all tracks), moves the
// rest so the first starts at frame 0, removes the subtitle tracks and clears in and out. Markers stay.
bool keepOnlyForShort(Sequence& sequence, const QSet<QString>& keep);

// The texts of the words starting in [startUs, endUs), at most six, joined by spaces.
QString firstWordsIn(const std::vector<TranscriptWord>& words, qint64 startUs, qint64 endUs);
// One short per id still on the sequence, in list order, with its first words.
std::vector<MadeShort> madeShortsFromClips(const Sequence& sequence, const QStringList& clipIds,
                                           const std::vector<TranscriptWord>& words);
// Caption items of format 1: of all words without shorts, else per short of the words starting in it,
// each item ending by its short's end. Key words marked from userWords when colourKeyWords.
std::vector<SubtitleItem> shortCaptionItems(const std::vector<TranscriptWord>& words, const FrameRate& rate,
                                            const std::vector<MadeShort>& shorts, bool colourKeyWords,
                                            const QStringList& userWords);
// "Captions (<language or auto>)" with the language as given and the look's short-and-big style.
SubtitleTrack shortCaptionTrack(std::vector<SubtitleItem> items, const QString& language, const QString& lookId,
                                int pictureHeight);
// Markers "Short 1".. at the shorts' starts in "#e0a33a".
void addShortMarkers(Sequence& sequence, const std::vector<MadeShort>& shorts);

// "Short %1, %2 s: "<words> ..."" or "... No speech" (translated).
QString shortReviewRowText(int number, const MadeShort& made, const FrameRate& rate);
// "<folder>/<base> - Short <number>.<extension>".
QString shortExportFile(const QString& folder, const QString& baseName, int number, const QString& extension);

}  // namespace kd
