/*
 * Converts sequences, with their tracks, markers, subtitles and nested compound sequences, to and
 * from JSON objects. Reading has a fixed order: scalar fields, then tracks, markers, subtitles and
 * compounds, and only then the removal of compound clips without contents and the repair of
 * transitions. Both directions handle tracks in parallel, each task filling its own slot, and join
 * the results in track order. Compounds recurse through the same functions, carrying one set of
 * media ids and one list of notes down the levels when read.
 */
#include "model/io/sequence_json.h"

#include <QSet>
#include <iterator>

#include "app/core/translation.h"
#include "model/io/clip_json.h"
#include "model/io/clip_parts_json.h"
#include "model/io/io_pool.h"
#include "model/io/json_read.h"
#include "model/io/style_json.h"
#include "model/new_id.h"
#include "model/ops/transition_repair.h"

namespace kd {

namespace {

// Wraps the characters without copying them, so the pointer must outlive the result; the calls
// here pass string literals.
QLatin1String key(const char* name) {
  return QLatin1String(name);
}

// Built once per read and shared by all nested levels, so clips can be checked by lookup instead
// of a scan of the media library.
QSet<QString> mediaIdsOf(const Project& project) {
  QSet<QString> ids;
  ids.reserve(qsizetype(project.media.size()));
  for (const MediaItem& item : project.media) ids.insert(item.id);
  return ids;
}

Track readTrack(const QJsonObject& object, int kind, int index, const ClipReadContext& context,
                QStringList& notes) {
  Track track(kind, index);
  const QString id = readJsonString(object.value(key("id")));
  // A missing or empty id keeps the one the new Track came with.
  if (!id.isEmpty()) track.id = id;
  track.name = readJsonString(object.value(key("name")), track.name);
  track.muted = readJsonBool(object.value(key("muted")), track.muted);
  track.hidden = readJsonBool(object.value(key("hidden")), track.hidden);
  track.locked = readJsonBool(object.value(key("locked")), track.locked);
  track.solo = readJsonBool(object.value(key("solo")), track.solo);
  // The fallbacks 1 and 0 must match the values writeTrackJson leaves out. Out-of-range input
  // moves to the nearest bound: a volume of 6 becomes 4, a pan of -3 becomes -1.
  track.volume = clampJson(readJsonDouble(object.value(key("volume")), 1), 0, 4);
  track.pan = clampJson(readJsonDouble(object.value(key("pan")), 0), -1, 1);
  track.transitions = readTransitionsJson(object.value(key("transitions")).toArray());
  readTrackClipsJson(object.value(key("clips")).toArray(), context, track, notes);
  return track;
}

// Drops tracks whose id was seen before (in either list), then applies the track limit, then drops
// clips whose id was seen before on any track of this sequence; one note per kind of removal.
void removeRepeats(std::vector<Track>& tracks, QSet<QString>& trackIds, QSet<QString>& clipIds,
                   QStringList& notes) {
  const std::size_t before = tracks.size();
  // The predicate also records ids as it goes, so the first holder of an id stays: A, B, A becomes
  // A, B with one removal counted.
  std::erase_if(tracks, [&](const Track& t) {
    if (trackIds.contains(t.id)) return true;
    trackIds.insert(t.id);
    return false;
  });
  if (const qint64 removed = qint64(before - tracks.size()); removed > 0) {
    notes.append(trN("Removed %1 track that was in the file twice.",
                     "Removed %1 tracks that were in the file twice.", removed)
                     .arg(removed));
  }
  // Applied after the repeats are gone, so a duplicate takes no place: 100 tracks with one
  // repeated id leave 99 and no note about the limit. Ids of tracks cut here stay in trackIds,
  // while their clips are not entered in clipIds.
  if (tracks.size() > std::size_t(kMaxTracksPerKind)) {
    notes.append(tr("Only the first %1 tracks of a kind were kept.").arg(kMaxTracksPerKind));
    tracks.erase(tracks.begin() + kMaxTracksPerKind, tracks.end());
  }
  for (Track& track : tracks) {
    const std::size_t clipsBefore = track.clips.size();
    erase_if(track.clips, [&](const Clip& c) {
      if (clipIds.contains(c.id)) return true;
      clipIds.insert(c.id);
      return false;
    });
    if (const qint64 removed = qint64(clipsBefore - track.clips.size()); removed > 0) {
      // Both values go into a single arg call, so a track name that itself contains "%1" is not
      // substituted again.
      notes.append(trN("Removed %1 clip on track %2 that was in the file twice.",
                       "Removed %1 clips on track %2 that were in the file twice.", removed)
                       .arg(QString::number(removed), track.name));
    }
  }
}

// Declared ahead because readSequence and readSequenceCompounds call each other.
void readSequence(const QJsonObject& object, const Project& project, const QSet<QString>& mediaIds,
                  Sequence& seq, QStringList& notes, const QString& projectFolder, int depth);

// The video and audio tracks, their repeated ids removed, and one empty track of a kind where
// there is none.
void readSequenceTracks(const QJsonObject& object, const Project& project, const QSet<QString>& mediaIds,
                        Sequence& seq, QStringList& notes, const QString& projectFolder) {
  // Read only now: when `seq` is the project's own main sequence, its rate has just been read.
  const ClipReadContext context{&mediaIds, project.sequence.frameRate, projectFolder};
  const QJsonArray videoArray = object.value(key("videoTracks")).toArray();
  const QJsonArray audioArray = object.value(key("audioTracks")).toArray();
  const auto videoCount = std::size_t(videoArray.size());
  const std::size_t trackCount = videoCount + std::size_t(audioArray.size());
  // Tracks are read side by side (a long timeline's clips are most of the file); each keeps its own
  // notes, which join in track order as a serial read would give them.
  std::vector<Track> tracks(trackCount, Track(TrackKind::Video, 0));
  // One list per track, because parallel tasks must not append to a shared QStringList.
  std::vector<QStringList> trackNotes(trackCount);
  runInParallel(trackCount, [&](std::size_t t) {
    // Slots below videoCount are video, the rest audio. With 2 video and 3 audio tracks, slot 3 is
    // audio track 1. An array element that is not an object reads as an empty one and still yields
    // a track with default values.
    const bool isVideo = t < videoCount;
    const int i = int(isVideo ? t : t - videoCount);
    const QJsonArray& list = isVideo ? videoArray : audioArray;
    tracks[t] = readTrack(list.at(i).toObject(), isVideo ? 0 : 1, i, context, trackNotes[t]);
  });
  for (const QStringList& list : trackNotes) notes.append(list);
  std::vector<Track> video(std::make_move_iterator(tracks.begin()),
                           std::make_move_iterator(tracks.begin() + std::ptrdiff_t(videoCount)));
  std::vector<Track> audio(std::make_move_iterator(tracks.begin() + std::ptrdiff_t(videoCount)),
                           std::make_move_iterator(tracks.end()));

  QSet<QString> trackIds;
  QSet<QString> clipIds;
  // Video goes first and both calls share the two id sets, so a clip or track id present in both
  // lists survives on the video side.
  removeRepeats(video, trackIds, clipIds, notes);
  removeRepeats(audio, trackIds, clipIds, notes);
  // Checked after the removals, which makes sure that a sequence leaves here with at least one
  // track of each kind.
  if (video.empty()) video.emplace_back(TrackKind::Video, 0);
  if (audio.empty()) audio.emplace_back(TrackKind::Audio, 0);
  seq.videoTracks = std::move(video);
  seq.audioTracks = std::move(audio);
}

void readSequenceMarkers(const QJsonObject& object, Sequence& seq) {
  seq.markers.clear();
  for (const QJsonValue& value : object.value(key("markers")).toArray()) {
    const QJsonObject m = value.toObject();
    Marker marker;
    marker.id = readJsonId(m);
    marker.frame = readJsonFrames(m.value(key("frame")), marker.frame);
    marker.name = readJsonString(m.value(key("name")));
    marker.note = readJsonString(m.value(key("note")));
    const QString colour = readJsonString(m.value(key("color")));
    // Only a text of seven characters starting with # replaces the marker's initial colour; "red"
    // or "#fff" leaves it as it was.
    if (colour.size() == 7 && colour.startsWith(QLatin1Char('#'))) marker.color = colour;
    seq.markers.push_back(std::move(marker));
  }
}

// The compound clips' sequences, nested no deeper than kMaxCompoundDepth; a repeated id keeps the
// first.
void readSequenceCompounds(const QJsonObject& object, const Project& project, const QSet<QString>& mediaIds,
                           Sequence& seq, QStringList& notes, const QString& projectFolder, int depth) {
  seq.compounds.clear();
  const QJsonArray compounds = object.value(key("compounds")).toArray();
  // depth is the level of the sequence that holds the array, 0 for the main one. A sequence at
  // depth 15 still reads its children, which get depth 16; those drop their own compounds.
  if (depth >= kMaxCompoundDepth) {
    if (!compounds.isEmpty())
      notes.append(tr("Compound clips nested deeper than %1 levels were removed.").arg(kMaxCompoundDepth));
  } else {
    QSet<QString> nestedIds;
    for (const QJsonValue& value : compounds) {
      Sequence nested;
      readSequence(value.toObject(), project, mediaIds, nested, notes, projectFolder, depth + 1);
      // A nested sequence always has its parent's picture format.
      nested.width = seq.width;
      // Whatever format the nested object stated is overwritten, so its own width or rate has no
      // lasting effect.
      nested.height = seq.height;
      nested.frameRate = seq.frameRate;
      nested.sampleRate = seq.sampleRate;
      // The nested sequence has been read in full by now, so one dropped here has already added
      // its notes.
      if (nested.id.isEmpty() || nestedIds.contains(nested.id)) continue;
      nestedIds.insert(nested.id);
      seq.compounds.push_back(std::move(nested));
    }
  }
}

// Compound clips whose sequence is not in the file are removed, with a note each.
void dropMissingCompoundClips(Sequence& seq, QStringList& notes) {
  // Needs seq.compounds to be filled, as findCompound looks there. At the depth limit that list is
  // empty, so the compound clips of that level go too. Nested sequences have already had this
  // check in their own readSequence call.
  for (std::vector<Track>* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (Track& track : *list) {
      erase_if(track.clips, [&](const Clip& c) {
        if (c.kind != ClipKind::Compound || seq.findCompound(c.compound)) return false;
        notes.append(tr("Removed compound clip \"%1\": its contents are missing.").arg(c.name));
        return true;
      });
    }
  }
}

void readSequence(const QJsonObject& object, const Project& project, const QSet<QString>& mediaIds,
                  Sequence& seq, QStringList& notes, const QString& projectFolder, int depth) {
  // Unlike the name, the id does not fall back to the value already in seq.
  seq.id = readJsonString(object.value(key("id")));
  seq.name = readJsonString(object.value(key("name")), seq.name);
  // Sizes are clamped, so a width of 8 becomes 16, while a frame rate outside the edit range is
  // ignored and the present one kept.
  seq.width = std::clamp(readJsonInt(object.value(key("width")), seq.width), 16, 16384);
  seq.height = std::clamp(readJsonInt(object.value(key("height")), seq.height), 16, 16384);
  const FrameRate rate = readFrameRateJson(object.value(key("frameRate")), seq.frameRate);
  if (frameRateInEditRange(rate)) seq.frameRate = rate;
  seq.sampleRate = readJsonInt(object.value(key("sampleRate")), 48000);
  // An unusable sample rate is replaced rather than clamped: 200000 becomes 48000, not 192000.
  if (seq.sampleRate < 8000 || seq.sampleRate > 192000) seq.sampleRate = 48000;
  seq.inPoint = readJsonFrames(object.value(key("inPoint")), -1);
  seq.outPoint = readJsonFrames(object.value(key("outPoint")), -1);
  seq.multicam = readJsonBool(object.value(key("multicam")), false);

  // Must follow the frame rate above: when seq is project.sequence, the clips are read with the
  // rate just stored.
  readSequenceTracks(object, project, mediaIds, seq, notes, projectFolder);
  readSequenceMarkers(object, seq);
  seq.subtitleTracks = readSubtitleTracksJson(object.value(key("subtitleTracks")).toArray());
  readSequenceCompounds(object, project, mediaIds, seq, notes, projectFolder, depth);
  dropMissingCompoundClips(seq, notes);
  // Last, so that it sees the clip lists after the removals of repeats and of compound clips.
  repairTransitions(seq);
}

}  // namespace

QJsonObject writeTrackJson(const Track& track, const QString& projectFolder) {
  QJsonObject o;
  QJsonArray clips;
  for (const Clip& clip : track.clips) clips.append(writeClipJson(clip, projectFolder));
  o.insert(key("id"), track.id);
  o.insert(key("name"), track.name);
  o.insert(key("muted"), track.muted);
  o.insert(key("hidden"), track.hidden);
  o.insert(key("locked"), track.locked);
  o.insert(key("solo"), track.solo);
  o.insert(key("clips"), clips);
  // Volume, pan and transitions are left out at their neutral values; readTrack supplies 1, 0 and
  // an empty list for missing members, so the track reads back the same.
  if (track.volume != 1.0) o.insert(key("volume"), track.volume);
  if (track.pan != 0.0) o.insert(key("pan"), track.pan);
  if (!track.transitions.empty()) o.insert(key("transitions"), writeTransitionsJson(track.transitions));
  return o;
}

QJsonObject writeSequenceJson(const Sequence& seq, const QString& projectFolder) {
  // The tracks' objects are built side by side (their clips are nearly all of a large project), then
  // put in order; the text is the same as a serial build's.
  const std::size_t videoCount = seq.videoTracks.size();
  std::vector<QJsonObject> built(videoCount + seq.audioTracks.size());
  // The vector has its final size before the tasks start, so each can assign its own element
  // without moving the others.
  runInParallel(built.size(), [&](std::size_t t) {
    built[t] = writeTrackJson(t < videoCount ? seq.videoTracks[t] : seq.audioTracks[t - videoCount], projectFolder);
  });
  QJsonArray video;
  QJsonArray audio;
  for (std::size_t t = 0; t < built.size(); ++t) (t < videoCount ? video : audio).append(std::move(built[t]));
  QJsonArray markers;
  for (const Marker& m : seq.markers) {
    QJsonObject marker;
    marker.insert(key("id"), m.id);
    marker.insert(key("frame"), m.frame);
    marker.insert(key("name"), m.name);
    marker.insert(key("note"), m.note);
    marker.insert(key("color"), m.color);
    markers.append(marker);
  }
  QJsonArray compounds;
  // Recursion without a depth limit; the limit is applied on reading.
  for (const Sequence& nested : seq.compounds) compounds.append(writeSequenceJson(nested, projectFolder));

  QJsonObject o;
  o.insert(key("name"), seq.name);
  o.insert(key("width"), seq.width);
  o.insert(key("height"), seq.height);
  o.insert(key("frameRate"), writeFrameRateJson(seq.frameRate));
  o.insert(key("sampleRate"), seq.sampleRate);
  o.insert(key("inPoint"), seq.inPoint);
  o.insert(key("outPoint"), seq.outPoint);
  o.insert(key("videoTracks"), video);
  o.insert(key("audioTracks"), audio);
  o.insert(key("markers"), markers);
  o.insert(key("subtitleTracks"), writeSubtitleTracksJson(seq.subtitleTracks));
  // These three members appear only when they carry something; readSequence treats a missing one
  // as an empty id, no compounds and not multicam.
  if (!seq.id.isEmpty()) o.insert(key("id"), seq.id);
  if (!compounds.isEmpty()) o.insert(key("compounds"), compounds);
  if (seq.multicam) o.insert(key("multicam"), true);
  return o;
}

QJsonObject sequenceJsonBytes(const Sequence& sequence, const QString& projectFolder) {
  return writeSequenceJson(sequence, projectFolder);
}

void readSequenceJson(const QJsonObject& object, const Project& project, Sequence& sequence,
                      QStringList& notes, const QString& projectFolder, int depth) {
  readSequence(object, project, mediaIdsOf(project), sequence, notes, projectFolder, depth);
}

// Reads one track alone. The checks that span tracks (repeated ids, the track limit, missing
// compounds, transition repair) belong to readSequence and are not run, so a caller placing the
// track in a sequence has to allow for that.
Track readTrackJson(const QJsonObject& object, int kind, int index, const Project& project,
                    QStringList& notes, const QString& projectFolder) {
  const QSet<QString> mediaIds = mediaIdsOf(project);
  // The context points at the local set, so it must not be used after this function returns.
  const ClipReadContext context{&mediaIds, project.sequence.frameRate, projectFolder};
  return readTrack(object, kind, index, context, notes);
}

}  // namespace kd
