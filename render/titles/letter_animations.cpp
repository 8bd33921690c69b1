// The built-in letter animations.

#include "render/titles/letter_animations.h"

#include <QHash>

#include <algorithm>

#include "app/core/translation.h"
#include "render/titles/letter_poses.h"

namespace kd {
namespace {

// Two tables, each built on first use and joined only by the animation's id, hold the rows to show
// and the functions that pose the letters. registerLetterAnimation writes to both, and the other
// functions hand out references or pointers straight into them. Nothing here locks, so registering
// must not overlap with any other use, and results obtained before it must be fetched again.
std::vector<LetterAnimation>& catalogue() {
  static std::vector<LetterAnimation> list = [] {
    struct Row {
      const char* id;
      const char* name;
      const char* description;
      bool moving;
    };
    // The moving flag is set for the last four, whose motion goes on; the others describe how
    // letters arrive.
    const Row rows[] = {
        {"fade", "Fade", "Letters fade in one after another.", false},
        {"fly_up", "Fly Up", "Letters rise into place from below.", false},
        {"drop", "Drop", "Letters fall from above and bounce.", false},
        {"pop", "Pop", "Letters pop up with a little overshoot.", false},
        {"typewriter", "Typewriter", "Letters appear one at a time, like typing.", false},
        {"slide", "Slide", "Letters slide in from the left.", false},
        {"spin", "Spin", "Letters spin and grow into place.", false},
        {"zoom", "Zoom", "Letters shrink down from big to their size.", false},
        {"scatter", "Scatter", "Scattered letters fly together.", false},
        {"glow", "Glow", "Letters light up with a glow as they appear.", false},
        {"jelly", "Jelly", "Letters land flat and wobble like jelly until they stand still.", false},
        {"slam", "Slam", "Letters fall from three times their size, squash on impact and shake.", false},
        {"split", "Split Join",
         "The upper halves come from the left, the lower halves from the right, and lock together.", false},
        {"stretch", "Stretch In", "Letters start tall and thin and snap to their shape.", false},
        {"orbit", "Orbit", "Letters circle in on a spiral and land in place.", false},
        {"flicker", "Flicker On", "Letters switch on unevenly, like a neon tube that catches.", false},
        {"wave", "Wave", "Letters bob up and down in a wave.", true},
        {"shake", "Shake", "Letters jitter nervously - great for gaming.", true},
        {"rainbow", "Rainbow", "Colours run through the letters.", true},
        {"pulse", "Pulse", "Letters beat bigger and smaller in turn.", true},
    };
    std::vector<LetterAnimation> out;
    // tr runs here, once for each row when the list is first built, and not again on later
    // lookups.
    for (const Row& r : rows)
      out.push_back({QString::fromLatin1(r.id), tr(r.name), tr(r.description), r.moving});
    return out;
  }();
  return list;
}

// Starts empty: the built-in rows bring no function along, so looking up "fade" gives null unless
// one has been registered under that id.
QHash<QString, LetterPoseFunction>& poseFunctions() {
  static QHash<QString, LetterPoseFunction> table;
  return table;
}

}  // namespace

const std::vector<LetterAnimation>& letterAnimations() {
  return catalogue();
}

// Compares ids exactly, case included; an unknown id gives null, so callers have to check.
const LetterAnimation* findLetterAnimation(const QString& id) {
  for (const LetterAnimation& row : catalogue())
    if (row.id == id) return &row;
  return nullptr;
}

// Replaces a row of the same id rather than adding a second. The new row goes to the end, so
// registering "wave" again moves it behind "pulse". The animation passed in must not be a row of
// the list itself, because the erase shifts rows before it is copied.
void registerLetterAnimation(const LetterAnimation& animation, LetterPoseFunction pose) {
  std::vector<LetterAnimation>& rows = catalogue();
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const LetterAnimation& r) { return r.id == animation.id; }),
             rows.end());
  rows.push_back(animation);
  // An empty pose leaves the table as it is, so a function stored earlier under this id stays in
  // use.
  if (pose) poseFunctions().insert(animation.id, std::move(pose));
}

const LetterPoseFunction* findLetterPoseFunction(const QString& id) {
  const QHash<QString, LetterPoseFunction>& table = poseFunctions();
  const auto it = table.constFind(id);
  // Points at the value inside the table, not at a copy, so it is good only until the table
  // changes.
  return it == table.constEnd() ? nullptr : &it.value();
}

}  // namespace kd
