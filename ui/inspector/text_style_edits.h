#pragma once

// The edits of the title Text tab: one change of a title's look, applied on the sequence copy inside
// ProjectDocument::edit. A change of the words also renames the clip after their first line.
//
// Thread: any (pure functions on values); the inspector calls them on the GUI thread.

#include <QString>
#include <optional>
#include <utility>

#include "model/text_style.h"

namespace kd {

struct Sequence;

// Exactly one member is set.
struct TextStyleChange {
  std::optional<QString> text;  // the words; the clip's name follows
  std::optional<QString> fontFamily;
  std::optional<int> weight;
  std::optional<bool> italic;
  std::optional<int> alignment;
  std::optional<std::pair<QString TextStyle::*, QString>> color;  // a colour field and its "#rrggbb"
  std::optional<std::pair<bool TextStyle::*, bool>> flag;         // gradient, shadow or background
};

// False when the sequence has no such clip; otherwise applies the change and returns true (the
// document then pushes nothing when the clip came out equal).
bool applyTextStyleChange(Sequence& sequence, const QString& clipId, const TextStyleChange& change);
// The clip name of a title's words: the first line cut to 40 characters at a character boundary (a
// letter made of several code units is never split), or "Text" when that is empty.
QString titleClipName(const QString& text);
// The weight chooser's entry (0 Light 300 .. 6 Black 900) nearest to a weight; a tie goes up.
int weightIndex(int weight);

}  // namespace kd
