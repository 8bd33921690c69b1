#pragma once

// The clip object of project.json: the writer, the reader of one clip object, and the clip half of
// the track reader, which checks each clip, sorts the track and resolves overlapping clips.
//
// Pure functions on their arguments, any thread. Nothing fails: wrong values take defaults or are
// clamped; unusable clips are dropped with a translated note (they quote names from the file: show
// notes as plain text).

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "model/clip.h"
#include "model/frame_rate.h"
#include "model/track.h"

namespace kd {

// projectFolder only reaches the effect writer (relative forms of file paths); empty writes none.
QJsonObject writeClipJson(const Clip& clip, const QString& projectFolder);
// The same object; the entry used outside the project file (render-preview content keys).
QJsonObject clipJsonBytes(const Clip& clip, const QString& projectFolder);

// Every key of one clip object with its clamps and the kind's own parts; the speed is read as stored
// and corrected only by readTrackClipsJson, which also decides whether the clip is kept.
Clip readClipJson(const QJsonObject& object, const QString& projectFolder);

// Clips per track kept when overlaps are resolved.
inline constexpr int kMaxClipsPerTrack = 5000;

// What the track reader needs of the project being loaded.
struct ClipReadContext {
  const QSet<QString>* mediaIds = nullptr;  // ids of the media library read so far
  FrameRate mainRate;                       // of the project's main sequence, for overlap cuts
  QString projectFolder;
};

// Reads the "clips" array into track.clips (replacing them): drops invalid clips and clips of unknown
// media with a note naming track.name, corrects speeds, sorts by start and, when clips overlap,
// resolves the overlaps (the later clip lies on top) with a note and keeps at most kMaxClipsPerTrack.
void readTrackClipsJson(const QJsonArray& clips, const ClipReadContext& context, Track& track,
                        QStringList& notes);

}  // namespace kd
