// Fitting music to the end of the picture.

#include "smart/fit_music.h"

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/int_math.h"
#include "model/new_id.h"

namespace kd::ops {

namespace {

// Lengths here are counted in sequence frames, except usPerFrame, which is the source time one
// sequence frame uses up at the clip's speed: about 33333 at 30 fps and speed 1, twice that at
// speed 2. room runs from the clip's start to the picture's end; musicFrames is what the file
// still holds after the clip's in point.
struct Fit {
  qint64 room = 0;
  double usPerFrame = 0.0;
  qint64 musicFrames = 0;
  qint64 fade = 0;
};

// Every copy starts at the model's in point again, and the last one is cut at pictureEnd. With
// room 250 and musicFrames 100, the clip keeps 100 frames and copies of 100 and 50 follow.
// musicFrames must be above 0, or next would not advance.
void repeat(Track& track, Clip& clip, const Clip& model, const Fit& fit, qint64 pictureEnd) {
  clip.duration = fit.musicFrames;
  clip.audio.fadeOut = 0;
  qint64 next = model.start + fit.musicFrames;
  qint64 left = pictureEnd - next;
  std::vector<Clip> copies;
  while (next < pictureEnd) {
    Clip copy = model;
    copy.id = newId();
    copy.start = next;
    copy.duration = std::min(fit.musicFrames, left);
    copy.keyframes.clear();
    copy.audio.fadeIn = 0;
    // Just the piece that reaches pictureEnd fades, over at most half its length, so a 50-frame
    // remainder gets 25 frames even when fit.fade is 60.
    copy.audio.fadeOut = next + fit.musicFrames >= pictureEnd ? std::min(copy.duration / 2, fit.fade) : 0;
    copies.push_back(copy);
    next += fit.musicFrames;
    left -= fit.musicFrames;
  }
  // Adding to track.clips can move its elements, so the clip reference must not be used from here
  // on.
  for (Clip& copy : copies) track.clips.push_back(copy);
  track.sortClips();
}

// Takes whole bars out of the middle; false when the bars do not allow it.
bool takeBarsOut(Track& track, Clip& clip, const Clip& model, const Fit& fit, const MediaItem& media) {
  // Every fourth beat from the first downbeat counts as the start of a bar; a negative downbeat
  // index is taken as 0.
  const std::vector<qint64>& beats = media.beats.beats;
  std::vector<qint64> bars;
  for (std::size_t i = std::size_t(std::max(0, media.beats.firstDownbeat)); i < beats.size(); i += 4)
    bars.push_back(beats[i]);
  const qint64 duration = media.info.durationUs;
  // The kept ending begins on a bar early enough to fill about 30% of the room or more.
  const qint64 latestEnd = duration - detail::truncToInt64(double(fit.room) * 0.3 * fit.usPerFrame);
  const auto endIt = std::upper_bound(bars.begin(), bars.end(), latestEnd);
  if (endIt == bars.begin()) return false;
  const qint64 endBar = *std::prev(endIt);
  // Cutting exactly the surplus would resume from here. The next bar at or after it is used
  // instead, and the head starts later in the source to make up the difference. Example: a 100 s
  // file from 0, bars every 2 s, 61 s of room: endBar is 80 s, idealCut 41 s, cutBar 42 s. The
  // tail lasts 20 s and the head 41 s, so the clip plays 1 to 42 s, then 80 to 100 s.
  const qint64 idealCut = endBar - detail::truncToInt64(double(fit.musicFrames - fit.room) * fit.usPerFrame);
  const auto cutIt = std::lower_bound(bars.begin(), bars.end(), idealCut);
  if (cutIt == bars.end() || *cutIt >= endBar) return false;
  const qint64 cutBar = *cutIt;
  const qint64 tailFrames = qint64(std::floor(double(duration - endBar) / fit.usPerFrame + 0.000001));
  const qint64 headFrames = fit.room - tailFrames;
  const qint64 headUs = std::llround(double(headFrames) * fit.usPerFrame);
  if (cutIt - bars.begin() < 2) return false;
  // Rounding may put the head up to one frame before the clip's own in point; the max below takes
  // that back.
  if (cutBar - headUs < model.sourceInUs - detail::truncToInt64(fit.usPerFrame)) return false;
  if (bars.size() < 3 || headUs < bars[2] - bars[0]) return false;
  if (headFrames < 1 || tailFrames < 1) return false;

  // Nothing has been changed before this point, so each false above leaves the clip ready for the
  // plain fade-out.
  clip.duration = headFrames;
  clip.sourceInUs = std::max(cutBar - headUs, model.sourceInUs);
  clip.audio.fadeOut = 0;
  Clip tail = model;
  tail.id = newId();
  tail.start = model.start + headFrames;
  tail.duration = tailFrames;
  tail.sourceInUs = endBar;
  tail.audio.fadeIn = 0;
  tail.audio.fadeOut = 0;
  tail.shiftAnimation(headFrames);
  track.clips.push_back(tail);
  track.sortClips();
  return true;
}

}  // namespace

// All checks come before the first edit, which is what keeps the sequence unchanged on failure.
// Music shorter than the room is repeated; otherwise bars are tried first and the fade-out is the
// fallback.
int fitMusicToPicture(Sequence& sequence, const QString& clipId, qint64 pictureEnd, const MediaItem& media,
                      QString* error) {
  const auto fail = [&](const QString& text) {
    if (error) *error = text;
    return int(FitMusicOutcome::Failed);
  };
  Track* track = nullptr;
  Clip* clip = sequence.findClipAndTrack(clipId, &track);
  int kind = -1;
  if (track) (void)sequence.trackIndexOf(track->id, &kind);
  if (!clip || kind != 1 || !clip->linkId.isEmpty())
    return fail(tr("Select a music clip on an audio track (not the sound that belongs to a video)."));
  if (track->locked) return fail(tr("Track %1 is locked.").arg(track->name));
  if (!clip->speedRamp.empty() || clip->reverse || !(clip->speed > 0))
    return fail(tr("Music that plays backwards or with a speed curve cannot be fitted."));
  const FrameRate& rate = sequence.frameRate;
  Fit fit;
  fit.room = pictureEnd - clip->start;
  if (fit.room < 2) return fail(tr("The music starts after the picture has ended."));
  const Clip* blocking = nullptr;
  for (const Clip& other : track->clips) {
    // A clip that starts exactly at pictureEnd is not in the way. The earliest of the blocking
    // clips is the one named.
    if (other.id == clip->id || other.start < clip->start || other.start >= pictureEnd) continue;
    if (!blocking || other.start < blocking->start) blocking = &other;
  }
  if (blocking) return fail(tr("\"%1\" is in the way on the same track. Move it to another track first.").arg(blocking->name));
  fit.usPerFrame = clip->speed * 1000000.0 * double(rate.den) / double(rate.num);
  // The small addition keeps a quotient such as 99.9999999 from losing a whole frame to rounding.
  fit.musicFrames =
      qint64(std::floor(double(media.info.durationUs - clip->sourceInUs) / fit.usPerFrame + 0.000001));
  if (fit.musicFrames <= 0) return fail(tr("The music file is shorter than the place this clip starts at in it."));
  // Two seconds in frames, but at most half the room: at 30 fps that is 60 frames, or 50 when the
  // room is 100.
  fit.fade = std::min<qint64>(std::lround(2.0 * double(rate.num) / double(rate.den)), fit.room / 2);

  // A copy is needed because both helpers change the clip and then grow the vector it lives in.
  const Clip model = *clip;
  if (fit.musicFrames < fit.room) {
    repeat(*track, *clip, model, fit, pictureEnd);
    return int(FitMusicOutcome::Repeated);
  }
  if (clip->speed == 1.0 && !media.beats.beats.empty() && takeBarsOut(*track, *clip, model, fit, media))
    return int(FitMusicOutcome::BarsTakenOut);
  clip->duration = fit.room;
  clip->audio.fadeOut = fit.fade;
  return int(FitMusicOutcome::FadedOut);
}

}  // namespace kd::ops
