// A long random walk of edits, undos, redos, media edits and history jumps on a timeline large enough
// for the parallel copy and compare, checked after every operation against states kept aside. Every
// edit starts from the copy the document keeps ready, so a copy that fell out of step shows here.

#include <gtest/gtest.h>

#include <random>

#include "model/document/project_document.h"
#include "model/invariants.h"
#include "model/new_id.h"
#include "tests/model/document/document_fixture.h"

namespace kd {
namespace {

Sequence largeTimeline() {
  Sequence s = test::makeSequence(3, 2);
  int n = 0;
  for (int kind = 0; kind < 2; ++kind) {
    for (int t = 0; t < (kind == 0 ? 3 : 2); ++t) {
      for (int i = 0; i < 820; ++i)
        test::addClip(s, kind, t, QStringLiteral("c%1").arg(n++), qint64(i) * 20, 15);
    }
  }
  return s;
}

TEST(EditSequence, EveryStateIsReachedExactlyThroughARandomWalk) {
  ProjectDocument doc;
  Project start = makeNewProject();
  start.sequence = largeTimeline();
  doc.replaceProject(start, QString());

  std::vector<Sequence> states{doc.sequence()};  // states[i]: the sequence at history index i
  std::mt19937 random(20240611);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  for (int round = 0; round < 200; ++round) {
    const int what = pick(10);
    if (what < 5) {
      const int kind = pick(2);
      const int track = pick(kind == 0 ? 3 : 2);
      const int change = pick(4);
      const int clip = pick(1000);
      const qint64 duration = 1 + pick(15);
      auto fn = [=](Sequence& s) {  // the same result on every sequence it is given
        std::vector<Track>& list = kind == 0 ? s.videoTracks : s.audioTracks;
        Track& t = list[static_cast<std::size_t>(track)];
        if (change == 0 && !t.clips.empty())
          t.clips[static_cast<std::size_t>(clip) % t.clips.size()].duration = duration;
        if (change == 1) t.muted = !t.muted;
        if (change == 2 && !t.clips.empty()) t.clips.pop_back();
        if (change == 3) {
          s.addTrack(kind);
          (kind == 0 ? s.videoTracks : s.audioTracks).back().id = QStringLiteral("added%1").arg(round);
        }
        return true;
      };
      // What the edit must give, worked out on the state kept aside.
      Sequence expected = states[static_cast<std::size_t>(doc.history().index())];
      fn(expected);
      const bool done =
          doc.edit(QStringLiteral("Edit"), fn, pick(3) == 0 ? QStringLiteral("key") : QString());
      ASSERT_TRUE(doc.sequence() == expected) << "round " << round;
      // A merged step replaces the last state, a new one adds a state; a trim to the same length is
      // no step at all.
      if (done) {
        states.resize(static_cast<std::size_t>(doc.history().index()));
        states.push_back(expected);
      }
    } else if (what < 7) {
      doc.undo();
    } else if (what < 8) {
      doc.redo();
    } else if (what < 9) {
      EXPECT_TRUE(doc.editMedia(QStringLiteral("Media"), [](std::vector<MediaItem>& media) {
        MediaItem m;
        m.id = newId();
        media.push_back(m);
        return true;
      }));
      // A media step holds the sequence as it is.
      states.resize(static_cast<std::size_t>(doc.history().index()));
      states.push_back(doc.sequence());
    } else {
      doc.goToHistoryStep(pick(doc.history().count() + 1));
    }
    ASSERT_TRUE(doc.sequence() == states[static_cast<std::size_t>(doc.history().index())])
        << "round " << round;
    ASSERT_EQ(checkSequenceInvariants(doc.sequence()), QString()) << "round " << round;
  }
}

}  // namespace
}  // namespace kd
