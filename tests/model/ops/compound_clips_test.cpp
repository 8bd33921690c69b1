/*
 * Packs clips into a nested sequence shown by a compound clip, breaks such clips apart again and
 * checks the timeline after each edit. Making moves the chosen clips and their linked partners
 * into a new entry of the sequence's compounds and leaves a picture clip, a sound clip or a linked
 * pair that names it. Breaking apart goes the other way: it finds the nested sequence by the name
 * the clip carries, keeps only the part the clip shows and places it under new ids. Both drop
 * nested sequences that no clip of the outer tracks names any longer. The local helpers make and
 * breakApart wrap the operations so that each call through them also checks the sequence it leaves
 * behind.
 */
#include <gtest/gtest.h>

#include "document_round_trip.h"
#include "model/ops/compound_clips.h"
#include "model/time_base.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::clipNamed;
using test::idsOf;
using test::linkedClip;
using test::sequenceOf;
using test::spansOf;
using test::transitionOf;

using Spans = std::vector<std::pair<qint64, qint64>>;

// The id doubles as the name. Unless a caller passes sound, the nested sequence gets one empty
// audio track.
Sequence nestedOf(const QString& id, std::vector<std::vector<Clip>> video,
                  std::vector<std::vector<Clip>> audio = {{}}) {
  Sequence n = sequenceOf(std::move(video), std::move(audio));
  n.id = id;
  n.name = id;
  return n;
}

// The media id is left empty because a compound clip gets its content from the nested sequence
// called nestedId. Picture and sound halves are paired by giving both the same linkId.
Clip compoundClip(const QString& id, qint64 start, qint64 duration, const QString& nestedId,
                  const QString& linkId = QString()) {
  Clip c = linkedClip(id, start, duration, linkId, QString());
  c.kind = ClipKind::Compound;
  c.compound = nestedId;
  return c;
}

std::optional<ops::MakeCompoundResult> make(Sequence& seq, const QSet<QString>& ids,
                                            QString* error = nullptr) {
  // The copy has to be taken before the edit, since makeCompound changes seq in place and the
  // check compares both states.
  const Sequence before = seq;
  auto made = ops::makeCompound(seq, ids, QStringLiteral("Compound Clip 1"), error);
  EXPECT_TRUE(test::editLeftSound(before, seq, made.has_value()));
  return made;
}

QStringList breakApart(Sequence& seq, const QString& id, bool* dropped = nullptr, QString* error = nullptr) {
  const Sequence before = seq;
  const QStringList placed = ops::breakApartCompound(seq, id, dropped, error);
  EXPECT_TRUE(test::editLeftSound(before, seq, !placed.isEmpty()));
  // An empty list means that nothing was placed, and then the sequence must equal its earlier
  // state. Tests that expect a refusal through this helper need no comparison of their own.
  if (placed.isEmpty()) {
    EXPECT_EQ(seq, before);
  }
  return placed;
}

// --- Making ---

