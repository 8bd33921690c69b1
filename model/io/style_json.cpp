/*
 * Converts text styles, caption styles and subtitle tracks to and from JSON. A style is read by
 * starting from a default-constructed struct and letting Reader overwrite one field after another,
 * so missing members keep their defaults and numbers are brought into range. The writers rely on
 * this and leave out some members that hold nothing or equal the default. Subtitle tracks build on
 * the caption style, one for the track and optionally one per item, and their items are filtered
 * before the track receives them.
 */
#include "model/io/style_json.h"

#include <algorithm>
#include <cmath>

#include "model/io/json_read.h"

namespace kd {

namespace {

QLatin1String key(const char* name) {
  return QLatin1String(name);
}

// One reader per value kind, each falling back to the field's current (default) value.
struct Reader {
  // Held by reference, so the JSON object must outlive the Reader; both users pass their own
  // parameter.
  const QJsonObject& object;

  // The field is the fallback as well as the target, so it must hold its default before the call.
  void text(const char* name, QString& field) const {
    field = readJsonString(object.value(key(name)), field);
  }
  void flag(const char* name, bool& field) const { field = readJsonBool(object.value(key(name)), field); }
  // The bounds also apply to the fallback: a default outside lo to hi would be changed even when
  // the member is missing.
  void number(const char* name, double& field, double lo, double hi) const {
    field = clampJson(readJsonDouble(object.value(key(name)), field), lo, hi);
  }
  void whole(const char* name, int& field, int lo, int hi) const {
    field = std::clamp(readJsonInt(object.value(key(name)), field), lo, hi);
  }
};

}  // namespace

QJsonObject writeTextStyleJson(const TextStyle& s) {
  // A default style to compare against, so that the colours and duration below are written only
  // when changed.
  const TextStyle d;
  QJsonObject o;
  o.insert(key("text"), s.text);
  o.insert(key("fontFamily"), s.fontFamily);
  o.insert(key("fontSize"), s.fontSize);
  o.insert(key("weight"), s.weight);
  o.insert(key("italic"), s.italic);
  o.insert(key("color"), s.color);
  o.insert(key("alignment"), static_cast<int>(s.alignment));
  o.insert(key("letterSpacing"), s.letterSpacing);
  o.insert(key("lineHeight"), s.lineHeight);
  o.insert(key("outlineWidth"), s.outlineWidth);
  o.insert(key("outlineColor"), s.outlineColor);
  o.insert(key("shadow"), s.shadow);
  o.insert(key("shadowColor"), s.shadowColor);
  o.insert(key("shadowOffsetX"), s.shadowOffsetX);
  o.insert(key("shadowOffsetY"), s.shadowOffsetY);
  o.insert(key("shadowBlur"), s.shadowBlur);
  o.insert(key("shadowOpacity"), s.shadowOpacity);
  o.insert(key("background"), s.background);
  o.insert(key("backgroundColor"), s.backgroundColor);
  o.insert(key("backgroundOpacity"), s.backgroundOpacity);
  o.insert(key("backgroundPadding"), s.backgroundPadding);
  // From here on a member is written only when it is on, non-empty, above zero or different from
  // the default. A missing member reads as the TextStyle default, so changing such a default also
  // changes how files without the member are read.
  if (s.gradient) o.insert(key("gradient"), true);
  if (s.gradientColor != d.gradientColor) o.insert(key("gradientColor"), s.gradientColor);
  if (s.depth > 0) o.insert(key("depth"), s.depth);
  if (s.depthColor != d.depthColor) o.insert(key("depthColor"), s.depthColor);
  if (!s.letterAnim.isEmpty()) o.insert(key("letterAnim"), s.letterAnim);
  if (s.letterAnimDuration != d.letterAnimDuration) o.insert(key("letterAnimDuration"), s.letterAnimDuration);
  if (s.letterAnimOut) o.insert(key("letterAnimOut"), true);
  return o;
}

TextStyle readTextStyleJson(const QJsonObject& object) {
  TextStyle s;
  const Reader r{object};
  r.text("text", s.text);
  r.text("fontFamily", s.fontFamily);
  r.number("fontSize", s.fontSize, 1, 2000);
  r.whole("weight", s.weight, 100, 900);
  r.flag("italic", s.italic);
  r.text("color", s.color);
  // The enum passes through an int so that it can be clamped before the cast back: a stored 7
  // becomes 2. A further enumerator above 2 would need the upper bound raised, or it would be read
  // as 2.
  int alignment = static_cast<int>(s.alignment);
  r.whole("alignment", alignment, 0, 2);
  s.alignment = static_cast<TextAlignment>(alignment);
  r.number("letterSpacing", s.letterSpacing, -200, 2000);
  r.number("lineHeight", s.lineHeight, 0.3, 10);
  r.number("outlineWidth", s.outlineWidth, 0, 400);
  r.text("outlineColor", s.outlineColor);
  r.flag("gradient", s.gradient);
  r.text("gradientColor", s.gradientColor);
  r.number("depth", s.depth, 0, 400);
  r.text("depthColor", s.depthColor);
  r.flag("shadow", s.shadow);
  r.text("shadowColor", s.shadowColor);
  r.number("shadowOffsetX", s.shadowOffsetX, -1000, 1000);
  r.number("shadowOffsetY", s.shadowOffsetY, -1000, 1000);
  r.number("shadowBlur", s.shadowBlur, 0, 1000);
  r.number("shadowOpacity", s.shadowOpacity, 0, 1);
  r.flag("background", s.background);
  r.text("backgroundColor", s.backgroundColor);
  r.number("backgroundOpacity", s.backgroundOpacity, 0, 1);
  r.number("backgroundPadding", s.backgroundPadding, 0, 2000);
  r.text("letterAnim", s.letterAnim);
  // The lower bound keeps the duration above zero: a stored 0 becomes 0.1.
  r.number("letterAnimDuration", s.letterAnimDuration, 0.1, 30);
  r.flag("letterAnimOut", s.letterAnimOut);
  return s;
}

QJsonObject writeCaptionStyleJson(const CaptionStyle& s) {
  const CaptionStyle d;
  QJsonObject o;
  o.insert(key("fontFamily"), s.fontFamily);
  o.insert(key("fontSize"), s.fontSize);
  o.insert(key("color"), s.color);
  o.insert(key("outlineWidth"), s.outlineWidth);
  o.insert(key("outlineColor"), s.outlineColor);
  o.insert(key("background"), s.background);
  o.insert(key("backgroundColor"), s.backgroundColor);
  o.insert(key("backgroundOpacity"), s.backgroundOpacity);
  o.insert(key("position"), static_cast<int>(s.position));
  o.insert(key("marginV"), s.marginV);
  o.insert(key("bold"), s.bold);
  o.insert(key("italic"), s.italic);
  // The same rule as in writeTextStyleJson: left-out members come back as the CaptionStyle
  // defaults, so those defaults are part of the file format.
  if (!s.animation.isEmpty()) o.insert(key("animation"), s.animation);
  if (s.highlightColor != d.highlightColor) o.insert(key("highlightColor"), s.highlightColor);
  if (s.uppercase) o.insert(key("uppercase"), true);
  if (s.keyColor != d.keyColor) o.insert(key("keyColor"), s.keyColor);
  if (s.shadow > 0) o.insert(key("shadow"), s.shadow);
  if (s.glow) o.insert(key("glow"), true);
  return o;
}

CaptionStyle readCaptionStyleJson(const QJsonObject& object) {
  CaptionStyle s;
  const Reader r{object};
  r.text("fontFamily", s.fontFamily);
  // The lower bound is 4 here but 1 in the text style, so a size of 2 survives there and becomes 4
  // here.
  r.number("fontSize", s.fontSize, 4, 2000);
  r.text("color", s.color);
  r.number("outlineWidth", s.outlineWidth, 0, 400);
  r.text("outlineColor", s.outlineColor);
  r.flag("background", s.background);
  r.text("backgroundColor", s.backgroundColor);
  r.number("backgroundOpacity", s.backgroundOpacity, 0, 1);
  int position = static_cast<int>(s.position);
  // Clamped to 0 to 2 before the cast, as with the text alignment; new positions need a higher
  // bound.
  r.whole("position", position, 0, 2);
  s.position = static_cast<CaptionPosition>(position);
  // A margin of 0.6 becomes 0.45.
  r.number("marginV", s.marginV, 0, 0.45);
  r.flag("bold", s.bold);
  r.flag("italic", s.italic);
  r.text("animation", s.animation);
  r.text("highlightColor", s.highlightColor);
  r.flag("uppercase", s.uppercase);
  r.text("keyColor", s.keyColor);
  // A number here, whereas the text style stores a flag under the same member name; the two
  // objects are not interchangeable.
  r.number("shadow", s.shadow, 0, 0.5);
  r.flag("glow", s.glow);
  return s;
}

QJsonArray writeSubtitleTracksJson(const std::vector<SubtitleTrack>& tracks) {
  QJsonArray array;
  for (const SubtitleTrack& track : tracks) {
    QJsonObject t;
    t.insert(key("id"), track.id);
    t.insert(key("name"), track.name);
    t.insert(key("language"), track.language);
    t.insert(key("hidden"), track.hidden);
    t.insert(key("locked"), track.locked);
    t.insert(key("style"), writeCaptionStyleJson(track.style));
    QJsonArray items;
    for (const SubtitleItem& item : track.items) {
      QJsonObject i;
      i.insert(key("id"), item.id);
      i.insert(key("start"), item.start);
      i.insert(key("end"), item.end);
      i.insert(key("text"), item.text);
      // hasOwnStyle has no member of its own: the presence of "style" stands for it, so the style
      // is written even when it equals the track's.
      if (item.hasOwnStyle) i.insert(key("style"), writeCaptionStyleJson(item.style));
      // Empty lists are left out and read back as empty, since a missing member gives an empty
      // array.
      if (!item.words.empty()) {
        QJsonArray words;
        for (qint64 w : item.words) words.append(w);
        i.insert(key("words"), words);
      }
      if (!item.unsure.empty()) {
        QJsonArray unsure;
        for (int u : item.unsure) unsure.append(u);
        i.insert(key("unsure"), unsure);
      }
      if (!item.key.isEmpty()) i.insert(key("key"), QJsonArray::fromStringList(item.key));
      if (!item.madeBy.isEmpty()) i.insert(key("madeBy"), item.madeBy);
      items.append(i);
    }
    t.insert(key("items"), items);
    array.append(t);
  }
  return array;
}

std::vector<SubtitleTrack> readSubtitleTracksJson(const QJsonArray& array) {
  std::vector<SubtitleTrack> tracks;
  tracks.reserve(array.size());
  // An element that is not an object acts as an empty one, so it still produces a track, with
  // default style and no items.
  for (const QJsonValue& element : array) {
    const QJsonObject object = element.toObject();
    SubtitleTrack track;
    track.id = readJsonId(object);
    track.name = readJsonString(object.value(key("name")), track.name);
    track.language = readJsonString(object.value(key("language")), track.language);
    track.hidden = readJsonBool(object.value(key("hidden")), false);
    track.locked = readJsonBool(object.value(key("locked")), false);
    track.style = readCaptionStyleJson(object.value(key("style")).toObject());

    std::vector<SubtitleItem> items;
    const QJsonArray itemArray = object.value(key("items")).toArray();
    items.reserve(itemArray.size());
    for (const QJsonValue& itemValue : itemArray) {
      const QJsonObject i = itemValue.toObject();
      SubtitleItem item;
      item.id = readJsonId(i);
      // With both times missing, start and end are 0 and the item fails the length test below.
      item.start = readJsonFrames(i.value(key("start")), 0);
      item.end = readJsonFrames(i.value(key("end")), 0);
      item.text = readJsonString(i.value(key("text")));
      // Any "style" member, even null, marks an own style: an item that had one keeps it.
      if (i.contains(key("style"))) {
        item.hasOwnStyle = true;
        item.style = readCaptionStyleJson(i.value(key("style")).toObject());
      }
      for (const QJsonValue& w : i.value(key("words")).toArray()) {
        // Anything but a number becomes NAN, which the finite test turns into 0. The range is
        // tested before rounding, so llround gets only values it can represent. Bad entries are
        // stored as 0 instead of skipped, which keeps the others at their index: 12.6, "x", -3,
        // 2e9 gives 13, 0, 0, 0.
        const double d = w.isDouble() ? w.toDouble() : NAN;
        item.words.push_back(std::isfinite(d) && std::fabs(d) <= 1e9 ? std::max<qint64>(0, std::llround(d))
                                                                     : 0);
      }
      // An unreadable entry is kept as -1, so the list keeps its length.
      for (const QJsonValue& u : i.value(key("unsure")).toArray()) item.unsure.push_back(readJsonInt(u, -1));
      for (const QJsonValue& k : i.value(key("key")).toArray()) {
        // Blank words are dropped after trimming: " a " and "  " leave just "a".
        const QString word = readJsonString(k).trimmed();
        if (!word.isEmpty()) item.key.append(word);
      }
      const QString madeBy = readJsonString(i.value(key("madeBy")));
      // Only these two values are accepted; with any other text the field keeps its initial value.
      if (madeBy == QLatin1String("speech_recognition") || madeBy == QLatin1String("translation"))
        item.madeBy = madeBy;
      // Items must start at 0 or later and last at least one frame: 10 to 11 stays, 10 to 10 and
      // -1 to 5 are dropped, without a note.
      if (item.start >= 0 && item.start < item.end) items.push_back(std::move(item));
    }
    // Handed over in one call once the whole list is filtered, so the track does not see a
    // rejected item.
    track.setItems(std::move(items));
    tracks.push_back(std::move(track));
  }
  return tracks;
}

}  // namespace kd
