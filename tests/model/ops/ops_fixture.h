#pragma once

// Small sequences for the edit-operation tests, and the checks every test runs after an operation.

#include <QString>
#include <map>
#include <ostream>
#include <string>

#include "model/invariants.h"
#include "model/project.h"
#include "model/sequence.h"
#include "support/qstring_printer.h"
#include "tests/model/clip_fixtures.h"

namespace kd::test {

// A sequence at 30/1 with the given numbers of empty video and audio tracks (V1.., A1..).
Sequence makeSequence(int videoTracks, int audioTracks);

// "0-100 100-200": start-end of every clip of the track, in order.
std::string spans(const Track& track);
// "a b c": the ids of the track's clips, in order.
std::string ids(const Track& track);

// A length look-up answering from the table (microseconds) and 0 for ids it does not hold.
MediaLengthLookup lengths(const std::map<QString, qint64>& table);

// Microseconds of whole seconds, for readable tables.
constexpr qint64 seconds(double s) {
  return static_cast<qint64>(s * 1000000.0);
}

// The invariant check as a std::string, empty when the sequence is sound (readable in gtest output).
std::string problems(const Sequence& sequence);

}  // namespace kd::test
