// A clip's animation over timeline frames, its effect stacks and its masks.

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/clip.h"
#include "model/int_math.h"
#include "model/new_id.h"

namespace kd {

// With start 100, a period of 30 and timeAtStart 10, frame 125 is local 25, and 35 folds to 5.
// keyframeTimelineFrame() does the reverse.
double Clip::animationFrame(double frame) const {
  const double local = frame - static_cast<double>(start);
  // Written as a negated test so that a NaN position also leaves here unfolded.
  if (animationRepeat <= 0 || !(local >= 0)) return local;
  const double period = static_cast<double>(animationRepeat);
  double a = std::fmod(local + static_cast<double>(timeAtStart), period);
  // fmod keeps the sign of its input, and timeAtStart can be negative: at local 0 with timeAtStart
  // -5 and a period of 30 the remainder is -5, which becomes 25.
  if (a < 0) a += period;
  // A tiny negative remainder plus the period can round to the period itself.
  if (a >= period) a -= period;
  return a;
}

// A repeating clip drives its effects from the clip's own folded time and ignores the effect's
// phase. Otherwise the effect's timeAtStart is added, which shiftAnimation() advances so that the
// effect continues where it was after the head moves.
double Clip::effectFrame(const EffectInstance& effect, double frame) const {
  const double local = frame - static_cast<double>(start);
  if (animationRepeat > 0) return local < 0 ? local : animationFrame(frame);
  return local + static_cast<double>(effect.timeAtStart);
}

double Clip::paramValueAt(const QString& paramId, qint64 frame, double fallback) const {
  return evaluateAnimatedValue(keyframes, paramId, fallback, animationFrame(static_cast<double>(frame)));
}

// Each channel falls back to the clip's fixed value when it has no track. Anchor and flips are
// copied as they are, since no keys are read for them here.
Transform Clip::transformAt(double frame) const {
  Transform t = transform;
  if (keyframes.empty()) return t;
  const double a = animationFrame(frame);
  t.positionX = evaluateAnimatedValue(keyframes, param::PositionX, transform.positionX, a);
  t.positionY = evaluateAnimatedValue(keyframes, param::PositionY, transform.positionY, a);
  t.scaleX = evaluateAnimatedValue(keyframes, param::ScaleX, transform.scaleX, a);
  t.scaleY = evaluateAnimatedValue(keyframes, param::ScaleY, transform.scaleY, a);
  t.rotation = evaluateAnimatedValue(keyframes, param::Rotation, transform.rotation, a);
  t.opacity = std::clamp(evaluateAnimatedValue(keyframes, param::Opacity, transform.opacity, a), 0.0, 1.0);
  return t;
}

bool Clip::removeKeyframe(const QString& paramId, qint64 frame) {
  const auto it = keyframes.find(paramId);
  if (it == keyframes.end()) return false;
  // Keys are stored in animation frames, so on a repeating clip any repetition of a key removes
  // the one stored key, and it disappears from all periods.
  const qint64 k = static_cast<qint64>(std::trunc(animationFrame(static_cast<double>(frame))));
  const bool removed = it->second.removeAt(k);
  // Erasing invalidates the iterator, so the result is taken before this.
  if (it->second.empty()) keyframes.erase(it);
  return removed;
}

// For a repeating clip keyFrame must lie in [0, animationRepeat). With start 100, a period of 30
// and timeAtStart 10, key 20 gives frame 110, while key 5 gives 95, which is before the clip and
// moves on to 125.
qint64 Clip::keyframeTimelineFrame(qint64 keyFrame) const {
  if (animationRepeat <= 0) return start + keyFrame;
  // The second modulo turns a negative remainder into a phase from 0 up to the period: -5 with a
  // period of 30 becomes 25.
  const qint64 phase = ((timeAtStart % animationRepeat) + animationRepeat) % animationRepeat;
  const qint64 t = start + keyFrame - phase;
  return t < start ? t + animationRepeat : t;
}

// A repeating clip keeps its keys and moves only its phase, because shifted keys could leave the
// period. Otherwise the keys move the opposite way: with delta 12, a key at 20 goes to 8.
void Clip::shiftAnimation(qint64 delta) {
  if (animationRepeat > 0) {
    timeAtStart += delta;
  } else {
    shiftKeyframes(keyframes, -delta);
  }
  // Effect phases advance in both cases, although effectFrame() reads them only while the clip
  // does not repeat.
  for (EffectInstance& effect : effects) effect.timeAtStart += delta;
}

void Clip::rescaleAnimation(qint64 oldLength, qint64 newLength) {
  rescaleKeyframes(keyframes, oldLength, newLength);
  // Lengths below one frame would divide by zero; callers never pass them.
  if (animationRepeat > 0 && oldLength > 0 && newLength > 0) {
    const double r = static_cast<double>(newLength) / static_cast<double>(oldLength);
    const qint64 repeat = detail::roundToInt64(static_cast<double>(animationRepeat) * r);
    // A period of 0 would mean no repetition, so a strongly shortened clip keeps at least 1. Going
    // from 100 to 50 frames, a period of 30 becomes 15 and a phase of 10 becomes 5.
    animationRepeat = repeat <= 0 ? 1 : repeat;
    timeAtStart = detail::roundToInt64(r * static_cast<double>(timeAtStart));
  }
}

qint64 Clip::animationLength(const FrameRate& rate) const {
  qint64 n = 0;
  for (const auto& [id, track] : keyframes) {
    if (track.empty() || id.startsWith(QLatin1String("audio."))) continue;
    // Relies on keys being sorted by frame. Frames count from 0, so a last key at 29 needs 30
    // frames.
    n = std::max(n, track.back().frame + 1);
  }
  if (kind == ClipKind::Text && !text.letterAnim.isEmpty() && rate.den != 0) {
    const double fps = static_cast<double>(rate.num) / rate.den;
    const double d = text.letterAnimDuration * fps;
    // With an outgoing animation the length is both runs plus one second. At 30 fps and 0.5
    // seconds d is 15, giving 60 frames, or 15 without the outgoing part.
    const double m = text.letterAnimOut ? std::ceil(2.0 * d + fps) : std::ceil(d);
    n = std::max(n, detail::roundToInt64(m));
  }
  return n;
}

int Clip::setEasingOfAll(Easing easing) {
  int changed = 0;
  for (auto& [id, track] : keyframes) {
    for (Keyframe& key : track.keys) {
      if (key.easing != easing) {
        key.easing = easing;
        ++changed;
      }
    }
  }
  return changed;
}

// A segment takes the easing of its left key, so the last key of a track is ignored and a track
// with one key has no say. The result is empty both when easings differ and when there is no
// segment at all.
std::optional<Easing> Clip::commonEasing() const {
  std::optional<Easing> common;
  for (const auto& [id, track] : keyframes) {
    if (track.size() < 2) continue;
    for (std::size_t i = 0; i + 1 < track.size(); ++i) {
      const Easing e = track.keys[i].easing;
      if (!common) {
        common = e;
      } else if (*common != e) {
        return std::nullopt;
      }
    }
  }
  return common;
}

// The pointer refers into one of the vectors, so adding, removing or moving effects can invalidate
// it.
EffectInstance* Clip::findEffect(const QString& instanceId) {
  for (EffectInstance& e : effects) {
    if (e.id == instanceId) return &e;
  }
  for (EffectInstance& e : audioEffects) {
    if (e.id == instanceId) return &e;
  }
  return nullptr;
}

const EffectInstance* Clip::findEffect(const QString& instanceId) const {
  // The shared search only reads, so casting const away changes nothing, and the result is const
  // again for the caller.
  return const_cast<Clip*>(this)->findEffect(instanceId);
}

EffectInstance* Clip::findEffectOfType(const QString& type) {
  for (EffectInstance& effect : effects)
    if (effect.type == type) return &effect;
  return nullptr;
}

const EffectInstance* Clip::findEffectOfType(const QString& type) const {
  return const_cast<Clip*>(this)->findEffectOfType(type);
}

void Clip::resetPlacement() {
  for (const char* prefix : {"transform.positionX", "transform.positionY", "transform.scaleX", "transform.scaleY",
                             "transform.rotation"})
    eraseKeyframesWithPrefix(keyframes, QLatin1String(prefix));
  transform.rotation = 0;
  transform.anchorX = 0;
  transform.anchorY = 0;
}

QString Clip::addEffect(const QString& type, const std::map<QString, double>& params, bool audio) {
  EffectInstance effect;
  effect.id = newId();
  effect.type = type;
  effect.params = params;
  (audio ? audioEffects : effects).push_back(effect);
  return effect.id;
}

bool Clip::removeEffect(const QString& instanceId) {
  auto hasId = [&](const EffectInstance& e) { return e.id == instanceId; };
  const std::size_t before = effects.size() + audioEffects.size();
  std::erase_if(effects, hasId);
  std::erase_if(audioEffects, hasId);
  if (effects.size() + audioEffects.size() == before) return false;
  // The closing dot keeps ids that merely begin alike apart: "fx.a1." does not match a track of
  // "fx.a12.".
  eraseKeyframesWithPrefix(keyframes, QStringLiteral("fx.") + instanceId + QLatin1Char('.'));
  return true;
}

bool Clip::moveEffect(const QString& instanceId, int index) {
  for (std::vector<EffectInstance>* list : {&effects, &audioEffects}) {
    const auto it =
        std::find_if(list->begin(), list->end(), [&](const EffectInstance& e) { return e.id == instanceId; });
    if (it == list->end()) continue;
    const int from = static_cast<int>(it - list->begin());
    // The index is the final position, counted after removal. Moving A to 2 in A B C first leaves
    // B C, then inserts at the end for B C A; the clamp keeps that insert position within the
    // shortened list.
    const int to = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
    if (from == to) return false;
    EffectInstance moved = std::move(*it);
    list->erase(it);
    list->insert(list->begin() + to, std::move(moved));
    return true;
  }
  return false;
}

int Clip::audioLookahead() const {
  int samples = 0;
  for (const EffectInstance& effect : audioEffects) {
    if (effect.enabled && effect.type == QLatin1String("audio.denoise")) samples += 1024;
  }
  return samples;
}

QString Clip::addMask(MaskShape shape, const std::vector<QPointF>& points) {
  Mask mask;
  mask.id = newId();
  // The lowest number no mask of the clip uses, so that a new mask never repeats a name after a
  // delete (sections remember their state by name, curves are listed by it).
  for (int n = 1;; ++n) {
    // With "Mask 1" and "Mask 3" present the new mask becomes "Mask 2".
    const QString name = tr("Mask %1").arg(n);
    if (std::none_of(masks.begin(), masks.end(), [&](const Mask& m) { return m.name == name; })) {
      mask.name = name;
      break;
    }
  }
  mask.shape = shape;
  // Points passed for other shapes are ignored.
  if (shape == MaskShape::Polygon || shape == MaskShape::Freehand) {
    mask.points =
        points.empty() ? std::vector<QPointF>{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}} : points;
  }
  masks.push_back(mask);
  return mask.id;
}

bool Clip::removeMask(const QString& maskId) {
  const std::size_t removed = std::erase_if(masks, [&](const Mask& m) { return m.id == maskId; });
  if (removed == 0) return false;
  eraseKeyframesWithPrefix(keyframes, QStringLiteral("mask.") + maskId + QLatin1Char('.'));
  return true;
}

// The fixed position moves along with the keys because transformAt() uses it for an axis without a
// track; an axis with keys is read from them instead. Adding the same amount to every key keeps
// the path's shape.
void Clip::shiftPath(double dx, double dy) {
  transform.positionX += dx;
  transform.positionY += dy;
  const auto shift = [this](const QString& id, double delta) {
    const auto track = keyframes.find(id);
    if (track == keyframes.end()) return;
    for (Keyframe& key : track->second) key.value += delta;
  };
  shift(param::PositionX, dx);
  shift(param::PositionY, dy);
}

}  // namespace kd
