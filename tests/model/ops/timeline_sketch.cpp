/*
 * Builds clips, transitions and sequences for edit tests and reads them back as spans, ids or
 * gtest results. The builders set a few fields and leave the rest at the model's defaults;
 * sequenceOf then gathers the clips into tracks. The checks run the model's own invariant check
 * and turn its problem text into a failure message.
 */
#include "timeline_sketch.h"

#include "model/invariants.h"

namespace kd::test {

Clip clipAt(const QString& id, qint64 start, qint64 duration, const QString& mediaId) {
  Clip c;
  c.id = id;
  c.name = id;
  c.mediaId = mediaId;
  c.start = start;
  c.duration = duration;
  return c;
}

Clip linkedClip(const QString& id, qint64 start, qint64 duration, const QString& linkId,
                const QString& mediaId) {
  Clip c = clipAt(id, start, duration, mediaId);
  c.linkId = linkId;
  return c;
}

Transition transitionOf(const QString& id, const QString& from, const QString& to, qint64 duration,
                        int align) {
  Transition t;
  t.id = id;
  t.from = from;
  t.to = to;
  t.duration = duration;
  if (align != 0) t.params[QStringLiteral("align")] = align;
  return t;
}

// The lists are moved into the tracks in the given order, without sorting, so callers list clips
// in time order.
Sequence sequenceOf(std::vector<std::vector<Clip>> video, std::vector<std::vector<Clip>> audio) {
  Sequence seq;
  for (std::size_t i = 0; i < video.size(); ++i) {
    // The index counts from 0 and the track names from 1, so video[1] becomes V2.
    Track t(0, static_cast<int>(i));
    t.clips = std::move(video[i]);
    seq.videoTracks.push_back(std::move(t));
  }
  for (std::size_t i = 0; i < audio.size(); ++i) {
    Track t(1, static_cast<int>(i));
    t.clips = std::move(audio[i]);
    seq.audioTracks.push_back(std::move(t));
  }
  return seq;
}

std::vector<std::pair<qint64, qint64>> spansOf(const Track& track) {
  std::vector<std::pair<qint64, qint64>> out;
  for (const Clip& c : track.clips) out.emplace_back(c.start, c.start + c.duration);
  return out;
}

QStringList idsOf(const Track& track) {
  QStringList out;
  for (const Clip& c : track.clips) out << c.id;
  return out;
}

::testing::AssertionResult invariantsHold(const Sequence& seq) {
  const QString problem = checkSequenceInvariants(seq);
  if (problem.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problem.toStdString();
}

::testing::AssertionResult editLeftSound(const Sequence& before, const Sequence& after, bool succeeded) {
  const QString problem = checkSequenceInvariants(after);
  if (!problem.isEmpty()) return ::testing::AssertionFailure() << problem.toStdString();
  if (!succeeded && !(after == before))
    return ::testing::AssertionFailure() << "a failed edit changed the sequence";
  return ::testing::AssertionSuccess();
}

const Track* trackNamed(const Sequence& seq, const QString& name) {
  for (const auto* list : {&seq.videoTracks, &seq.audioTracks}) {
    for (const Track& track : *list) {
      if (track.name == name) return &track;
    }
  }
  return nullptr;
}

const Clip& clipNamed(const Sequence& seq, const QString& id) {
  const Clip* clip = seq.findClip(id);
  if (!clip) {
    ADD_FAILURE() << "no clip " << id.toStdString();
    // Static, so the returned reference stays valid after the call; the failure is already
    // recorded and the test goes on with a default clip.
    static const Clip none;
    return none;
  }
  return *clip;
}

std::function<qint64(const QString&)> lengthsOf(std::vector<std::pair<QString, qint64>> table) {
  // The look-up owns the table, so it can outlive the caller's list. On duplicate ids the first
  // entry wins.
  return [table = std::move(table)](const QString& id) -> qint64 {
    for (const auto& [key, length] : table) {
      if (key == id) return length;
    }
    return 0;
  };
}

}  // namespace kd::test
