/*
 * Builds empty sequences and renders tracks and invariant results as plain strings, so a test can
 * compare a whole track with one literal and a failure prints readable text.
 */
#include "ops_fixture.h"

#include <QStringList>

namespace kd::test {

Sequence makeSequence(int videoTracks, int audioTracks) {
  Sequence sequence;
  for (int i = 0; i < videoTracks; ++i) sequence.addTrack(0);
  for (int i = 0; i < audioTracks; ++i) sequence.addTrack(1);
  return sequence;
}

std::string spans(const Track& track) {
  QStringList parts;
  for (const Clip& clip : track.clips) parts << QStringLiteral("%1-%2").arg(clip.start).arg(clip.end());
  return parts.join(QLatin1Char(' ')).toStdString();
}

std::string ids(const Track& track) {
  QStringList parts;
  for (const Clip& clip : track.clips) parts << clip.id;
  return parts.join(QLatin1Char(' ')).toStdString();
}

MediaLengthLookup lengths(const std::map<QString, qint64>& table) {
  // The table is captured by value, so the look-up stays usable after a temporary map passed in is
  // gone.
  return [table](const QString& id) -> qint64 {
    const auto it = table.find(id);
    return it == table.end() ? 0 : it->second;
  };
}

std::string problems(const Sequence& sequence) {
  return checkSequenceInvariants(sequence).toStdString();
}

}  // namespace kd::test
