// The compact sequence step: which tracks it keeps, when it keeps whole sequences, emptiness, apply
// and merging.

#include <gtest/gtest.h>

#include "model/document/sequence_copy.h"
#include "model/document/sequence_edit_command.h"
#include "model/project.h"
#include "tests/model/document/document_fixture.h"

namespace kd {
namespace {

using test::addClip;
using test::makeSequence;

// V1 [c1 0-100][c2 100-200], V2 [c3 0-50], A1 [c4 0-200]
Sequence sample() {
  // makeSequence names the tracks v1, v2 and a1, and the tests look for these ids in the recorded
  // changes.
  Sequence s = makeSequence(2, 1);
  addClip(s, 0, 0, QStringLiteral("c1"), 0, 100);
  addClip(s, 0, 0, QStringLiteral("c2"), 100, 100);
  addClip(s, 0, 1, QStringLiteral("c3"), 0, 50);
  addClip(s, 1, 0, QStringLiteral("c4"), 0, 200);
  Transition t;
  t.id = QStringLiteral("t1");
  t.from = QStringLiteral("c1");
  t.to = QStringLiteral("c2");
  s.videoTracks[0].transitions.push_back(t);
  return s;
}

// Undo gives back `before` and redo `after`, exactly, starting from the live `after`.
void expectRoundTrip(const SequenceEditCommand& step, const Sequence& before, const Sequence& after) {
  // Undo has to come first, because a step can only be undone on the state it led to. The redo
  // then runs on the undone sequence, so it also shows that undo left a sound starting point.
  Sequence live = after;
  step.apply(live, false);
  EXPECT_TRUE(live == before);
  step.apply(live, true);
  EXPECT_TRUE(live == after);
}

// Looks at the top-level tracks alone. Clips inside compounds are kept in the stripped sequences
// and are not checked here.
bool allClipsStripped(const Sequence& s) {
  for (const auto* list : {&s.videoTracks, &s.audioTracks}) {
    for (const Track& t : *list) {
      if (!t.clips.empty()) return false;
    }
  }
  return true;
}

TEST(SequenceEditCommand, ATrimKeepsOnlyTheChangedClip) {
  const Sequence before = sample();
  Sequence after = before;
  after.videoTracks[0].clips[1].duration = 80;
  const SequenceEditCommand step(QStringLiteral("Trim Clip"), before, after, QString());
  ASSERT_EQ(step.changes().size(), 1u);
  EXPECT_EQ(step.changes()[0].trackId, QStringLiteral("v1"));
  // c1 is the same in both lists and is skipped as a shared start, so the stretch begins at 1 and
  // holds one clip on each side.
  EXPECT_EQ(step.changes()[0].index, 1u);
  ASSERT_EQ(step.changes()[0].before.size(), 1u);
  ASSERT_EQ(step.changes()[0].after.size(), 1u);
  EXPECT_EQ(step.changes()[0].before[0].duration, 100);
  EXPECT_EQ(step.changes()[0].after[0].duration, 80);
  EXPECT_FALSE(step.wholeSequences());
  EXPECT_FALSE(step.isEmpty());
  EXPECT_TRUE(allClipsStripped(step.before()));
  EXPECT_TRUE(allClipsStripped(step.after()));
  EXPECT_EQ(step.before().videoTracks.size(), 2u);
  // Stripping takes away the clips only. Transitions stay with the track, which is how a step
  // records a change to them.
  EXPECT_EQ(step.after().videoTracks[0].transitions, before.videoTracks[0].transitions);
  expectRoundTrip(step, before, after);
}

TEST(SequenceEditCommand, WhatItStoresByKindOfChange) {
  // `changes` counts the tracks with a recorded stretch of clips, `whole` says that complete
  // sequences are kept instead, and `empty` that the step does nothing. Zero changes do not mean
  // empty: a renamed track or a new marker shows up in the stripped sequences.
  struct Case {
    const char* name;
    void (*edit)(Sequence&);
    std::size_t changes;
    bool whole;
    bool empty;
  };
  // Adding, removing or reordering tracks means the two track lists no longer pair up one to one,
  // so no stretches are recorded and both sequences are kept whole. Swapping two clips within a
  // track is still a single stretch, which covers both places.
  const Case cases[] = {
      {"nothing", [](Sequence&) {}, 0, false, true},
      {"rename track", [](Sequence& s) { s.videoTracks[1].name = QStringLiteral("B-roll"); }, 0, false,
       false},
      {"mute track", [](Sequence& s) { s.audioTracks[0].muted = true; }, 0, false, false},
      {"transition only", [](Sequence& s) { s.videoTracks[0].transitions[0].duration = 12; }, 0, false,
       false},
      {"marker", [](Sequence& s) { s.markers.push_back(Marker{}); }, 0, false, false},
      {"video and audio clip",
       [](Sequence& s) {
         s.audioTracks[0].clips[0].volume = 0.5;
         s.videoTracks[1].clips[0].start = 10;
       },
       2, false, false},
      {"swap places in the list",
       [](Sequence& s) { std::swap(s.videoTracks[0].clips[0], s.videoTracks[0].clips[1]); }, 1, false, false},
      {"add track", [](Sequence& s) { s.addTrack(0); }, 0, true, false},
      {"remove track", [](Sequence& s) { s.videoTracks.pop_back(); }, 0, true, false},
      {"reorder tracks", [](Sequence& s) { std::swap(s.videoTracks[0], s.videoTracks[1]); }, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sequence before = sample();
    Sequence after = before;
    c.edit(after);
    const SequenceEditCommand step(QStringLiteral("x"), before, after, QString());
    EXPECT_EQ(step.changes().size(), c.changes);
    EXPECT_EQ(step.wholeSequences(), c.whole);
    EXPECT_EQ(step.isEmpty(), c.empty);
    expectRoundTrip(step, before, after);
  }
  // Two changed tracks are listed video first.
  const Sequence before = sample();
  Sequence after = before;
  after.audioTracks[0].clips[0].volume = 0.5;
  after.videoTracks[0].clips[0].name = QStringLiteral("n");
  const SequenceEditCommand step(QStringLiteral("x"), before, after, QString());
  ASSERT_EQ(step.changes().size(), 2u);
  // The audio clip was written first, yet the video track leads: the order comes from walking the
  // tracks, not from the order of the writes.
  EXPECT_EQ(step.changes()[0].trackId, QStringLiteral("v1"));
  EXPECT_EQ(step.changes()[1].trackId, QStringLiteral("a1"));
}

// The stretch kept is what lies between the clips both lists share at their start and at their end.
TEST(SequenceEditCommand, KeepsTheStretchBetweenTheSharedEnds) {
  // `index` is where the stretch starts in both lists, `removed` is what undo puts back there and
  // `added` is what redo puts there. Either may be empty, for a pure insertion or a pure removal.
  struct Case {
    const char* name;
    std::vector<const char*> before, after;
    std::size_t index;
    std::vector<const char*> removed, added;
  };
  // For a b c d turned into a x y d, a is the shared start and d the shared end, which leaves b c
  // against x y at 1. With repeated equal clips the shared start already uses up both clips of the
  // shorter list, so the shared end must count none of them again: one a is removed at 2.
  const Case cases[] = {
      {"replace in the middle", {"a", "b", "c", "d"}, {"a", "x", "y", "d"}, 1, {"b", "c"}, {"x", "y"}},
      {"delete in the middle", {"a", "b", "c", "d"}, {"a", "d"}, 1, {"b", "c"}, {}},
      {"insert at the start", {"a", "b"}, {"x", "a", "b"}, 0, {}, {"x"}},
      {"append", {"a", "b"}, {"a", "b", "x"}, 2, {}, {"x"}},
      {"clear", {"a", "b"}, {}, 0, {"a", "b"}, {}},
      {"fill", {}, {"a", "b"}, 0, {}, {"a", "b"}},
      {"equal clips repeated", {"a", "a", "a"}, {"a", "a"}, 2, {"a"}, {}},
      {"swap", {"a", "b", "c"}, {"a", "c", "b"}, 1, {"b", "c"}, {"c", "b"}},
  };
  // The clips differ in nothing but their id, so clips with equal letters compare equal, which the
  // case with repeated clips needs.
  const auto clips = [](const std::vector<const char*>& ids) {
    std::vector<Clip> out;
    for (const char* id : ids) {
      Clip c;
      c.id = QString::fromLatin1(id);
      c.duration = 10;
      out.push_back(c);
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence before = makeSequence(1, 1);
    before.videoTracks[0].clips = clips(c.before);
    Sequence after = before;
    after.videoTracks[0].clips = clips(c.after);
    const SequenceEditCommand step(QStringLiteral("x"), before, after, QString());
    ASSERT_EQ(step.changes().size(), 1u);
    EXPECT_EQ(step.changes()[0].index, c.index);
    EXPECT_EQ(step.changes()[0].before, clips(c.removed));
    EXPECT_EQ(step.changes()[0].after, clips(c.added));
    expectRoundTrip(step, before, after);
  }
}

// The document's edits: only clip lists marked as written since the marks were cleared are compared,
// and every way of writing marks them, so that no change is missed.
TEST(SequenceEditCommand, AfterAnEditOnlyMarkedListsAreComparedAndNoWriteIsMissed) {
  struct Case {
    const char* name;
    void (*edit)(Sequence&);
    std::size_t changes;
  };
  const Case cases[] = {
      {"nothing", [](Sequence&) {}, 0},
      {"read through a non-const track",
       [](Sequence& s) {
         // This hands out writable references but changes nothing. Even if that marks the lists,
         // the comparison finds them equal, so no stretch is recorded.
         qint64 sum = 0;
         for (Track& t : s.videoTracks)
           for (Clip& c : t.clips) sum += c.duration;
         EXPECT_GT(sum, 0);
       },
       0},
      {"through findClip", [](Sequence& s) { s.findClip(QStringLiteral("c4"))->volume = 0.5; }, 1},
      {"by index", [](Sequence& s) { s.videoTracks[1].clips[0].start = 60; }, 1},
      {"through an iterator", [](Sequence& s) { s.videoTracks[0].clips.begin()->name = QStringLiteral("n"); },
       1},
      {"back()", [](Sequence& s) { s.videoTracks[0].clips.back().duration = 5; }, 1},
      {"sorting",
       [](Sequence& s) {
         auto& clips = s.videoTracks[0].clips;
         // The clips of V1 are in the order c1, c2, and sorting by falling id swaps them, so the
         // list really changes.
         std::sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) { return a.id > b.id; });
       },
       1},
      {"erase_if", [](Sequence& s) { erase_if(s.audioTracks[0].clips, [](const Clip&) { return true; }); },
       1},
      {"a whole track assigned",
       [](Sequence& s) {
         // The new content arrives through the assignment of a Track and not through its clip
         // list, and the change must be noticed all the same.
         Track copy = s.videoTracks[1];
         copy.clips.clear();
         s.videoTracks[1] = copy;
       },
       1},
      {"two tracks' clips swapped",
       [](Sequence& s) { std::swap(s.videoTracks[0].clips, s.videoTracks[1].clips); }, 2},
      {"a whole sequence assigned",
       [](Sequence& s) {
         // All three tracks are assigned, but only the audio clip differs, so one stretch is
         // recorded.
         Sequence other = s;
         other.audioTracks[0].clips[0].duration = 7;
         s = other;
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence live = sample();
    // An independent copy is needed for the undo check, because building the step takes clips out
    // of `live`.
    const Sequence before = live;
    Sequence after = live;
    // The marks are cleared after the copy and before the edit, so that the marks found later come
    // from the edit alone.
    for (auto* list : {&after.videoTracks, &after.audioTracks})
      for (Track& t : *list) t.clips.clearTouched();
    c.edit(after);
    // Copied before the step is built, so the check does not depend on what the constructor does
    // with its arguments.
    const Sequence expected = after;
    const SequenceEditCommand step(QStringLiteral("x"), live, after, QString(),
                                   SequenceEditCommand::FromEdit{});
    EXPECT_EQ(step.changes().size(), c.changes);
    // In this table every case changes clips or nothing at all, so a step without stretches is
    // also an empty one.
    EXPECT_EQ(step.isEmpty(), c.changes == 0);
    // The changed stretches were moved out of the live sequence; applying the step brings it up to date.
    if (!step.isEmpty()) step.apply(live, true);
    // For an empty step nothing was moved out and `live` already equals the edited state, so it
    // needs no apply.
    EXPECT_TRUE(live == expected);
    step.apply(live, false);
    EXPECT_TRUE(live == before);
    step.apply(live, true);
    EXPECT_TRUE(live == expected);
  }
}

TEST(SequenceEditCommand, UndoOfATrackFieldChangeKeepsTheLiveClips) {
  const Sequence before = sample();
  Sequence after = before;
  after.videoTracks[0].locked = true;
  const SequenceEditCommand step(QStringLiteral("Lock"), before, after, QString());
  Sequence live = after;
  step.apply(live, false);
  EXPECT_FALSE(live.videoTracks[0].locked);
  // The step holds this track without clips. Undo must put back the track's fields and leave the
  // live clips in place, or undoing a lock would empty the track.
  EXPECT_EQ(live.videoTracks[0].clips, after.videoTracks[0].clips);
}

TEST(SequenceEditCommand, MergesChangesOfSeveralTracksIntoOneStep) {
  const Sequence s0 = sample();
  Sequence s1 = s0;
  s1.videoTracks[0].clips[0].transform.positionX = 10;
  Sequence s2 = s1;
  s2.audioTracks[0].clips[0].volume = 0.25;
  Sequence s3 = s2;
  s3.videoTracks[0].clips[0].transform.positionX = 20;

  SequenceEditCommand step(QStringLiteral("Move"), s0, s1, QStringLiteral("pos"));
  // Merging goes by the key, so a step with another text is taken in, and the first step keeps its
  // own text.
  EXPECT_TRUE(step.mergeWith(SequenceEditCommand(QStringLiteral("Other"), s1, s2, QStringLiteral("pos"))));
  EXPECT_TRUE(step.mergeWith(SequenceEditCommand(QStringLiteral("Other"), s2, s3, QStringLiteral("pos"))));
  EXPECT_EQ(step.text(), QStringLiteral("Move"));
  // The stretches of the merged steps follow each other: redo applies them in turn, undo backwards.
  ASSERT_EQ(step.changes().size(), 3u);
  EXPECT_EQ(step.changes()[0].trackId, QStringLiteral("v1"));
  EXPECT_EQ(step.changes()[1].trackId, QStringLiteral("a1"));
  // v1 appears twice, since stretches of the same track are not combined. That makes the order
  // matter: undo must take the position from 20 to 10 and then to its start value, and going the
  // other way would end at 10.
  EXPECT_EQ(step.changes()[2].trackId, QStringLiteral("v1"));
  expectRoundTrip(step, s0, s3);

  // Dragged away and back: one step whose undo and redo change nothing.
  SequenceEditCommand back(QStringLiteral("Move"), s0, s1, QStringLiteral("pos"));
  // The merge is accepted although the two changes cancel out.
  EXPECT_TRUE(back.mergeWith(SequenceEditCommand(QStringLiteral("Move"), s1, s0, QStringLiteral("pos"))));
  // Both ends are s0, so this checks that the stretches cancel exactly in either direction.
  expectRoundTrip(back, s0, s0);
}

TEST(SequenceEditCommand, RefusesToMergeOtherKeysAndWholeSequences) {
  const Sequence s0 = sample();
  Sequence s1 = s0;
  s1.videoTracks[0].clips[0].name = QStringLiteral("a");
  // An added track forces a step that keeps whole sequences, which gives the cases below one such
  // step on either side of a merge.
  Sequence grown = s1;
  grown.addTrack(1);
  Sequence s2 = grown;
  s2.videoTracks[0].clips[0].name = QStringLiteral("b");

  SequenceEditCommand plain(QStringLiteral("x"), s0, s1, QStringLiteral("k"));
  // The keys differ, which is reason enough to refuse, even for a step that changes nothing.
  EXPECT_FALSE(plain.mergeWith(SequenceEditCommand(QStringLiteral("x"), s1, s1, QStringLiteral("j"))));
  // The keys match, but the incoming step keeps whole sequences.
  EXPECT_FALSE(plain.mergeWith(SequenceEditCommand(QStringLiteral("x"), s1, grown, QStringLiteral("k"))));
  SequenceEditCommand whole(QStringLiteral("x"), s1, grown, QStringLiteral("k"));
  // Here the receiving step is the whole one, and a plain change of one clip is refused as well.
  EXPECT_FALSE(whole.mergeWith(SequenceEditCommand(QStringLiteral("x"), grown, s2, QStringLiteral("k"))));
  SequenceEditCommand unkeyed(QStringLiteral("x"), s0, s1, QString());
  // Two empty keys are equal but still do not merge: an empty key means that the step stands
  // alone.
  EXPECT_FALSE(unkeyed.mergeWith(SequenceEditCommand(QStringLiteral("x"), s1, s1, QString())));
  // The refused merges must have left the step as it was, so it still leads from s0 to s1.
  expectRoundTrip(plain, s0, s1);
}

TEST(SequenceEditCommand, StrippedCopyKeepsEveryFieldButTheTopLevelClips) {
  // strippedSequence copies the fields one by one so that clips are never copied; a field added to
  // Track or Sequence must be added there too, and these sizes remind whoever adds one.
  EXPECT_EQ(sizeof(Track), 136u) << "kd::Track changed: update strippedTrack in sequence_edit_command.cpp";
  // The expected sizes hold for the platform and library they were measured with. Elsewhere a
  // difference may come from the layout and not from a new field.
  EXPECT_EQ(sizeof(Sequence), 216u) << "kd::Sequence changed: update strippedSequence";
  EXPECT_EQ(sizeof(Project), sizeof(QString) + 24 + sizeof(Sequence) + sizeof(ExportSettings))
      << "kd::Project changed: update copyProject in sequence_copy.cpp";

  Sequence s = sample();
  // The fields get values of their own because one left at its default would compare equal even if
  // the copy had skipped it.
  s.id = QStringLiteral("seq");
  s.name = QStringLiteral("Main");
  s.width = 1080;
  s.height = 1920;
  s.frameRate = FrameRate{25, 1};
  s.sampleRate = 44100;
  s.inPoint = 3;
  s.outPoint = 90;
  s.multicam = true;
  s.markers.push_back(Marker{});
  s.subtitleTracks.push_back(SubtitleTrack::makeNew());
  // The nested sequence holds a clip so that stripping can be seen to stop at the top level.
  Sequence nested = makeSequence(1, 0);
  nested.id = QStringLiteral("n1");
  addClip(nested, 0, 0, QStringLiteral("inner"), 0, 10);
  s.compounds.push_back(nested);
  Track& v2 = s.videoTracks[1];
  v2.muted = v2.hidden = v2.locked = v2.solo = true;
  v2.volume = 0.5;
  v2.pan = -0.5;
  v2.kind = TrackKind::Video;

  // Built the slow way, by a full copy and then clearing, so that it does not depend on the
  // field-by-field code under test.
  Sequence expected = s;
  for (Track& t : expected.videoTracks) t.clips.clear();
  for (Track& t : expected.audioTracks) t.clips.clear();
  const Sequence stripped = strippedSequence(s);
  EXPECT_TRUE(stripped == expected);
  // Clips inside compounds are kept, so a change in a nested sequence is still visible between two
  // stripped copies.
  EXPECT_EQ(stripped.compounds[0].videoTracks[0].clips.size(), 1u);

  // The parallel copies are whole.
  EXPECT_TRUE(copySequence(s) == s);
  Project p;
  p.name = QStringLiteral("Trip");
  p.media.emplace_back();
  p.media.back().id = QStringLiteral("m");
  p.sequence = s;
  p.exportSettings.width = 720;
  const Project copy = copyProject(p);
  // The four parts of the project are compared one by one, so a part that the copy missed is named
  // by the check that fails.
  EXPECT_EQ(copy.name, p.name);
  EXPECT_EQ(copy.media, p.media);
  EXPECT_TRUE(copy.sequence == p.sequence);
  EXPECT_TRUE(copy.exportSettings == p.exportSettings);
}

}  // namespace
}  // namespace kd
