#pragma once

// Filling template placeholders with media. A placeholder is an element clip whose element id is
// "slot"; placeholders with the same non-empty group are filled together. GUI thread, on the
// sequence copy of one edit.
//
//   V2  [title .......... 0..300]             V2  [title 0..200]
//   V1  [slot "g" ....... 0..300]   -> 200    V1  [video 0..200]          (a 200-frame video)
//   A1                                        A1  [its sound 0..200]
//
// The new clip keeps the placeholder's place, transform, blend mode, effects, masks and keyframes
// (fitted to its length); it lasts the placeholder's length or the media's default length when that
// is shorter. A video with sound gets a linked sound clip unless the placeholder is silent.

#include <QString>

#include "model/keyframes.h"
#include "model/media_item.h"
#include "model/sequence.h"

namespace kd {

// Fills the placeholder (and, when it has a group, every placeholder of that group on unlocked video
// tracks) with the media; when the grouped fill made the placeholder shorter, clips on unlocked tracks
// that ended with it are shortened to end with the new clip. Returns the id of the clip that took the
// given placeholder's place. Refusals (empty result, sequence unchanged, *error set when given): "That
// is not a template placeholder.", "Track %1 is locked.", "A placeholder needs a video or image.".
QString fillTemplatePlaceholder(Sequence& sequence, const QString& placeholderId, const MediaItem& media,
                                QString* error = nullptr);

// Replaces the placeholder on `track` (a track of `sequence`) by a clip of the media, without checks,
// and places its sound clip on the first free unlocked audio track (a new one when none is). The new
// clip's id.
QString fillTemplateSlot(Sequence& sequence, Track& track, const QString& placeholderId,
                         const MediaItem& media);

// Keys of a clip that became shorter: keys in the first half of the old length keep their frame, the
// others keep their distance to the end (never before frame 0); of keys that meet, the later source
// key stays. Unchanged when the new length is not shorter or is not positive.
KeyframeMap shortenKeyframes(const KeyframeMap& keyframes, qint64 oldLength, qint64 newLength);

}  // namespace kd
