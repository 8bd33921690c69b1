#pragma once

// Carrying out the Assistant's suggestions on a sequence: a silence is cut out of its clip and the
// clips linked to it, closing the gap; a scene change splits them. Meant for the working copy inside
// ProjectDocument::edit; GUI thread. Failures are false results or smaller counts, never messages.

#include <vector>

#include "model/sequence.h"
#include "smart/suggestions.h"

namespace kd {

// The clip a suggestion still refers to: its own clip, or after a split or removal gave the piece a new
// id, the clip of its track and media that still shows sourceUs at `start` (within half a frame).
const Clip* locateSuggestionClip(const Sequence& sequence, const Suggestion& suggestion);

// True when the timeline was changed.
bool applySuggestion(Sequence& sequence, const Suggestion& suggestion);

// Applies them as one by one in time order would (the list is sorted by start, and later ones are
// moved back by the silences taken out before them); the number applied. Those that no longer match
// are skipped.
int applySuggestions(Sequence& sequence, std::vector<Suggestion>& suggestions);

}  // namespace kd