TEST(MakeCompound, PacksTheClipsWithPartnersOntoTracksOfTheirOwn) {
  // The partner s starts before a, so it sets the origin: the span runs from 90 to the end of b at
  // 200, which is 110 frames.
  Sequence seq =
      sequenceOf({{clipAt("x", 0, 10)}, {linkedClip("a", 100, 50, "L")}, {}, {clipAt("b", 160, 40)}},
                 {{linkedClip("s", 90, 70, "L")}, {}});
  seq.videoTracks[1].muted = true;
  seq.videoTracks[1].volume = 0.5;
  seq.videoTracks[1].solo = true;
  seq.width = 1280;
  seq.frameRate = FrameRate{25, 1};
  // Copied now because making the compound takes a off the outer tracks, and the clip inside is
  // compared with it further down.
  const Clip a = clipNamed(seq, "a");

  const auto made = make(seq, {"a", "b"});
  ASSERT_TRUE(made);
  ASSERT_EQ(seq.compounds.size(), 1u);
  const Sequence& nested = seq.compounds[0];
  EXPECT_EQ(nested.id, made->sequenceId);
  EXPECT_EQ(nested.name, "Compound Clip 1");
  EXPECT_EQ(nested.width, 1280);
  EXPECT_EQ(nested.frameRate, (FrameRate{25, 1}));
  ASSERT_EQ(nested.videoTracks.size(), 2u) << "V2 and V4 become V1 and V2; the empty V3 stays out";
  EXPECT_EQ(nested.videoTracks[0].name, "V1");
  EXPECT_EQ(nested.videoTracks[1].name, "V2");
  EXPECT_TRUE(nested.videoTracks[0].muted);
  EXPECT_EQ(nested.videoTracks[0].volume, 0.5);
  // Mute and volume follow the track into the nested sequence, but solo does not.
  EXPECT_FALSE(nested.videoTracks[0].solo);
  // Starts inside count from 90: a becomes 100 - 90 = 10, b becomes 70 and s becomes 0.
  EXPECT_EQ(spansOf(nested.videoTracks[0]), (Spans{{10, 60}}));
  EXPECT_EQ(spansOf(nested.videoTracks[1]), (Spans{{70, 110}}));
  EXPECT_EQ(spansOf(nested.audioTracks[0]), (Spans{{0, 70}}));
  Clip inside = nested.videoTracks[0].clips[0];
  inside.start = a.start;
  EXPECT_EQ(inside, a) << "ids, link ids and settings stay";

  EXPECT_EQ(idsOf(seq.videoTracks[0]), QStringList{"x"});
  const Clip& picture = clipNamed(seq, made->videoClipId);
  const Clip& sound = clipNamed(seq, made->audioClipId);
  EXPECT_EQ(idsOf(seq.videoTracks[1]), QStringList{made->videoClipId}) << "on the lowest involved track";
  EXPECT_EQ(idsOf(seq.audioTracks[0]), QStringList{made->audioClipId});
  for (const Clip* c : {&picture, &sound}) {
    EXPECT_EQ(c->kind, ClipKind::Compound);
    EXPECT_EQ(c->compound, nested.id);
    EXPECT_EQ(c->name, "Compound Clip 1");
    EXPECT_EQ(c->start, 90);
    EXPECT_EQ(c->duration, 110);
    EXPECT_EQ(c->sourceInUs, 0);
  }
  EXPECT_FALSE(picture.linkId.isEmpty());
  EXPECT_EQ(picture.linkId, sound.linkId);
}

TEST(MakeCompound, SoundAloneGivesAnEmptyPictureTrackAndNoLink) {
  Sequence seq = sequenceOf({{}}, {{clipAt("s", 10, 20)}});
  // The picture id stays empty when no video clip is chosen, so callers have to check it before
  // looking the clip up. The nested sequence gets a video track all the same.
  const auto made = make(seq, {"s"});
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->videoClipId.isEmpty());
  EXPECT_TRUE(clipNamed(seq, made->audioClipId).linkId.isEmpty());
  const Sequence& nested = seq.compounds[0];
  ASSERT_EQ(nested.videoTracks.size(), 1u);
  EXPECT_TRUE(nested.videoTracks[0].clips.empty());
  EXPECT_EQ(nested.videoTracks[0].name, "V1");
}

TEST(MakeCompound, GoesUpWhenAnUnchosenClipStaysInTheSpan) {
  for (bool v2Busy : {false, true}) {
    // The compound clip would cover 0 to 50 on V1, where u stays at 20 to 30, so it has to go up.
    // With w at 45 to 65 on V2 that track is taken too, and a third one is added.
    Sequence seq = sequenceOf({{clipAt("a", 0, 10), clipAt("u", 20, 10), clipAt("b", 40, 10)}, {}});
    if (v2Busy) seq.videoTracks[1].clips = {clipAt("w", 45, 20)};
    const auto made = make(seq, {"a", "b"});
    ASSERT_TRUE(made);
    const std::size_t expected = v2Busy ? 2 : 1;
    ASSERT_EQ(seq.videoTracks.size(), v2Busy ? 3u : 2u);
    EXPECT_EQ(seq.videoTracks[expected].clips.back().id, made->videoClipId);
    EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{20, 30}}));
  }
}

