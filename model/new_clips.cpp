/*
 * Builds clips that have no media file and puts them on a video track, returning the new clip's
 * id. Arguments are checked before the sequence is touched, so a failed call leaves it unchanged.
 * Titles overwrite what lies in their range on the given track, while effects and stickers share a
 * helper that looks for a track with room.
 */
#include "model/new_clips.h"

#include <algorithm>

#include "app/core/translation.h"
#include "model/new_id.h"

namespace kd::ops {

namespace {

void fail(QString* error, const QString& message) {
  if (error) *error = message;
}

// The first line of a title, at most 40 characters (a surrogate pair is never cut in half).
QString titleName(const QString& text) {
  QString line = text.section(QLatin1Char('\n'), 0, 0);
  // The size check makes index 39 valid. If a pair occupies units 39 and 40, cutting at 40 would
  // keep only its first half, so the name ends after 39 units.
  if (line.size() > 40) line.truncate(line.at(39).isHighSurrogate() ? 39 : 40);
  return line.isEmpty() ? QStringLiteral("Text") : line;
}

QString placeOnFreeTrack(Sequence& sequence, int preferredTrack, Clip clip) {
  // This call may add a track, which could invalidate a reference taken earlier, so the track is
  // looked up by index afterwards.
  const int index = sequence.freeVideoTrackFor(preferredTrack, clip.start, clip.start + clip.duration);
  Track& track = sequence.videoTracks[static_cast<std::size_t>(index)];
  // Copied first, because the clip is moved from on the next line.
  const QString id = clip.id;
  track.clips.push_back(std::move(clip));
  track.sortClips();
  return id;
}

}  // namespace

QString addTextClip(Sequence& sequence, int trackIndex, qint64 start, qint64 duration, const TextStyle& style,
                    QString* error) {
  if (trackIndex < 0 || trackIndex >= static_cast<int>(sequence.videoTracks.size())) {
    // Messages count tracks from 1, so index 2 is named V3. Widening before the addition keeps the
    // largest int from overflowing.
    fail(error, tr("There is no video track V%1 for the text clip.").arg(qint64(trackIndex) + 1));
    return QString();
  }
  Track& track = sequence.videoTracks[static_cast<std::size_t>(trackIndex)];
  if (track.locked) {
    fail(error, tr("Track %1 is locked.").arg(track.name));
    return QString();
  }
  Clip clip;
  clip.id = newId();
  clip.kind = ClipKind::Text;
  clip.name = titleName(style.text);
  clip.text = style;
  clip.start = std::max<qint64>(0, start);
  clip.duration = duration <= 0 ? 1 : duration;
  // Runs before the new clip is added, so that the clip does not clear itself. The clamped start
  // is used: start -10 with duration 30 clears from 0 to 30, not to 20.
  track.clearRange(clip.start, clip.start + clip.duration, sequence.frameRate, {});
  const QString id = clip.id;
  track.clips.push_back(std::move(clip));
  track.sortClips();
  return id;
}

QString addEffectClip(Sequence& sequence, int preferredTrack, qint64 start, qint64 duration,
                      const QString& type, const QString& name, const std::map<QString, double>& params,
                      QString* error) {
  if (duration <= 0 || type.isEmpty()) {
    fail(error, tr("Invalid effect clip."));
    return QString();
  }
  Clip clip;
  clip.id = newId();
  clip.kind = ClipKind::Adjustment;
  clip.name = name.isEmpty() ? type : name;
  clip.start = std::max<qint64>(0, start);
  clip.duration = duration;
  clip.addEffect(type, params, false);
  return placeOnFreeTrack(sequence, preferredTrack, std::move(clip));
}

QString addStickerClip(Sequence& sequence, int preferredTrack, qint64 start, qint64 duration,
                       const QString& elementId, const QString& name, const QString& text, QString* error) {
  if (duration <= 0 || elementId.isEmpty()) {
    fail(error, tr("Invalid sticker."));
    return QString();
  }
  Clip clip;
  clip.id = newId();
  clip.kind = ClipKind::Element;
  clip.name = name.isEmpty() ? elementId : name;
  clip.start = std::max<qint64>(0, start);
  clip.duration = duration;
  clip.element.id = elementId;
  clip.element.text = text;
  return placeOnFreeTrack(sequence, preferredTrack, std::move(clip));
}

}  // namespace kd::ops
