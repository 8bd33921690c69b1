/*
 * Turns the nested parts of clips and tracks into JSON and back, with one writer and one reader
 * for each part. The writers store values as they stand and leave out a few keys at their default,
 * so ranges are enforced on reading. A reader fills a fresh struct key by key through the shared
 * JSON helpers, then applies a clamp or floor where the field has a limit. Elements keep their
 * file order, except keyframes, which may be sorted. A writer and its reader are tied only by key
 * names and shape words, which must change together.
 */
#include "model/io/clip_parts_json.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "model/easing.h"
#include "model/io/json_read.h"
#include "model/io/media_paths.h"

namespace kd {

namespace {

QLatin1String key(const char* name) {
  return QLatin1String(name);
}

// Rectangle has no case of its own: it and any value outside the enum take the default, the same
// shape that shapeFromText falls back to.
QString shapeText(MaskShape shape) {
  switch (shape) {
    case MaskShape::Ellipse:
      return QStringLiteral("ellipse");
    case MaskShape::Polygon:
      return QStringLiteral("polygon");
    case MaskShape::Freehand:
      return QStringLiteral("freehand");
    default:
      return QStringLiteral("rectangle");
  }
}

// The match is exact and case-sensitive, so "Ellipse", an empty text or an unknown word all give a
// rectangle.
MaskShape shapeFromText(const QString& text) {
  if (text == QLatin1String("ellipse")) return MaskShape::Ellipse;
  if (text == QLatin1String("polygon")) return MaskShape::Polygon;
  if (text == QLatin1String("freehand")) return MaskShape::Freehand;
  return MaskShape::Rectangle;
}

}  // namespace

QJsonObject writeClipAudioJson(const ClipAudio& audio) {
  QJsonObject object;
  object.insert(key("gainDb"), audio.gainDb);
  object.insert(key("pan"), audio.pan);
  object.insert(key("fadeIn"), audio.fadeIn);
  object.insert(key("fadeOut"), audio.fadeOut);
  // Left out at 0, which is also what the reader assumes for a missing key, so the value survives
  // the round trip.
  if (audio.duckDb < 0) object.insert(key("duckDb"), audio.duckDb);
  return object;
}

ClipAudio readClipAudioJson(const QJsonObject& object) {
  ClipAudio audio;
  // The default is used for a missing or mistyped value, the clamp for a number out of range: a
  // gain of 40 reads as 24, a gain of "40" as 0.
  audio.gainDb = clampJson(readJsonDouble(object.value(key("gainDb")), 0), -60, 24);
  audio.pan = clampJson(readJsonDouble(object.value(key("pan")), 0), -1, 1);
  // A negative fade becomes 0. So does one beyond the frame limit: 2e9 falls back to 0 and is not
  // cut to 1e9.
  audio.fadeIn = std::max<qint64>(0, readJsonFrames(object.value(key("fadeIn")), 0));
  audio.fadeOut = std::max<qint64>(0, readJsonFrames(object.value(key("fadeOut")), 0));
  audio.duckDb = clampJson(readJsonDouble(object.value(key("duckDb")), 0), -40, 0);
  return audio;
}

QJsonArray writeEffectJson(const std::vector<EffectInstance>& effects, const QString& projectFolder) {
  QJsonArray array;
  // An empty folder name would make this the current directory, so the folder is used only behind
  // the isEmpty test below.
  const QDir folder(projectFolder);
  for (const EffectInstance& effect : effects) {
    QJsonObject object;
    object.insert(key("id"), effect.id);
    object.insert(key("type"), effect.type);
    object.insert(key("enabled"), effect.enabled);
    object.insert(key("params"), writeNumberMapJson(effect.params));
    if (effect.timeAtStart != 0) object.insert(key("timeAtStart"), effect.timeAtStart);
    if (!effect.strings.empty()) {
      QJsonObject strings;
      QJsonObject relative;
      for (const auto& [name, value] : effect.strings) {
        strings.insert(name, value);
        // Every string setting passes this test, as nothing marks which ones are paths; plain
        // words count as relative and get no second form. With the folder /work/film, the value
        // /work/luts/a.cube also gets ../luts/a.cube.
        if (!projectFolder.isEmpty() && !value.isEmpty() && !QDir::isRelativePath(value))
          relative.insert(name, folder.relativeFilePath(value));
      }
      object.insert(key("strings"), strings);
      if (!relative.isEmpty()) object.insert(key("relativeStrings"), relative);
    }
    array.append(object);
  }
  return array;
}

std::vector<EffectInstance> readEffectJson(const QJsonArray& array, const QString& projectFolder) {
  std::vector<EffectInstance> effects;
  const QDir folder(projectFolder);
  for (const QJsonValue& element : array) {
    const QJsonObject object = element.toObject();
    EffectInstance effect;
    effect.type = readJsonString(object.value(key("type")));
    // An element that is no object reads as an empty one and is dropped here too, before an id is
    // made for it.
    if (effect.type.isEmpty()) continue;
    effect.id = readJsonId(object);
    effect.enabled = readJsonBool(object.value(key("enabled")), true);
    effect.params = readNumberMapJson(object.value(key("params")).toObject());
    effect.timeAtStart = readJsonFrames(object.value(key("timeAtStart")), 0);
    const QJsonObject strings = object.value(key("strings")).toObject();
    const QJsonObject relative = object.value(key("relativeStrings")).toObject();
    // The loop runs over "strings" alone, so a relative form without a stored value of the same
    // name is ignored.
    for (auto it = strings.begin(); it != strings.end(); ++it) {
      QString value = readJsonString(it.value());
      const QString rel = readJsonString(relative.value(it.key()));
      // The stored absolute path wins while it exists; the relative form only finds files again after
      // the project folder moved together with them.
      if (!rel.isEmpty() && !projectFolder.isEmpty() && !existsOnDisk(value)) {
        // cleanPath folds the parent steps: ../luts/a.cube under /new/film becomes
        // /new/luts/a.cube.
        const QString candidate = QDir::cleanPath(folder.absoluteFilePath(rel));
        // When neither file is found the stored path stays, so the setting is kept and saved again
        // as it was.
        if (existsOnDisk(candidate)) value = candidate;
      }
      effect.strings.emplace(it.key(), value);
    }
    effects.push_back(std::move(effect));
  }
  return effects;
}

QJsonArray writeMasksJson(const std::vector<Mask>& masks) {
  QJsonArray array;
  for (const Mask& mask : masks) {
    QJsonObject object;
    object.insert(key("id"), mask.id);
    object.insert(key("name"), mask.name);
    object.insert(key("shape"), shapeText(mask.shape));
    object.insert(key("enabled"), mask.enabled);
    object.insert(key("invert"), mask.invert);
    object.insert(key("x"), mask.x);
    object.insert(key("y"), mask.y);
    object.insert(key("w"), mask.w);
    object.insert(key("h"), mask.h);
    QJsonArray points;
    for (const QPointF& p : mask.points) points.append(QJsonArray{p.x(), p.y()});
    object.insert(key("points"), points);
    object.insert(key("offsetX"), mask.offsetX);
    object.insert(key("offsetY"), mask.offsetY);
    object.insert(key("feather"), mask.feather);
    object.insert(key("expansion"), mask.expansion);
    object.insert(key("opacity"), mask.opacity);
    array.append(object);
  }
  return array;
}

// No element is dropped: even one that is no object becomes an enabled rectangle with a new id and
// the default box.
std::vector<Mask> readMasksJson(const QJsonArray& array) {
  std::vector<Mask> masks;
  masks.reserve(array.size());
  for (const QJsonValue& element : array) {
    const QJsonObject object = element.toObject();
    Mask mask;
    mask.id = readJsonId(object);
    mask.name = readJsonString(object.value(key("name")));
    mask.shape = shapeFromText(readJsonString(object.value(key("shape"))));
    mask.enabled = readJsonBool(object.value(key("enabled")), true);
    mask.invert = readJsonBool(object.value(key("invert")), false);
    mask.x = readJsonDouble(object.value(key("x")), 0.25);
    mask.y = readJsonDouble(object.value(key("y")), 0.25);
    mask.w = readJsonDouble(object.value(key("w")), 0.5);
    mask.h = readJsonDouble(object.value(key("h")), 0.5);
    const QJsonArray points = object.value(key("points")).toArray();
    mask.points.reserve(points.size());
    for (const QJsonValue& p : points) {
      // A missing coordinate reads as 0, since at() past the end gives an undefined value: [3]
      // becomes (3, 0). The number of points therefore matches the file.
      const QJsonArray xy = p.toArray();
      mask.points.emplace_back(readJsonDouble(xy.at(0), 0), readJsonDouble(xy.at(1), 0));
    }
    mask.offsetX = readJsonDouble(object.value(key("offsetX")), 0);
    mask.offsetY = readJsonDouble(object.value(key("offsetY")), 0);
    // Feather has a floor but no ceiling, while offsets and expansion may be negative and are
    // taken as stored.
    mask.feather = std::max(0.0, readJsonDouble(object.value(key("feather")), 0));
    mask.expansion = readJsonDouble(object.value(key("expansion")), 0);
    mask.opacity = clampJson(readJsonDouble(object.value(key("opacity")), 1), 0, 1);
    masks.push_back(std::move(mask));
  }
  return masks;
}

QJsonArray writeTransitionsJson(const std::vector<Transition>& transitions) {
  QJsonArray array;
  for (const Transition& t : transitions) {
    QJsonObject object;
    object.insert(key("id"), t.id);
    object.insert(key("type"), t.type);
    object.insert(key("from"), t.from);
    object.insert(key("to"), t.to);
    object.insert(key("duration"), t.duration);
    object.insert(key("params"), writeNumberMapJson(t.params));
    object.insert(key("color"), t.color);
    array.append(object);
  }
  return array;
}

std::vector<Transition> readTransitionsJson(const QJsonArray& array) {
  std::vector<Transition> transitions;
  transitions.reserve(array.size());
  for (const QJsonValue& element : array) {
    const QJsonObject object = element.toObject();
    Transition t;
    t.id = readJsonId(object);
    // Unlike an effect, a transition without a type is kept, as a crossfade. The default covers
    // only a missing or mistyped value; a stored empty string stays empty.
    t.type = readJsonString(object.value(key("type")), QStringLiteral("crossfade"));
    t.from = readJsonString(object.value(key("from")));
    t.to = readJsonString(object.value(key("to")));
    const QJsonValue duration = object.value(key("duration"));
    const double d = duration.isDouble() ? duration.toDouble() : 30.0;
    // The limit is tested before rounding, which keeps llround within its range; the floor of 2
    // comes last. So 2.6 gives 3, 0 and -5 give 2, while 2e9 gives the default of 30.
    t.duration = std::isfinite(d) && std::fabs(d) <= 1e9 ? std::max<qint64>(2, std::llround(d)) : 30;
    t.params = readNumberMapJson(object.value(key("params")).toObject());
    t.color = readJsonString(object.value(key("color")), QStringLiteral("#000000"));
    transitions.push_back(std::move(t));
  }
  return transitions;
}

QJsonObject writeKeyframesJson(const KeyframeMap& keyframes) {
  QJsonObject object;
  for (const auto& [paramId, track] : keyframes) {
    if (track.empty()) continue;
    QJsonArray keys;
    for (const Keyframe& k : track) {
      QJsonArray entry{QJsonValue(k.frame), k.value, easingId(k.easing)};
      // An entry has three elements, or seven for Bezier. Handles set on a key with another easing
      // are not stored and come back as defaults.
      if (k.easing == Easing::Bezier) {
        entry.append(k.handles.x1);
        entry.append(k.handles.y1);
        entry.append(k.handles.x2);
        entry.append(k.handles.y2);
      }
      keys.append(entry);
    }
    object.insert(paramId, keys);
  }
  return object;
}

namespace {

// Sorts keys by frame, keeping only the last (in the given order) of the keys on each frame.
void keepLastOfEachFrame(std::vector<Keyframe>& keys) {
  // The sort must be stable: keys on one frame keep their given order, and the loop below relies
  // on that to find the last one.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
  // Compacts in place, with out never ahead of it, so no unread key is overwritten. Frames 10a,
  // 5b, 10c sort to 5b, 10a, 10c; 10a is skipped because the next key shares its frame, 10c moves
  // into its slot, and the erase leaves 5b, 10c.
  auto out = keys.begin();
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    const auto next = std::next(it);
    if (next != keys.end() && next->frame == it->frame) continue;
    if (out != it) *out = *it;
    ++out;
  }
  keys.erase(out, keys.end());
}

}  // namespace

