#pragma once

// Small sequences for the retiming, transition and frame-rate tests: clips by id and span, tracks
// from lists of clips, and the checks every edit test runs afterwards.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "model/sequence.h"
#include "support/qstring_printer.h"

namespace kd::test {

// A media clip of media "m" (or the given media) at [start, start + duration), speed 1, in-point 0.
Clip clipAt(const QString& id, qint64 start, qint64 duration, const QString& mediaId = QStringLiteral("m"));
// The same clip with a link id.
Clip linkedClip(const QString& id, qint64 start, qint64 duration, const QString& linkId,
                const QString& mediaId = QStringLiteral("m"));

// A transition from -> to of the duration; align 0 leaves "align" unset (centred).
Transition transitionOf(const QString& id, const QString& from, const QString& to, qint64 duration,
                        int align = 0);

// A 30 fps sequence with video tracks V1.. and audio tracks A1.. holding the clips in the given order.
Sequence sequenceOf(std::vector<std::vector<Clip>> video, std::vector<std::vector<Clip>> audio = {});

// [start, end) of every clip of a track, in order.
std::vector<std::pair<qint64, qint64>> spansOf(const Track& track);
// Ids of the clips of a track, in order.
QStringList idsOf(const Track& track);

// The model's invariant check on the whole sequence, as a gtest assertion.
::testing::AssertionResult invariantsHold(const Sequence& seq);

// After an edit: the invariants hold, and when it reported failure the sequence equals `before`.
::testing::AssertionResult editLeftSound(const Sequence& before, const Sequence& after, bool succeeded);

// The track with the name ("V1", "A2"), or null.
const Track* trackNamed(const Sequence& seq, const QString& name);
// The clip with the id (it must exist).
const Clip& clipNamed(const Sequence& seq, const QString& id);

// A media length look-up from a fixed table (microseconds); unknown ids give 0.
std::function<qint64(const QString&)> lengthsOf(std::vector<std::pair<QString, qint64>> table);

}  // namespace kd::test
