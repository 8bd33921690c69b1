/*
 * Turns a clip into a JSON object and back, and rebuilds a track's clips from a JSON array. The
 * writer leaves out many values that are at their defaults; the readers start from a
 * default-constructed struct, so a missing key mostly keeps the default. readTrackClipsJson reads
 * each clip with readClipJson, drops the unusable ones and sorts the rest. Only if the track is
 * still not valid does it lay the clips down one by one with placeOnTop, where a later clip wins
 * over those already placed. Problems become translated notes for the caller, not a failure.
 */
#include "model/io/clip_json.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/core/translation.h"
#include "model/io/clip_parts_json.h"
#include "model/io/json_read.h"
#include "model/io/style_json.h"

namespace kd {

namespace {

QLatin1String key(const char* name) {
  return QLatin1String(name);
}

// Media has no text: writeClipJson leaves the key out for it, and kindFromText reads a missing key
// as Media.
QString kindText(ClipKind kind) {
  switch (kind) {
    case ClipKind::Text:
      return QStringLiteral("text");
    case ClipKind::Adjustment:
      return QStringLiteral("adjustment");
    case ClipKind::Element:
      return QStringLiteral("element");
    case ClipKind::Compound:
      return QStringLiteral("compound");
    default:
      return QString();
  }
}

// An unknown text also gives Media, so such a clip still has to pass the media id check in
// readTrackClipsJson.
ClipKind kindFromText(const QString& text) {
  if (text == QLatin1String("text")) return ClipKind::Text;
  if (text == QLatin1String("adjustment")) return ClipKind::Adjustment;
  if (text == QLatin1String("element")) return ClipKind::Element;
  if (text == QLatin1String("compound")) return ClipKind::Compound;
  return ClipKind::Media;
}

// "#" and six hexadecimal digits, nothing after them (a pattern's "$" would let a newline through).
bool isHexColour(const QString& text) {
  // The exact length is settled first, so the loop may index up to 6.
  if (text.size() != 7 || text.at(0) != QLatin1Char('#')) return false;
  for (int i = 1; i < 7; ++i) {
    const QChar c = text.at(i);
    const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                     (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                     (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    if (!hex) return false;
  }
  return true;
}

QJsonObject writeTransformJson(const Transform& t) {
  QJsonObject o;
  o.insert(key("positionX"), t.positionX);
  o.insert(key("positionY"), t.positionY);
  o.insert(key("scaleX"), t.scaleX);
  o.insert(key("scaleY"), t.scaleY);
  o.insert(key("rotation"), t.rotation);
  o.insert(key("anchorX"), t.anchorX);
  o.insert(key("anchorY"), t.anchorY);
  o.insert(key("opacity"), t.opacity);
  if (t.flipH) o.insert(key("flipH"), true);
  if (t.flipV) o.insert(key("flipV"), true);
  return o;
}

Transform readTransformJson(const QJsonObject& o) {
  Transform t;
  t.positionX = readJsonDouble(o.value(key("positionX")), t.positionX);
  t.positionY = readJsonDouble(o.value(key("positionY")), t.positionY);
  t.scaleX = readJsonDouble(o.value(key("scaleX")), t.scaleX);
  t.scaleY = readJsonDouble(o.value(key("scaleY")), t.scaleY);
  t.rotation = readJsonDouble(o.value(key("rotation")), t.rotation);
  t.anchorX = readJsonDouble(o.value(key("anchorX")), t.anchorX);
  t.anchorY = readJsonDouble(o.value(key("anchorY")), t.anchorY);
  // Opacity is the one number here that is held to a range; the others are taken as readJsonDouble
  // gives them.
  t.opacity = clampJson(readJsonDouble(o.value(key("opacity")), t.opacity), 0, 1);
  t.flipH = readJsonBool(o.value(key("flipH")), t.flipH);
  t.flipV = readJsonBool(o.value(key("flipV")), t.flipV);
  return t;
}

QJsonObject writeElementJson(const ClipElement& e) {
  QJsonObject o;
  o.insert(key("id"), e.id);
  o.insert(key("color"), e.color);
  o.insert(key("text"), e.text);
  if (!e.group.isEmpty()) o.insert(key("group"), e.group);
  if (e.silent) o.insert(key("silent"), true);
  return o;
}

ClipElement readElementJson(const QJsonObject& o) {
  ClipElement e;
  e.id = readJsonString(o.value(key("id")));
  e.color = readJsonString(o.value(key("color")));
  // A malformed colour is emptied instead of costing the whole element. The limits below count
  // UTF-16 units.
  if (!isHexColour(e.color)) e.color.clear();
  e.text = readJsonString(o.value(key("text"))).left(200);
  e.group = readJsonString(o.value(key("group"))).left(100);
  e.silent = readJsonBool(o.value(key("silent")), e.silent);
  return e;
}

// Decides whether writeClipJson leaves the cutout out. An omitted cutout comes back as Clip's own
// default, so these numbers must match the defaults of CutoutSettings, and a new field must be
// added here or its changes are lost while the rest is at default. A switched-off cutout with,
// say, blur 30 is not default, so its settings survive saving.
bool cutoutIsDefault(const CutoutSettings& c) {
  return !c.enabled && c.background != CutoutBackground::Blurred && c.edgeSoftness == 2 && c.edgeShift == 0 &&
         c.steadiness == 1 && c.blur == 24 && c.subject == CutoutSubject::People && c.points.empty() &&
         c.objectAt == 0;
}

QJsonObject writeCutoutJson(const CutoutSettings& c) {
  QJsonObject o;
  o.insert(key("enabled"), c.enabled);
  o.insert(key("background"),
           c.background == CutoutBackground::Blurred ? QStringLiteral("blurred") : QStringLiteral("removed"));
  o.insert(key("edgeSoftness"), c.edgeSoftness);
  o.insert(key("edgeShift"), c.edgeShift);
  o.insert(key("steadiness"), c.steadiness);
  o.insert(key("blur"), c.blur);
  // Points and objectAt go with the Object subject only. For another subject all three keys are
  // missing, and readCutoutJson then does not look at points either.
  if (c.subject == CutoutSubject::Object) {
    o.insert(key("subject"), QStringLiteral("object"));
    QJsonArray points;
    for (const CutoutPoint& p : c.points) {
      QJsonObject point;
      point.insert(key("x"), p.x);
      point.insert(key("y"), p.y);
      point.insert(key("keep"), p.keep);
      points.append(point);
    }
    o.insert(key("points"), points);
    o.insert(key("objectAt"), c.objectAt);
  }
  return o;
}

CutoutSettings readCutoutJson(const QJsonObject& o) {
  CutoutSettings c;
  c.enabled = readJsonBool(o.value(key("enabled")), c.enabled);
  c.background = readJsonString(o.value(key("background"))) == QLatin1String("blurred")
                     ? CutoutBackground::Blurred
                     : CutoutBackground::Removed;
  // The fallbacks 2, 0, 1 and 24 are the same numbers that cutoutIsDefault compares with; change
  // them together.
  c.edgeSoftness = clampJson(readJsonDouble(o.value(key("edgeSoftness")), 2), 0, 50);
  c.edgeShift = clampJson(readJsonDouble(o.value(key("edgeShift")), 0), -50, 50);
  c.steadiness = std::clamp(readJsonInt(o.value(key("steadiness")), 1), 0, 2);
  c.blur = clampJson(readJsonDouble(o.value(key("blur")), 24), 0, 200);
  if (readJsonString(o.value(key("subject"))) == QLatin1String("object")) {
    c.subject = CutoutSubject::Object;
    for (const QJsonValue& value : o.value(key("points")).toArray()) {
      const QJsonObject p = value.toObject();
      CutoutPoint point;
      point.x = clampJson(readJsonDouble(p.value(key("x")), 0.5), 0, 1);
      point.y = clampJson(readJsonDouble(p.value(key("y")), 0.5), 0, 1);
      point.keep = readJsonBool(p.value(key("keep")), point.keep);
      c.points.push_back(point);
    }
    // Read as a double and cut to a whole number, so 12.9 becomes 12. The range test has to come
    // before the cast, which is undefined for a value that does not fit; negative values and NaN
    // fail the test and give 0.
    const double at = std::trunc(readJsonDouble(o.value(key("objectAt")), 0));
    // 2^63 itself does not fit; anything below it does.
    c.objectAt = at >= 0 && at < 9223372036854775808.0 ? static_cast<qint64>(at) : 0;
  }
  return c;
}

// Each entry is a pair [frame, speed]; anything without exactly two values is skipped. A frame
// that is no number counts as 0 and such a speed as 1. Speeds of 0 or below drop the point, while
// other speeds are pulled into 0.1 to 10: [30, 25] becomes speed 10 at frame 30.
std::vector<SpeedRampPoint> readSpeedRampJson(const QJsonArray& array) {
  std::vector<SpeedRampPoint> points;
  for (const QJsonValue& value : array) {
    const QJsonArray pair = value.toArray();
    if (pair.size() != 2) continue;
    const double frame = pair.at(0).isDouble() ? pair.at(0).toDouble() : 0.0;
    const double speed = pair.at(1).isDouble() ? pair.at(1).toDouble() : 1.0;
    if (!std::isfinite(frame) || !std::isfinite(speed) || speed <= 0) continue;
    points.push_back(SpeedRampPoint{frame, clampJson(speed, 0.1, 10)});
  }
  // The finite check above matters here, as a NaN frame would break the ordering the sort relies
  // on. Being stable, it keeps points of the same frame in file order.
  std::stable_sort(points.begin(), points.end(),
                   [](const SpeedRampPoint& a, const SpeedRampPoint& b) { return a.frame < b.frame; });
  return points;
}

// Out-of-range speeds are reset, not clamped: 150 and 0.005 both become 1, while 0.01 and 100
// stay. Exactly 0 is let through as a value of its own.
double correctedSpeed(double speed) {
  if (speed == 0) return 0;
  if (speed < 0.01 || speed > 100) return 1;  // negative speeds fall here too
  return speed;
}

// Puts one clip onto a track whose clips are sorted and free of overlaps, clearing its frames first.
// Only the clips that meet [start, end) can change, so clearRange runs on those alone (`scratch` holds
// them); the result equals clearing the whole track and sorting it again.
void placeOnTop(std::vector<Clip>& placed, Clip clip, const FrameRate& rate, Track& scratch) {
  // Copied out because clip may be moved from inside the loop below, which goes on comparing with
  // start. Example: with [0, 100) and [100, 200) placed and a new clip at [50, 120), both old
  // clips are taken out, cleared to [0, 50) and [120, 200), and put back with the new one between
  // them.
  const qint64 start = clip.start;
  const qint64 end = clip.end();
  // Both binary searches depend on placed being sorted and free of overlaps, since only then do
  // the ends rise along with the starts. A clip that merely touches the new one, ending at start
  // or starting at end, stays outside the range.
  auto first =
      std::partition_point(placed.begin(), placed.end(), [&](const Clip& c) { return c.end() <= start; });
  auto last = std::partition_point(first, placed.end(), [&](const Clip& c) { return c.start < end; });
  // assign replaces whatever the previous call left in scratch, which is why one scratch track can
  // serve all clips.
  scratch.clips.assign(std::make_move_iterator(first), std::make_move_iterator(last));
  // The moved-from clips are taken out at once; `at` is the index of the gap that the middle part
  // fills again.
  const auto at = placed.erase(first, last) - placed.begin();
  scratch.clearRange(start, end, rate, {});
  // What is left of the cleared clips lies before start or from end on, in order.
  std::vector<Clip> middle;
  middle.reserve(scratch.clips.size() + 1);
  // Guards against inserting twice, and so against reading or moving clip again once it has been
  // moved from.
  bool inserted = false;
  for (Clip& piece : scratch.clips) {
    if (!inserted && piece.start >= start) {
      middle.push_back(std::move(clip));
      inserted = true;
    }
    middle.push_back(std::move(piece));
  }
  // Reached when no piece lies behind the new clip, which includes the case that it met no placed
  // clip at all.
  if (!inserted) middle.push_back(std::move(clip));
  placed.insert(placed.begin() + at, std::make_move_iterator(middle.begin()),
                std::make_move_iterator(middle.end()));
}

}  // namespace

QJsonObject writeClipJson(const Clip& clip, const QString& projectFolder) {
  QJsonObject o;
  // The keys from id to volume are written for every clip; those after them only when there is
  // something to say.
  o.insert(key("id"), clip.id);
  o.insert(key("mediaId"), clip.mediaId);
  o.insert(key("name"), clip.name);
  o.insert(key("start"), clip.start);
  o.insert(key("duration"), clip.duration);
  o.insert(key("sourceInUs"), clip.sourceInUs);
  o.insert(key("speed"), clip.speed);
  o.insert(key("enabled"), clip.enabled);
  o.insert(key("volume"), clip.volume);
  if (!clip.linkId.isEmpty()) o.insert(key("linkId"), clip.linkId);
  if (clip.reverse) o.insert(key("reverse"), true);
  if (clip.keepPitch) o.insert(key("keepPitch"), true);
  if (clip.slowMotion != SlowMotion::Off)
    o.insert(key("slowMotion"),
             clip.slowMotion == SlowMotion::Blend ? QStringLiteral("blend") : QStringLiteral("newFrames"));
  if (clip.followsObject) o.insert(key("followsObject"), true);
  if (!clip.speedRamp.empty()) {
    QJsonArray ramp;
    // Frame first, then speed, the order readSpeedRampJson expects.
    for (const SpeedRampPoint& p : clip.speedRamp) ramp.append(QJsonArray{p.frame, p.speed});
    o.insert(key("speedRamp"), ramp);
  }
  if (!clip.blendMode.isEmpty()) o.insert(key("blendMode"), clip.blendMode);
  if (!clip.transform.isIdentity()) o.insert(key("transform"), writeTransformJson(clip.transform));
  if (clip.kind != ClipKind::Media) o.insert(key("kind"), kindText(clip.kind));
  // Only the data of the clip's own kind is saved; a text style held by an Element clip, for
  // example, is not written.
  switch (clip.kind) {
    case ClipKind::Text:
      o.insert(key("text"), writeTextStyleJson(clip.text));
      break;
    case ClipKind::Element:
      o.insert(key("element"), writeElementJson(clip.element));
      break;
    case ClipKind::Compound:
      o.insert(key("compound"), clip.compound);
      if (clip.angle != 0) o.insert(key("angle"), clip.angle);
      break;
    default:
      break;
  }
  const ClipAudio& a = clip.audio;
  // A field added to ClipAudio must join this test, or its value is lost whenever these five are
  // 0.
  if (a.gainDb != 0 || a.pan != 0 || a.fadeIn != 0 || a.fadeOut != 0 || a.duckDb != 0)
    o.insert(key("audio"), writeClipAudioJson(a));
  if (!clip.effects.empty()) o.insert(key("effects"), writeEffectJson(clip.effects, projectFolder));
  if (!clip.audioEffects.empty())
    o.insert(key("audioEffects"), writeEffectJson(clip.audioEffects, projectFolder));
  if (!clip.masks.empty()) o.insert(key("masks"), writeMasksJson(clip.masks));
  if (!cutoutIsDefault(clip.cutout)) o.insert(key("cutout"), writeCutoutJson(clip.cutout));
  if (!clip.keyframes.empty()) {
    const QJsonObject keys = writeKeyframesJson(clip.keyframes);
    // The writer can return an empty object even for keyframes that are not empty; the key is left
    // out then.
    if (!keys.isEmpty()) o.insert(key("keyframes"), keys);
  }
  if (clip.animationRepeat > 0) o.insert(key("animationRepeat"), clip.animationRepeat);
  if (clip.timeAtStart != 0) o.insert(key("timeAtStart"), clip.timeAtStart);
  return o;
}

// Gives the same QJsonObject as writeClipJson, not serialised text.
QJsonObject clipJsonBytes(const Clip& clip, const QString& projectFolder) {
  return writeClipJson(clip, projectFolder);
}

Clip readClipJson(const QJsonObject& o, const QString& projectFolder) {
  Clip clip;
  clip.id = readJsonString(o.value(key("id")));
  clip.mediaId = readJsonString(o.value(key("mediaId")));
  clip.name = readJsonString(o.value(key("name")));
  // The fallback is negative on purpose of the check in readTrackClipsJson: a clip without a start
  // is dropped there instead of landing on frame 0.
  clip.start = readJsonInt64(o.value(key("start")), -1, 1e9);
  clip.duration = readJsonInt64(o.value(key("duration")), clip.duration, 1e9);
  clip.sourceInUs = readJsonInt64(o.value(key("sourceInUs")), clip.sourceInUs, 1e13);
  // Not limited here; readTrackClipsJson applies correctedSpeed afterwards, so a direct caller
  // gets the speed as read.
  clip.speed = readJsonDouble(o.value(key("speed")), clip.speed);
  clip.enabled = readJsonBool(o.value(key("enabled")), clip.enabled);
  clip.volume = clampJson(readJsonDouble(o.value(key("volume")), clip.volume), 0, 4);
  clip.linkId = readJsonString(o.value(key("linkId")));
  clip.reverse = readJsonBool(o.value(key("reverse")), clip.reverse);
  clip.keepPitch = readJsonBool(o.value(key("keepPitch")), clip.keepPitch);
  const QString slow = readJsonString(o.value(key("slowMotion")));
  clip.slowMotion = slow == QLatin1String("blend")       ? SlowMotion::Blend
                    : slow == QLatin1String("newFrames") ? SlowMotion::NewFrames
                                                         : SlowMotion::Off;
  clip.followsObject = readJsonBool(o.value(key("followsObject")), clip.followsObject);
  clip.speedRamp = readSpeedRampJson(o.value(key("speedRamp")).toArray());
  clip.blendMode = readJsonString(o.value(key("blendMode")));
  clip.transform = readTransformJson(o.value(key("transform")).toObject());
  clip.kind = kindFromText(readJsonString(o.value(key("kind"))));
  // The media check in readTrackClipsJson looks at Media clips only, so an id kept on another kind
  // would go through unchecked.
  if (clip.kind != ClipKind::Media) clip.mediaId.clear();
  switch (clip.kind) {
    case ClipKind::Text:
      clip.text = readTextStyleJson(o.value(key("text")).toObject());
      break;
    case ClipKind::Element:
      clip.element = readElementJson(o.value(key("element")).toObject());
      break;
    case ClipKind::Compound: {
      clip.compound = readJsonString(o.value(key("compound")));
      const int angle = readJsonInt(o.value(key("angle")), 0);
      // -1 is kept as a special value; the rest is held to 0 to 63, so -5 gives 0 and 70 gives 63.
      clip.angle = angle == -1 ? -1 : std::clamp(angle, 0, 63);
      break;
    }
    default:
      break;
  }
  clip.audio = readClipAudioJson(o.value(key("audio")).toObject());
  clip.effects = readEffectJson(o.value(key("effects")).toArray(), projectFolder);
  clip.audioEffects = readEffectJson(o.value(key("audioEffects")).toArray(), projectFolder);
  clip.masks = readMasksJson(o.value(key("masks")).toArray());
  const QJsonObject cutout = o.value(key("cutout")).toObject();
  // Without this test a missing cutout would be built from the fallbacks in readCutoutJson instead
  // of keeping Clip's default.
  if (!cutout.isEmpty()) clip.cutout = readCutoutJson(cutout);
  clip.keyframes = readKeyframesJson(o.value(key("keyframes")).toObject());
  clip.animationRepeat = std::max<qint64>(0, readJsonFrames(o.value(key("animationRepeat")), 0));
  clip.timeAtStart = readJsonFrames(o.value(key("timeAtStart")), clip.timeAtStart);
  return clip;
}

void readTrackClipsJson(const QJsonArray& clips, const ClipReadContext& context, Track& track,
                        QStringList& notes) {
  track.clips.clear();
  track.clips.reserve(clips.size());
  for (const QJsonValue& value : clips) {
    Clip clip = readClipJson(value.toObject(), context.projectFolder);
    // Catches array entries that are no objects too: they read as an empty object, which has no id
    // and a start of -1.
    if (clip.id.isEmpty() || clip.duration <= 0 || clip.start < 0) {
      notes.append(tr("Removed an invalid clip on track %1 (bad position or duration).").arg(track.name));
      continue;
    }
    // Without a set of media ids every Media clip is dropped; the other kinds do not need one.
    if (clip.kind == ClipKind::Media && (!context.mediaIds || !context.mediaIds->contains(clip.mediaId))) {
      notes.append(tr("Removed clip \"%1\" on track %2: it references media that is not in the project.")
                       .arg(clip.name, track.name));
      continue;
    }
    clip.speed = correctedSpeed(clip.speed);
    track.clips.push_back(std::move(clip));
  }

  // Sorting comes first because file order means nothing here: clips that are only out of order
  // need no repair and no note.
  track.sortClips();
  if (track.clipsAreValid()) return;

  notes.append(tr("Track %1 contained overlapping clips; overlaps were resolved.").arg(track.name));
  std::vector<Clip> sorted = std::move(track.clips);
  track.clips.clear();
  // The limit is applied only on this repair path, and after the sort, so the clips cut off are
  // those at the end of the track.
  if (sorted.size() > std::size_t(kMaxClipsPerTrack)) {
    notes.append(tr("Only the first %1 clips of track %2 were kept.")
                     .arg(QString::number(kMaxClipsPerTrack), track.name));
    sorted.erase(sorted.begin() + kMaxClipsPerTrack, sorted.end());
  }
  Track scratch(track.kind, 0);
  std::vector<Clip> placed;
  placed.reserve(sorted.size() + 16);
  // In sorted order the clip that starts later wins: [0, 100) followed by [60, 90) leaves the
  // first clip only outside 60 to 90. Each call keeps placed sorted and free of overlaps, as the
  // next one requires, so no final sort is needed.
  for (Clip& clip : sorted) placeOnTop(placed, std::move(clip), context.mainRate, scratch);
  track.clips = std::move(placed);
}

}  // namespace kd
