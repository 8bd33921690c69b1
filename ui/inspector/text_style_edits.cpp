// Title look edits and the clip name that follows the words.

#include "ui/inspector/text_style_edits.h"

#include <QTextBoundaryFinder>
#include <cstdlib>

#include "app/core/translation.h"
#include "model/sequence.h"

namespace kd {

QString titleClipName(const QString& text) {
  const QString line = text.section(QLatin1Char('\n'), 0, 0);
  QString name = line;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
  int count = 0;
  // toNextBoundary returns -1 past the end, which stops the loop; an empty line has no boundary
  // above 0 and falls through to the "Text" name.
  for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
    // The 40th boundary is the end of the 40th character, so a line of exactly 40 is "cut" at its
    // full length and comes out unchanged.
    if (++count == 40) {
      name = line.left(at);
      break;
    }
  }
  return name.isEmpty() ? tr("Text") : name;
}

bool applyTextStyleChange(Sequence& sequence, const QString& clipId, const TextStyleChange& change) {
  Clip* clip = sequence.findClip(clipId);
  if (!clip) return false;
  TextStyle& style = clip->text;
  if (change.text) {
    style.text = *change.text;
    clip->name = titleClipName(style.text);
  }
  if (change.fontFamily) style.fontFamily = *change.fontFamily;
  if (change.weight) style.weight = *change.weight;
  if (change.italic) style.italic = *change.italic;
  if (change.alignment) style.alignment = static_cast<TextAlignment>(*change.alignment);
  // The pair carries a pointer to member, so this one branch writes whichever colour field the
  // caller picked.
  if (change.color) style.*(change.color->first) = change.color->second;
  if (change.flag) style.*(change.flag->first) = change.flag->second;
  return true;
}

int weightIndex(int weight) {
  constexpr int weights[] = {300, 400, 500, 600, 700, 800, 900};
  int best = 0;
  for (int i = 1; i < 7; ++i) {
    // The <= lets a later, heavier entry win a tie: 450 is 50 away from both 400 and 500 and gives
    // index 2.
    if (std::abs(weights[i] - weight) <= std::abs(weights[best] - weight)) best = i;
  }
  return best;
}

}  // namespace kd