TEST(MakeCompound, TransitionsAndNestedSequencesComeAlongWithTheirClips) {
  Sequence seq = sequenceOf(
      {{clipAt("a", 0, 50), clipAt("b", 50, 50), clipAt("c", 100, 50)}, {compoundClip("k", 0, 40, "inner")}});
  seq.videoTracks[0].transitions = {transitionOf("ab", "a", "b", 10), transitionOf("bc", "b", "c", 10)};
  seq.compounds = {nestedOf("inner", {{clipAt("i", 0, 40)}})};

  Sequence edited;
  // The id is generated inside the edit, so the lambda has to carry it out for the comparison
  // below.
  QString nestedId;
  ASSERT_TRUE(test::undoableEdit(
      test::projectOf(seq),
      [&](Sequence& s, const Project&) {
        const auto made = ops::makeCompound(s, {"a", "b", "k"}, QStringLiteral("Pack"), nullptr);
        if (made) nestedId = made->sequenceId;
        return made.has_value();
      },
      &edited));
  // The inner sequence moves along with k, the only clip that named it. The new nested sequence
  // must hold it in its own list, or k could not find its contents there.
  ASSERT_EQ(edited.compounds.size(), 1u) << "the outer list lost inner: no clip there names it";
  const Sequence& nested = edited.compounds[0];
  EXPECT_EQ(nested.id, nestedId);
  ASSERT_EQ(nested.compounds.size(), 1u);
  EXPECT_EQ(nested.compounds[0], seq.compounds[0]);
  ASSERT_EQ(nested.videoTracks[0].transitions.size(), 1u);
  EXPECT_EQ(nested.videoTracks[0].transitions[0].id, "ab");
  EXPECT_TRUE(edited.videoTracks[0].transitions.empty()) << "b -> c lost its clip b";
}

TEST(MakeCompound, Refusals) {
  Sequence seq =
      sequenceOf({{clipAt("a", 0, 10)}, {linkedClip("b", 0, 10, "L")}}, {{linkedClip("s", 0, 10, "L")}});
  // Only s lies on the locked track, and it isn't in the selection. Linked partners are taken
  // along, so their tracks have to be unlocked as well.
  seq.audioTracks[0].locked = true;
  QString error;
  EXPECT_FALSE(make(seq, {"a", "b"}, &error));
  EXPECT_EQ(error, "Track A1 is locked.") << "the partner of b";
  EXPECT_FALSE(make(seq, {"nope"}, &error));
  EXPECT_EQ(error, "Select the clips to combine first.");
  // The error pointer may be null, and the refusal then shows only in the missing result.
  EXPECT_FALSE(make(seq, {}, nullptr));
}

// --- Breaking apart ---

// A compound clip at 100 showing nested frames 10..30 of x [0, 20) and y [20, 50) with x's sound.
Sequence trimmedCompound() {
  Sequence nested =
      nestedOf("n", {{linkedClip("x", 0, 20, "L"), clipAt("y", 20, 30)}}, {{linkedClip("xs", 0, 20, "L")}});
  nested.videoTracks[0].transitions = {transitionOf("xy", "x", "y", 6)};
  Clip picture = compoundClip("cv", 100, 20, "n", "C");
  // The clip's in point is stored in microseconds, so nested frame 10 is converted at 30 frames a
  // second. Nested frame 10 then appears at outer frame 100, and everything inside moves by 90
  // when it is released.
  picture.sourceInUs = framesToMicroseconds(FrameRate{30, 1}, 10);
  Clip sound = compoundClip("ca", 100, 20, "n", "C");
  sound.sourceInUs = picture.sourceInUs;
  Sequence seq = sequenceOf({{clipAt("before", 0, 100), picture}}, {{sound}});
  seq.compounds = {nested};
  return seq;
}

TEST(BreakApartCompound, PlacesOnlyWhatTheClipShowedWithNewIds) {
  const Sequence seq = trimmedCompound();
  Sequence edited;
  QStringList placed;
  // Starts as true so that the later check for false proves that the operation wrote it.
  bool dropped = true;
  ASSERT_TRUE(test::undoableEdit(
      test::projectOf(seq),
      [&](Sequence& s, const Project&) {
        // The sound half is named here, yet the picture contents come back too: either half of a
        // linked pair breaks both apart.
        placed = ops::breakApartCompound(s, QStringLiteral("ca"), &dropped, nullptr);
        return !placed.isEmpty();
      },
      &edited));
  EXPECT_FALSE(dropped);
  ASSERT_EQ(placed.size(), 3);
  // x is shown from 10 to 20 and lands at 100 to 110, and y is shown from 20 to 30 and lands at
  // 110 to 120. Its other 20 frames are hidden by the compound clip and are not placed.
  EXPECT_EQ(spansOf(edited.videoTracks[0]), (Spans{{0, 100}, {100, 110}, {110, 120}}));
  EXPECT_EQ(spansOf(edited.audioTracks[0]), (Spans{{100, 110}}));
  EXPECT_TRUE(edited.compounds.empty());

  const Clip& x = clipNamed(edited, placed[0]);
  const Clip& xs = clipNamed(edited, placed[2]);
  EXPECT_NE(x.id, "x");
  EXPECT_EQ(x.sourceInUs, framesToMicroseconds(edited.frameRate, 10)) << "cut at the first shown frame";
  EXPECT_FALSE(x.linkId.isEmpty());
  EXPECT_NE(x.linkId, "L");
  EXPECT_EQ(x.linkId, xs.linkId);
  // The cut leaves the end of x and the start of y touching, so their transition can stay. It
  // needs a new id and the new clip ids at both ends.
  ASSERT_EQ(edited.videoTracks[0].transitions.size(), 1u);
  const Transition& t = edited.videoTracks[0].transitions[0];
  EXPECT_NE(t.id, "xy");
  EXPECT_EQ(t.from, placed[0]);
  EXPECT_EQ(t.to, placed[1]);
}

