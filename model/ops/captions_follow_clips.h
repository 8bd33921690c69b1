#pragma once

// Subtitle items follow the clips whose speech (or picture) they show. After every edit the project
// document calls this with the sequence before the edit and the edited copy, before transitions are
// repaired and the undo step is built.
//
// Each frame of an item is traced to the moment of the recording shown there before the edit, and
// then to the frame of the edited timeline that shows the same moment; items over titles, elements and
// other clips without a recording follow those clips by id and offset. Only items the edit itself did
// not touch, on unlocked tracks that existed before, and whose clips changed are moved; an item that
// cannot be followed consistently keeps its place. Word timings are carried along; words whose frames
// were cut out disappear from the text, and an item whose speech was cut while its recording stays on
// the timeline is removed.
//
//   before:  A1 [clip 0 ........ 300)        item [100, 160)
//   after:   A1      [clip 50 ........ 350)  item [150, 210)
//
// Changes only `after`'s subtitle tracks, and a track only when one of its items moved or went. GUI
// thread (inside the edit); cannot fail.
//
// Cost: items over clips the edit left alone are passed over after one look at the changed clips;
// the clips that may show a recording's moment are found by source time in an index of `after`, so
// an edit of a few clips on a long timeline costs about what the items over those clips need.

#include "model/sequence.h"

namespace kd {

void captionsFollowClips(const Sequence& before, Sequence& after);

}  // namespace kd
