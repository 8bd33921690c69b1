/*
 * Turns a preset number into keyframes on one clip. applyAnimationPreset limits the length, then
 * sends camera moves to a table-driven writer and everything else to applyTimedPreset, whose
 * default case rejects unknown numbers. Target values come from the clip's static transform, which
 * is never written here, so applying a preset twice does not compound its effect. Entrances and
 * exits add keys to existing tracks, while camera moves clear theirs first.
 */
#include "model/ops/animation_preset_keys.h"

#include <algorithm>

#include "model/animation_presets.h"

namespace kd {

namespace {

struct CameraMove {
  Easing easing;
  double startScale, endScale;  // factors of the clip's horizontal scale
  double startShift, endShift;  // fractions of the picture width added to the position
};

void writeKey(Clip& clip, const QString& paramId, qint64 frame, double value, Easing easing) {
  clip.keyframes[paramId].setKey(frame, value, easing);
}

// Rows must keep the order of the enum values from KenBurns on, because the row is picked by
// subtracting KenBurns from the preset number. The pans hold a scale of 1.25 so that the shift has
// room: a picture that just fills the width, scaled about its centre, then overhangs by 0.125 of
// the width on each side, more than the 0.1 it moves.
constexpr CameraMove kCameraMoves[] = {
    {Easing::Linear, 1.0, 1.15, 0.0, -0.05},     // Ken Burns
    {Easing::EaseInOut, 1.0, 1.3, 0.0, 0.0},     // Zoom In
    {Easing::EaseInOut, 1.3, 1.0, 0.0, 0.0},     // Zoom Out
    {Easing::EaseInOut, 1.25, 1.25, 0.1, -0.1},  // Pan Left
    {Easing::EaseInOut, 1.25, 1.25, -0.1, 0.1},  // Pan Right
};

// The entrances and exits, over L frames at the clip's start or end; false for a preset that is none
// of them, or a type-on of a clip without text.
bool applyTimedPreset(Clip& clip, AnimationPreset preset, qint64 L, int pictureWidth) {
  // Frames count from the clip's start, so the last visible one is duration - 1.
  const qint64 last = clip.duration - 1;
  const double w = pictureWidth;
  const double x = clip.transform.positionX;
  const double sx = clip.transform.scaleX;
  const double sy = clip.transform.scaleY;
  const double o = clip.transform.opacity;

  switch (preset) {
    case AnimationPreset::FadeIn:
      writeKey(clip, param::Opacity, 0, 0, Easing::EaseOut);
      writeKey(clip, param::Opacity, L, o, Easing::Linear);
      return true;
    case AnimationPreset::FadeOut:
      writeKey(clip, param::Opacity, last - L, o, Easing::EaseIn);
      writeKey(clip, param::Opacity, last, 0, Easing::Linear);
      return true;
    case AnimationPreset::SlideIn:
      // For a picture 1920 wide the slide starts 1152 pixels left of the resting position.
      writeKey(clip, param::PositionX, 0, x - 0.6 * w, Easing::EaseOut);
      writeKey(clip, param::PositionX, L, x, Easing::Linear);
      return true;
    case AnimationPreset::SlideOut:
      writeKey(clip, param::PositionX, last - L, x, Easing::EaseIn);
      writeKey(clip, param::PositionX, last, x + 0.6 * w, Easing::Linear);
      return true;
    case AnimationPreset::ScaleIn:
      writeKey(clip, param::ScaleX, 0, 0, Easing::EaseOut);
      writeKey(clip, param::ScaleX, L, sx, Easing::Linear);
      writeKey(clip, param::ScaleY, 0, 0, Easing::EaseOut);
      writeKey(clip, param::ScaleY, L, sy, Easing::Linear);
      return true;
    case AnimationPreset::ScaleOut:
      writeKey(clip, param::ScaleX, last - L, sx, Easing::EaseIn);
      writeKey(clip, param::ScaleX, last, 0, Easing::Linear);
      writeKey(clip, param::ScaleY, last - L, sy, Easing::EaseIn);
      writeKey(clip, param::ScaleY, last, 0, Easing::Linear);
      return true;
    case AnimationPreset::TypeOn:
      // Checked before the first key is written, so a refused clip stays unchanged.
      if (clip.kind != ClipKind::Text) return false;
      writeKey(clip, param::TextReveal, 0, 0, Easing::Linear);
      writeKey(clip, param::TextReveal, L, 1, Easing::Linear);
      return true;
    case AnimationPreset::PopIn: {
      writeKey(clip, param::ScaleX, 0, 0, Easing::Overshoot);
      writeKey(clip, param::ScaleX, L, sx, Easing::Linear);
      writeKey(clip, param::ScaleY, 0, 0, Easing::Overshoot);
      writeKey(clip, param::ScaleY, L, sy, Easing::Linear);
      // Opacity is full after a third of the entrance, so the overshoot of the scale is seen
      // opaque: L = 12 gives frame 4. Up to L = 5 it takes one frame, which keeps this key apart
      // from the one at 0.
      const qint64 f = L > 5 ? L / 3 : 1;
      writeKey(clip, param::Opacity, 0, 0, Easing::EaseOut);
      writeKey(clip, param::Opacity, f, o, Easing::Linear);
      return true;
    }
    default:
      return false;
  }
}

// A camera move over the whole clip: the scale from its start to its end factor, and the position
// shifted when the move pans.
void applyCameraMove(Clip& clip, const CameraMove& move, int pictureWidth) {
  const qint64 d = clip.duration;
  const double w = pictureWidth;
  const double x = clip.transform.positionX;
  const double sx = clip.transform.scaleX;
  // At least 1, so that the start and end keys stay distinct on a one-frame clip; 100 frames give
  // keys at 0 and 99.
  const qint64 e = std::max<qint64>(1, d - 1);
  for (const QString& id : {param::ScaleX, param::ScaleY}) {
    KeyframeTrack& track = clip.keyframes[id];
    track.keys.clear();
    track.setKey(0, move.startScale * sx, move.easing);
    track.setKey(e, move.endScale * sx, Easing::Linear);
  }
  // Erased even for moves that do not pan, otherwise a zoom applied after a pan would keep
  // drifting.
  clip.keyframes.erase(param::PositionX);
  const double p0 = x + move.startShift * w;
  const double p1 = x + move.endShift * w;
  // Equal ends, as in both zooms, need no keys: the static position holds. Pan Left at width 1920
  // goes from x + 192 to x - 192.
  if (p0 != p1) {
    writeKey(clip, param::PositionX, 0, p0, move.easing);
    writeKey(clip, param::PositionX, e, p1, Easing::Linear);
  }
}

}  // namespace

bool applyAnimationPreset(Clip& clip, int preset, qint64 length, int pictureWidth) {
  const qint64 d = clip.duration;
  // Limiting to duration - 1 keeps an entrance's end key inside the clip: length 50 on a 30-frame
  // clip becomes 29.
  const qint64 L = length <= 0 ? 1 : std::min(length, std::max<qint64>(1, d - 1));
  switch (static_cast<AnimationPreset>(preset)) {
    case AnimationPreset::KenBurns:
    case AnimationPreset::ZoomIn:
    case AnimationPreset::ZoomOut:
    case AnimationPreset::PanLeft:
    case AnimationPreset::PanRight:
      applyCameraMove(clip, kCameraMoves[preset - static_cast<int>(AnimationPreset::KenBurns)], pictureWidth);
      return true;
    default:
      return applyTimedPreset(clip, static_cast<AnimationPreset>(preset), L, pictureWidth);
  }
}

}  // namespace kd
