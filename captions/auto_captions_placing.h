#pragma once

// Where the auto captions' items land: in the empty subtitle track the dialog found (when it is still
// empty, in its own look) or in a new track "Captions (language)" in the chosen caption look. The edit
// function of the "Auto Captions" undo step; it works on the copy that ProjectDocument::edit hands it.
// GUI thread; pure apart from the translated track name.

#include <QString>
#include <vector>

#include "model/sequence.h"

namespace kd::ops {

// items are timed in frames from rangeStart; each is moved by rangeStart, cut at rangeEnd, and kept
// when it still has a frame. The track's language becomes `language` (may be empty). newTrackId is the
// id a new track gets; when the empty track is filled it becomes that track's id. Returns false, and
// changes nothing, when no item is left to place.
bool placeAutoCaptions(Sequence& sequence, const QString& emptyTrackId, QString& newTrackId, const QString& language,
                       const QString& lookId, int formatId, const std::vector<SubtitleItem>& items,
                       qint64 rangeStart, qint64 rangeEnd);

}  // namespace kd::ops
