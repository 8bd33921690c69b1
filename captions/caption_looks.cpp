/*
 * Turns look ids, animation ids and format numbers into the styles, names and limits that captions
 * are made with. captionLookStyle starts from defaultCaptionStyle and overwrites just the fields
 * in which a look differs, so a change to the default reaches the looks that leave that field
 * alone. The parts are tied together by plain strings: the ids in captionLooks must match the
 * branches of captionLookStyle, and the animations set there must be ids from wordAnimations.
 * Sizes are worked out for one picture height and have to be asked for again when the height
 * changes.
 */
#include "captions/caption_looks.h"

#include <algorithm>

#include "app/core/translation.h"

namespace kd {

namespace {

// Zero and negative heights count as 1, which keeps the font size above zero.
double heightOf(int pictureHeight) {
  return pictureHeight < 1 ? 1.0 : double(pictureHeight);
}

// Bold capitals at least 6 % of the height with a heavier outline.
void bigWords(CaptionStyle& style, double h) {
  style.bold = true;
  style.uppercase = true;
  // Both default sizes lie below this floor: at a height of 1080 they are 48.6 and 59.4 pixels,
  // and either becomes 64.8. The outline is replaced outright, by 5.4.
  style.fontSize = std::max(style.fontSize, 0.06 * h);
  style.outlineWidth = 0.005 * h;
}

}  // namespace

QStringList wordAnimations() {
  return {QString(),
          QStringLiteral("highlight"),
          QStringLiteral("box"),
          QStringLiteral("pop"),
          QStringLiteral("reveal"),
          QStringLiteral("bounce"),
          QStringLiteral("single"),
          QStringLiteral("wipe"),
          QStringLiteral("dim"),
          QStringLiteral("type")};
}

// Ids are compared exactly. An id added to wordAnimations needs its own line here, or it is shown
// under the name for no animation.
QString wordAnimationName(const QString& id) {
  if (id == QLatin1StringView("highlight")) return tr("Highlight the spoken word");
  if (id == QLatin1StringView("box")) return tr("Box behind the spoken word");
  if (id == QLatin1StringView("pop")) return tr("Spoken word pops");
  if (id == QLatin1StringView("reveal")) return tr("Words appear as spoken");
  if (id == QLatin1StringView("bounce")) return tr("Words bounce in");
  if (id == QLatin1StringView("single")) return tr("One word at a time");
  if (id == QLatin1StringView("wipe")) return tr("The spoken word fills with colour");
  if (id == QLatin1StringView("dim")) return tr("Words still to come are faint");
  if (id == QLatin1StringView("type")) return tr("Letters appear as spoken");
  return tr("None (whole subtitle)");
}

const std::vector<CaptionLook>& captionLooks() {
  // The translated texts stay as they were at the first call, so the translation has to be in
  // place before it. The returned reference stays valid until the program ends.
  static const std::vector<CaptionLook> looks = {
      {QStringLiteral("classic"), tr("Classic"), tr("White with an outline, the whole line at once")},
      {QStringLiteral("karaoke"), tr("Karaoke"), tr("The spoken word turns yellow")},
      {QStringLiteral("box"), tr("Box"), tr("A coloured box jumps from word to word")},
      {QStringLiteral("pop"), tr("Pop"), tr("Big bold words, the spoken one pops in green")},
      {QStringLiteral("reveal"), tr("Reveal"), tr("Words appear as they are spoken")},
      {QStringLiteral("bounce"), tr("Bounce"), tr("Words spring in one after another")},
      {QStringLiteral("single"), tr("One word"), tr("Only the spoken word, big in the middle")},
      {QStringLiteral("fill"), tr("Fill"), tr("The spoken word fills with colour from left to right")},
      {QStringLiteral("readalong"), tr("Read along"), tr("The whole caption, words still to come faint")},
      {QStringLiteral("typewriter"), tr("Typewriter"), tr("Letters appear as they are spoken, with a cursor")},
      {QStringLiteral("neon"), tr("Neon"), tr("The spoken word glows")},
      {QStringLiteral("comic"), tr("Comic"), tr("Yellow capitals with a hard shadow, the spoken word pops")},
  };
  return looks;
}

CaptionStyle defaultCaptionStyle(bool shortAndBig, int pictureHeight) {
  const double h = heightOf(pictureHeight);
  CaptionStyle style;
  style.fontFamily.clear();
  style.color = QStringLiteral("#ffffff");
  style.outlineColor = QStringLiteral("#000000");
  style.background = false;
  style.backgroundColor = QStringLiteral("#000000");
  // Colour and opacity are filled in although the background is off, so a style that switches it
  // on starts from defined values.
  style.backgroundOpacity = 0.55;
  style.marginV = 0.08;
  style.italic = false;
  style.animation.clear();
  style.highlightColor = QStringLiteral("#ffd400");
  style.keyColor = QStringLiteral("#ffd400");
  style.uppercase = false;
  style.shadow = 0.0;
  style.glow = false;
  // At a height of 1080 the standard format gets a font of 48.6 and an outline of 2.7 pixels, the
  // short one 59.4 and 4.86.
  style.fontSize = (shortAndBig ? 0.055 : 0.045) * h;
  style.outlineWidth = (shortAndBig ? 0.0045 : 0.0025) * h;
  style.bold = shortAndBig;
  style.position = shortAndBig ? CaptionPosition::Middle : CaptionPosition::Bottom;
  return style;
}

CaptionStyle captionLookStyle(const QString& lookId, int pictureHeight, bool shortAndBig) {
  const double h = heightOf(pictureHeight);
  // "classic" has no branch below and so is the default style itself, as is an unknown id. The
  // position follows shortAndBig except for "single", and "typewriter" leaves the weight to
  // shortAndBig as well.
  CaptionStyle s = defaultCaptionStyle(shortAndBig, pictureHeight);
  if (lookId == QLatin1StringView("karaoke")) {
    s.animation = QStringLiteral("highlight");
    s.highlightColor = QStringLiteral("#ffd400");
    s.keyColor = QStringLiteral("#ff6a3d");
    s.bold = true;
  } else if (lookId == QLatin1StringView("box")) {
    s.animation = QStringLiteral("box");
    s.highlightColor = QStringLiteral("#7c4dff");
    s.bold = true;
    s.outlineWidth = 0.002 * h;
  } else if (lookId == QLatin1StringView("pop")) {
    s.animation = QStringLiteral("pop");
    s.highlightColor = QStringLiteral("#39e75f");
    bigWords(s, h);
  } else if (lookId == QLatin1StringView("reveal")) {
    s.animation = QStringLiteral("reveal");
    s.bold = true;
  } else if (lookId == QLatin1StringView("bounce")) {
    s.animation = QStringLiteral("bounce");
    s.highlightColor = QStringLiteral("#ffd400");
    s.keyColor = QStringLiteral("#ff6a3d");
    bigWords(s, h);
  } else if (lookId == QLatin1StringView("single")) {
    s.animation = QStringLiteral("single");
    s.highlightColor = QStringLiteral("#ffffff");
    bigWords(s, h);
    // Replaces the 6 % from bigWords: 86.4 instead of 64.8 pixels at a height of 1080.
    s.fontSize = 0.08 * h;
    s.position = CaptionPosition::Middle;
  } else if (lookId == QLatin1StringView("fill")) {
    // Look ids and animation ids are separate sets: the look "fill" uses the animation "wipe", as
    // "readalong" uses "dim" and "typewriter" uses "type".
    s.animation = QStringLiteral("wipe");
    s.highlightColor = QStringLiteral("#22d3ee");
    s.keyColor = QStringLiteral("#ff4fa3");
    s.bold = true;
  } else if (lookId == QLatin1StringView("readalong")) {
    s.animation = QStringLiteral("dim");
    s.highlightColor = QStringLiteral("#ffffff");
    s.bold = true;
  } else if (lookId == QLatin1StringView("typewriter")) {
    s.animation = QStringLiteral("type");
    s.highlightColor = QStringLiteral("#ffd400");
    // The outline is dropped because the text stands on its own nearly opaque dark box.
    s.outlineWidth = 0.0;
    s.background = true;
    s.backgroundColor = QStringLiteral("#101010");
    s.backgroundOpacity = 0.7;
  } else if (lookId == QLatin1StringView("neon")) {
    // Shares its animation with "karaoke"; the glow, the colours and the thinner outline set it
    // apart.
    s.animation = QStringLiteral("highlight");
    s.highlightColor = QStringLiteral("#39f3ff");
    s.keyColor = QStringLiteral("#ff5cf0");
    s.bold = true;
    s.glow = true;
    s.color = QStringLiteral("#e8fbff");
    s.outlineColor = QStringLiteral("#06121c");
    s.outlineWidth = 0.002 * h;
  } else if (lookId == QLatin1StringView("comic")) {
    s.animation = QStringLiteral("pop");
    s.highlightColor = QStringLiteral("#ffffff");
    s.keyColor = QStringLiteral("#ff5a36");
    bigWords(s, h);
    s.color = QStringLiteral("#ffe14d");
    s.shadow = 0.08;
  }
  return s;
}

CaptionFormat captionFormat(int format) {
  CaptionFormat f;
  // The number is stored as given, even an unknown one; captionItemsFromWords compares it with 1
  // and treats the rest as standard. maxWords keeps its default of 3, which takes effect for
  // format 1.
  f.format = format;
  if (format == 1) {
    f.maxCharsPerLine = 18;
    f.maxLines = 1;
    f.maxDurationUs = 1600000;
    f.pauseSplitUs = 350000;
    f.minDurationUs = 300000;
  }
  return f;
}

}  // namespace kd
