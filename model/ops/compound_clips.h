#pragma once

// Compound clips: packing clips into a nested sequence shown by one clip, putting them back, and
// dropping nested sequences no clip names any more. Model code on the sequence the caller owns (an
// edit's working copy), GUI thread. Every refusal is found before anything changes; the transitions
// that lost a clip are left to the repair that follows every edit.
//
//   make:    V2     [t]                       V2     [t]
//            V1  [a][b]   [c]    {a, b, c} -> V1  [ compound a..c ]        nested V1 [a][b]   [c]
//            A1  [a's sound]                  A1  [ compound sound  ]      nested A1 [a's sound]
//
//   break apart a compound trimmed to nested frames 10..40 at timeline frame 100:
//            nested V1 [x 0..20][y 20..50]  ->  V1 [x 100..110][y 110..130]
//
// A picture compound and a sound compound made together name one nested sequence and are linked.

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "model/sequence.h"

namespace kd::ops {

struct MakeCompoundResult {
  QString sequenceId;   // the new nested sequence
  QString videoClipId;  // the picture compound clip; empty when none was made
  QString audioClipId;  // the sound compound clip; empty when none was made
};

// Moves the chosen clips and their partners into a new nested sequence named `name` (its tracks
// V1.., A1.. in the order of the tracks involved, transitions between two moved clips kept) and puts
// a compound clip of each kind over [earliest start, latest end) on the lowest involved track, or the
// next one free there. Nothing on failure, with *error (when given) "Track %1 is locked." or "Select
// the clips to combine first.".
std::optional<MakeCompoundResult> makeCompound(Sequence& sequence, const QSet<QString>& clipIds,
                                               const QString& name, QString* error = nullptr);

// Replaces the compound clip and its linked compound partner by what they show of the nested
// sequence: clips crossing the shown range are cut at its edges, everything gets new ids (partners
// stay partners under new link ids, transitions between placed clips stay), and the contents' tracks
// land from the compound clip's own track upward, passing over locked or busy tracks. Returns the
// placed clips' ids in placing order. *settingsDropped (when given) tells whether the compound clip's
// own transform, effects, masks, keyframes, volume, blend mode or sound settings were lost.
//
// Refusals (empty list, *error set when given, sequence unchanged): "That is not a compound clip.",
// "The contents of this compound clip are missing.", "Track %1 is locked.", and, since the clips
// come back at their own timing, a compound clip played at another speed, in reverse or along a
// speed curve. When the shown range holds nothing the list is empty without an error and the sequence
// is unchanged as well.
QStringList breakApartCompound(Sequence& sequence, const QString& clipId, bool* settingsDropped = nullptr,
                               QString* error = nullptr);

// Removes from `compounds` every nested sequence that no compound clip of the sequence's own tracks
// names, keeping the order of the others.
void dropUnreferencedCompounds(Sequence& sequence);

}  // namespace kd::ops