// Reads each parameter's keys in file order, dropping unusable entries one by one, and sorts only
// when the order requires it. A parameter left without keys gets no track, just as the writer
// leaves out empty ones.
KeyframeMap readKeyframesJson(const QJsonObject& object) {
  KeyframeMap keyframes;
  for (auto it = object.begin(); it != object.end(); ++it) {
    KeyframeTrack track;
    const QJsonArray keys = it.value().toArray();
    track.keys.reserve(keys.size());
    bool ascending = true;
    for (const QJsonValue& element : keys) {
      const QJsonArray entry = element.toArray();
      if (entry.size() < 2 || !entry.at(0).isDouble() || !entry.at(1).isDouble()) continue;
      const double frame = entry.at(0).toDouble();
      const double value = entry.at(1).toDouble();
      // The bound must come before llround, whose result is unspecified for numbers that do not
      // fit.
      if (!std::isfinite(frame) || !std::isfinite(value) || std::fabs(frame) > 1e9) continue;
      Keyframe k;
      k.frame = std::llround(frame);
      k.value = value;
      k.easing = easingFromId(readJsonString(entry.at(2)));
      // With fewer than seven elements the key stays Bezier and keeps its default handles. In a
      // full entry, each handle number that is mistyped keeps its own default.
      if (k.easing == Easing::Bezier && entry.size() >= 7) {
        k.handles.x1 = readJsonDouble(entry.at(3), k.handles.x1);
        k.handles.y1 = readJsonDouble(entry.at(4), k.handles.y1);
        k.handles.x2 = readJsonDouble(entry.at(5), k.handles.x2);
        k.handles.y2 = readJsonDouble(entry.at(6), k.handles.y2);
        k.handles = clampBezierHandles(k.handles);
      }
      // Compares rounded frames and strictly, so a repeated frame also clears the flag: 10.2 and
      // 10.4 both become 10 and need the clean-up. Dropped entries do not count.
      ascending = ascending && (track.keys.empty() || track.keys.back().frame < k.frame);
      track.keys.push_back(k);
    }
    // Keys come in ascending order from our own files; others are sorted once here, and of keys on one
    // frame the last in the file wins, as set() would have it: linear-logarithmic in the keys, where
    // putting each key in place would be quadratic.
    if (!ascending) keepLastOfEachFrame(track.keys);
    if (!track.empty()) keyframes.emplace(it.key(), std::move(track));
  }
  return keyframes;
}

}  // namespace kd