TEST(BreakApartCompound, WithoutItsSoundPartnerOnlyThePictureComesBack) {
  Sequence seq = trimmedCompound();
  // The nested sequence still holds xs, but no sound half shows it any more. Bringing it back
  // would add sound the timeline didn't have.
  seq.audioTracks[0].clips.clear();
  const QStringList placed = breakApart(seq, "cv");
  EXPECT_EQ(placed.size(), 2);
  EXPECT_TRUE(seq.audioTracks[0].clips.empty());
}

TEST(BreakApartCompound, ContentTracksLandFromTheClipsOwnTrackUp) {
  struct Case {
    const char* what;
    std::vector<std::vector<Clip>> contents;
    bool v3Busy;
    bool v3Locked;
    std::vector<int> expectedTracks;  // outer video track index of each content clip
  };
  // The compound clip sits on V2 at index 1, and removing it frees that place for the first
  // content track. The second one wants index 2 and moves to an appended track at index 3 if V3 is
  // busy or locked. An empty content track still counts, so q lands on index 2 and not on 1.
  const Case cases[] = {
      {"V1 and V2 in order", {{clipAt("p", 0, 10)}, {clipAt("q", 0, 10)}}, false, false, {1, 2}},
      {"V3 busy", {{clipAt("p", 0, 10)}, {clipAt("q", 0, 10)}}, true, false, {1, 3}},
      {"V3 locked", {{clipAt("p", 0, 10)}, {clipAt("q", 0, 10)}}, false, true, {1, 3}},
      {"an empty V1 uses up its place", {{}, {clipAt("q", 0, 10)}}, false, false, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // t at 55 to 65 overlaps the compound clip's 50 to 60, while at 200 it is out of the way.
    Sequence seq = sequenceOf({{}, {compoundClip("k", 50, 10, "n")}, {clipAt("t", c.v3Busy ? 55 : 200, 10)}});
    seq.videoTracks[2].locked = c.v3Locked;
    seq.compounds = {nestedOf("n", c.contents)};
    const QStringList placed = breakApart(seq, "k");
    ASSERT_EQ(placed.size(), static_cast<int>(c.expectedTracks.size()));
    for (std::size_t i = 0; i < c.expectedTracks.size(); ++i) {
      Track* track = nullptr;
      ASSERT_TRUE(seq.findClip(placed[static_cast<int>(i)], &track));
      EXPECT_EQ(track, &seq.videoTracks[static_cast<std::size_t>(c.expectedTracks[i])]);
    }
  }
}

TEST(BreakApartCompound, ReportsTheCompoundClipsOwnSettings) {
  struct Case {
    const char* what;
    std::function<void(Clip&)> change;
    bool dropped;
  };
  // Position on the timeline and trim are carried over to the released clips, so they don't count
  // as dropped. The other rows change a setting that has no place to go once the compound clip is
  // gone.
  const Case cases[] = {
      {"only trimmed and moved", [](Clip& c) { c.start += 5; }, false},
      {"a position", [](Clip& c) { c.transform.positionX = 4; }, true},
      {"an opacity", [](Clip& c) { c.transform.opacity = 0.5; }, true},
      {"a fade", [](Clip& c) { c.audio.fadeIn = 3; }, true},
      {"an effect", [](Clip& c) { c.effects.push_back(EffectInstance{}); }, true},
      {"a mask", [](Clip& c) { c.addMask(MaskShape::Rectangle); }, true},
      {"a keyframe",
       [](Clip& c) {
         c.keyframes[param::Rotation].keys = {{0, 1.0}};
       },
       true},
      {"a volume", [](Clip& c) { c.volume = 0.8; }, true},
      {"a blend mode", [](Clip& c) { c.blendMode = QStringLiteral("multiply"); }, true},
  };
  for (const Case& c : cases) {
    Sequence seq = trimmedCompound();
    // The change is made to the sound half while the picture half is broken apart, so the report
    // has to cover both.
    c.change(seq.audioTracks[0].clips[0]);
    // Starting from the opposite value makes a flag that was never written fail the check.
    bool dropped = !c.dropped;
    EXPECT_FALSE(breakApart(seq, "cv", &dropped).isEmpty()) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
}

TEST(BreakApartCompound, RefusesWhatWouldChangeWhatTheClipShows) {
  struct Case {
    const char* what;
    std::function<void(Sequence&)> change;
    const char* message;
  };
  const char* retimed =
      "This compound clip plays at another speed or in reverse, and its clips would come back at their own "
      "timing. Set its speed back to 100% before breaking it apart.";
  const Case cases[] = {
      {"not a compound clip", [](Sequence& s) { s.findClip("cv")->kind = ClipKind::Media; },
       "That is not a compound clip."},
      {"contents missing", [](Sequence& s) { s.compounds.clear(); },
       "The contents of this compound clip are missing."},
      {"its partner's track is locked", [](Sequence& s) { s.audioTracks[0].locked = true; },
       "Track A1 is locked."},
      {"sped up", [](Sequence& s) { s.findClip("cv")->speed = 2.0; }, retimed},
      {"slowed down partner", [](Sequence& s) { s.findClip("ca")->speed = 0.5; }, retimed},
      {"a freeze frame", [](Sequence& s) { s.findClip("cv")->speed = 0.0; }, retimed},
      {"reversed", [](Sequence& s) { s.findClip("cv")->reverse = true; }, retimed},
      {"a speed curve",
       [](Sequence& s) {
         s.findClip("cv")->speedRamp = {{0, 1.0}, {19, 2.0}};
       },
       retimed},
  };
  for (const Case& c : cases) {
    Sequence seq = trimmedCompound();
    c.change(seq);
    const Sequence before = seq;
    QString error;
    // A refusal leaves the flag alone, so callers can read it only after clips were placed.
    bool dropped = true;
    EXPECT_TRUE(ops::breakApartCompound(seq, QStringLiteral("cv"), &dropped, &error).isEmpty()) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_TRUE(dropped) << "untouched on a refusal";
    EXPECT_EQ(seq, before) << c.what;
  }
  Sequence seq = trimmedCompound();
  QString error;
  // An id that matches no clip gets the same message as a clip of another kind.
  EXPECT_TRUE(breakApart(seq, "nope", nullptr, &error).isEmpty());
  EXPECT_EQ(error, "That is not a compound clip.");
}

TEST(BreakApartCompound, NothingInTheShownRangeChangesNothing) {
  Sequence seq = sequenceOf({{compoundClip("k", 0, 10, "n")}});
  // The clip shows nested frames 0 to 10 and the only content starts at 50. The list is empty as
  // on a refusal, but no error text is set, which is how a caller can tell the two apart.
  seq.compounds = {nestedOf("n", {{clipAt("late", 50, 10)}})};
  QString error;
  EXPECT_TRUE(breakApart(seq, "k", nullptr, &error).isEmpty());
  EXPECT_TRUE(error.isEmpty());
}

TEST(BreakApartCompound, ANestedSequenceStaysWhileAnotherClipNamesIt) {
  Sequence seq = sequenceOf({{compoundClip("k1", 0, 10, "n"), compoundClip("k2", 20, 10, "n")}});
  seq.compounds = {nestedOf("n", {{clipAt("p", 0, 10)}})};
  // k2 still names n after k1 is gone, so dropping n here would leave k2 without contents.
  ASSERT_EQ(breakApart(seq, "k1").size(), 1);
  ASSERT_EQ(seq.compounds.size(), 1u);
  EXPECT_EQ(seq.compounds[0].id, "n");
  EXPECT_EQ(clipNamed(seq, "k2").compound, "n");
}

TEST(BreakApartCompound, AnInnerSequenceEditedApartKeepsWhatItShowed) {
  // n holds a copy of "inner" (showing a); the outer list holds another "inner" (showing b).
  Sequence n = nestedOf("n", {{compoundClip("kin", 0, 10, "inner")}});
  n.compounds = {nestedOf("inner", {{clipAt("a", 0, 10)}})};
  Sequence seq = sequenceOf({{compoundClip("k", 0, 10, "n")}, {compoundClip("other", 0, 10, "inner")}});
  seq.compounds = {n, nestedOf("inner", {{clipAt("b", 0, 10)}})};

  // The released clip kin asks for "inner", a name the outer list already uses for other contents.
  // Its own version therefore has to be stored under another id and kin pointed at that, or it
  // would suddenly show b.
  const QStringList placed = breakApart(seq, "k");
  ASSERT_EQ(placed.size(), 1);
  const Clip& released = clipNamed(seq, placed[0]);
  const Sequence* shown = seq.findCompound(released.compound);
  ASSERT_TRUE(shown);
  EXPECT_EQ(idsOf(shown->videoTracks[0]), QStringList{"a"});
  EXPECT_EQ(idsOf(seq.findCompound("inner")->videoTracks[0]), QStringList{"b"});

  // An equal copy is simply shared.
  Sequence same = sequenceOf({{compoundClip("k", 0, 10, "n")}, {compoundClip("other", 0, 10, "inner")}});
  same.compounds = {n, n.compounds[0]};
  const QStringList again = breakApart(same, "k");
  ASSERT_EQ(again.size(), 1);
  EXPECT_EQ(clipNamed(same, again[0]).compound, "inner");
  // n is dropped because k was its only user, and the shared inner sequence is all that remains.
  EXPECT_EQ(same.compounds.size(), 1u);
}

TEST(CompoundClips, MakingAndBreakingApartGivesTheClipsTheirPlacesBack) {
  Sequence seq = sequenceOf({{linkedClip("a", 10, 40, "L"), clipAt("b", 50, 30)}, {clipAt("t", 20, 50)}},
                            {{linkedClip("s", 10, 40, "L")}});
  seq.videoTracks[0].transitions = {transitionOf("ab", "a", "b", 10)};
  Sequence edited;
  ASSERT_TRUE(test::undoableEdit(
      test::projectOf(seq),
      [](Sequence& s, const Project&) {
        const auto made = ops::makeCompound(s, {"a", "b", "t"}, QStringLiteral("Pack"), nullptr);
        // Both steps run in a single edit, and the picture half alone is enough to bring back the
        // sound as well.
        return made && !ops::breakApartCompound(s, made->videoClipId, nullptr, nullptr).isEmpty();
      },
      &edited));
  // Places are compared as spans and not as whole clips, since breaking apart hands out new ids.
  // The block starts at 10, so a wrong offset in either step would show up here.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(spansOf(edited.videoTracks[i]), spansOf(seq.videoTracks[i]));
  EXPECT_EQ(spansOf(edited.audioTracks[0]), spansOf(seq.audioTracks[0]));
  EXPECT_TRUE(edited.compounds.empty());
  EXPECT_EQ(edited.videoTracks[0].transitions.size(), 1u);
  EXPECT_EQ(edited.videoTracks[0].clips[0].linkId, edited.audioTracks[0].clips[0].linkId);
}

TEST(CompoundClips, DroppingNestedSequencesNoClipOfTheOwnTracksNames) {
  // The clip "deep" finds n2 in n1's own list, so the entry of that name in the outer list has no
  // user. k1 lies on an audio track and k3 on a video track, which shows that both kinds keep
  // their sequences.
  Sequence n1 = nestedOf("n1", {{compoundClip("deep", 0, 10, "n2")}});
  n1.compounds = {nestedOf("n2", {{}})};
  Sequence seq = sequenceOf({{compoundClip("k3", 0, 10, "n3")}}, {{compoundClip("k1", 0, 10, "n1")}});
  seq.compounds = {n1, nestedOf("n2", {{}}), nestedOf("n3", {{}})};
  ops::dropUnreferencedCompounds(seq);
  ASSERT_EQ(seq.compounds.size(), 2u) << "a clip inside n1 does not keep the outer n2";
  EXPECT_EQ(seq.compounds[0].id, "n1");
  EXPECT_EQ(seq.compounds[1].id, "n3");
  EXPECT_EQ(seq.compounds[0].compounds.size(), 1u);
}

}  // namespace
}  // namespace kd
