// Clip objects in project.json: reading with corrections, what the writer leaves out, and the track
// reader's checks, sorting and overlap resolution.

#include <gtest/gtest.h>

#include "io_fixture.h"
#include "model/invariants.h"
#include "model/io/clip_json.h"
#include "model/time_base.h"

namespace kd {
namespace {

using test::jsonArray;
using test::jsonObject;

// Checks how clips are read from and written to JSON, first one object at a time and then as whole
// tracks. readOne shows the corrections made to a single clip, while readClips sends an array
// through the track reader with a 30 fps rate and a known set of media ids, and returns both the
// track and the notes about what was removed or changed. A bad value inside a clip is usually
// replaced, but a bad id, position, duration or media reference costs the whole clip. The track
// tests then cover sorting, overlap trimming and the clip limit, and end with the track invariants
// where clips were cut.
Clip readOne(const char* json) {
  return readClipJson(jsonObject(json), QString());
}

// The track reader fills a track and appends notes through two output arguments; they are kept
// together so that a test can check what survived and what was reported.
struct TrackRead {
  Track track;
  QStringList notes;
};

// The default media set holds only "m", the id clipObject writes, so a media clip naming another
// id is removed as unknown.
TrackRead readClips(const QJsonArray& clips, const QSet<QString>& media = {QStringLiteral("m")}) {
  TrackRead r{Track(TrackKind::Video, 0), {}};
  r.track.name = QStringLiteral("V1");
  // The context stores a pointer to the caller's set, which may be a temporary that ends with the
  // call, so the context must not be kept beyond this function.
  const ClipReadContext context{&media, FrameRate{30, 1}, QString()};
  readTrackClipsJson(clips, context, r.track, r.notes);
  return r;
}

// Writes just the keys a media clip needs to pass the track reader's checks; tests insert further
// keys on top.
QJsonObject clipObject(const QString& id, qint64 start, qint64 duration) {
  QJsonObject o;
  o.insert(QStringLiteral("id"), id);
  o.insert(QStringLiteral("mediaId"), QStringLiteral("m"));
  o.insert(QStringLiteral("start"), start);
  o.insert(QStringLiteral("duration"), duration);
  return o;
}

TEST(ClipJsonTest, SpeedIsCorrectedOnlyForKeptClips) {
  struct Case {
    double stored;
    double kept;
  };
  // A speed out of range becomes 1 instead of the nearest limit: 150 gives 1, not 100. Both
  // limits, 0.01 and 100, are accepted, and 0 is kept although it lies below the lower one.
  const Case cases[] = {{0, 0}, {0.005, 1}, {150, 1}, {-2, 1}, {100, 100}, {0.01, 0.01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    QJsonObject o = clipObject(QStringLiteral("c"), 0, 10);
    o.insert(QStringLiteral("speed"), c.stored);
    const TrackRead r = readClips(QJsonArray{o});
    ASSERT_EQ(r.track.clips.size(), 1u);
    EXPECT_EQ(r.track.clips[0].speed, c.kept);
  }
}

TEST(ClipJsonTest, ValueRulesOfOneClip) {
  // Ramp points are sorted by frame after filtering. [10, 0] and [1, -1] go because their speed is
  // not positive, [3] because it has no speed; [5, 20] is clamped to 10, and the text in [2, "x"]
  // reads as speed 1.
  const Clip ramp = readOne(R"({"speedRamp": [[10, 0], [5, 20], [3], [1, -1], [2, "x"]],
      "slowMotion": "Blend", "animationRepeat": -4, "start": 1000000001, "volume": 9})");
  ASSERT_EQ(ramp.speedRamp.size(), 2u);
  EXPECT_EQ(ramp.speedRamp[0], (SpeedRampPoint{2, 1}));
  EXPECT_EQ(ramp.speedRamp[1], (SpeedRampPoint{5, 10}));
  // Names of modes are matched exactly, so "Blend" with a capital falls back to Off.
  EXPECT_EQ(ramp.slowMotion, SlowMotion::Off);
  EXPECT_EQ(ramp.animationRepeat, 0);
  // Frame positions stop at 1000000000. One more gives -1, a start the track reader rejects, so an
  // absurd position leads to removal and not to a clip at the limit.
  EXPECT_EQ(ramp.start, -1);
  EXPECT_EQ(ramp.volume, 4);

  // A text clip drops its stored media id, which is why such a clip cannot be removed for naming
  // unknown media.
  const Clip title = readOne(R"({"kind": "text", "mediaId": "m", "text": {"text": "Hi"}})");
  EXPECT_EQ(title.kind, ClipKind::Text);
  EXPECT_TRUE(title.mediaId.isEmpty());
  EXPECT_EQ(title.text.text, "Hi");
  EXPECT_EQ(readOne(R"({"kind": "Text"})").kind, ClipKind::Media);

  struct Angle {
    int stored;
    int read;
  };
  // -1 is a value of its own and survives, while lower numbers become 0 and numbers above 63
  // become 63.
  for (const Angle& a : {Angle{-1, -1}, Angle{-5, 0}, Angle{100, 63}, Angle{7, 7}}) {
    QJsonObject o = jsonObject(R"({"kind": "compound", "compound": "n"})");
    o.insert(QStringLiteral("angle"), a.stored);
    EXPECT_EQ(readClipJson(o, QString()).angle, a.read) << a.stored;
  }
  // Kind-specific keys belong to their kind only.
  EXPECT_EQ(readOne(R"({"angle": 5, "compound": "n"})").angle, 0);
}

TEST(ClipJsonTest, ElementColourTextAndGroup) {
  struct Case {
    const char* colour;
    const char* kept;
  };
  // Only a hash sign and exactly six hex digits pass, with their letter case kept; everything else
  // reads as empty. The newline case matters because a dollar anchor in a Perl-style pattern also
  // matches just before a final newline.
  const Case cases[] = {
      {"#A0b0C0", "#A0b0C0"}, {"#a0b0c0f", ""}, {"red", ""}, {"#a0b0cg", ""}, {"#a0b0c0\n", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    QJsonObject element;
    element.insert(QStringLiteral("color"), QString::fromLatin1(c.colour));
    QJsonObject o = jsonObject(R"({"kind": "element"})");
    o.insert(QStringLiteral("element"), element);
    EXPECT_EQ(readClipJson(o, QString()).element.color, QString::fromLatin1(c.kept));
  }
  // Overlong strings are shortened to their limit, not discarded.
  QJsonObject element;
  element.insert(QStringLiteral("text"), QString(250, QLatin1Char('x')));
  element.insert(QStringLiteral("group"), QString(150, QLatin1Char('g')));
  QJsonObject o = jsonObject(R"({"kind": "element"})");
  o.insert(QStringLiteral("element"), element);
  const Clip c = readClipJson(o, QString());
  EXPECT_EQ(c.element.text.size(), 200);
  EXPECT_EQ(c.element.group.size(), 100);
}

TEST(ClipJsonTest, CutoutClampsAndEmptyObjectKeepsDefaults) {
  // objectAt loses its fraction, so 12.7 gives 12, unlike audio fades, which round. In points, x
  // is clamped to 1 and a missing y is 0.5; the bare 3 is no object but still yields a default
  // point, so the list keeps its length.
  const Clip c = readOne(R"({"cutout": {"edgeSoftness": 80, "blur": -3, "steadiness": 5, "subject": "object",
      "objectAt": 12.7, "points": [{"x": 2, "keep": false}, 3]}})");
  EXPECT_EQ(c.cutout.edgeSoftness, 50);
  EXPECT_EQ(c.cutout.blur, 0);
  EXPECT_EQ(c.cutout.steadiness, 2);
  EXPECT_EQ(c.cutout.objectAt, 12);
  EXPECT_EQ(c.cutout.points, (std::vector<CutoutPoint>{{1, 0.5, false}, {0.5, 0.5, true}}));
  EXPECT_EQ(readOne(R"({"cutout": {"subject": "object", "objectAt": -3}})").cutout.objectAt, 0);
  // A number too large for a frame gives 0, the same result as a negative one.
  EXPECT_EQ(readOne(R"({"cutout": {"subject": "object", "objectAt": 1e30}})").cutout.objectAt, 0);
  EXPECT_EQ(readOne(R"({"cutout": {}})").cutout, CutoutSettings{});
  // Points of a people cut-out are not read.
  EXPECT_TRUE(readOne(R"({"cutout": {"points": [{"x": 1}]}})").cutout.points.empty());
}

TEST(ClipJsonTest, WriterLeavesOutDefaults) {
  Clip c;
  c.id = QStringLiteral("c");
  c.duration = 5;
  QJsonObject o = writeClipJson(c, QString());
  // QJsonObject returns its keys sorted, so this list must stay alphabetical. These nine keys are
  // written even at their default values; kind, transform and audio are absent until they differ.
  EXPECT_EQ(o.keys(), (QStringList{"duration", "enabled", "id", "mediaId", "name", "sourceInUs", "speed",
                                   "start", "volume"}));
  // One changed field brings in its whole group: flipH adds the transform with eight other keys,
  // and fadeIn adds all four basic audio keys, still without ducking.
  c.transform.flipH = true;
  c.audio.fadeIn = 3;
  o = writeClipJson(c, QString());
  EXPECT_EQ(o.value(QStringLiteral("transform")).toObject().keys(),
            (QStringList{"anchorX", "anchorY", "flipH", "opacity", "positionX", "positionY", "rotation",
                         "scaleX", "scaleY"}));
  EXPECT_EQ(o.value(QStringLiteral("audio")).toObject().size(), 4);
  c.kind = ClipKind::Adjustment;
  EXPECT_EQ(writeClipJson(c, QString()).value(QStringLiteral("kind")).toString(), "adjustment");
  EXPECT_EQ(clipJsonBytes(c, QString()), writeClipJson(c, QString()));
}

TEST(TrackClipsJsonTest, InvalidClipsAndUnknownMediaAreRemovedWithNotes) {
  // The first entry fails only for its missing id, yet gets the same note as a bad position. Clip
  // "d" names the same unknown media as "c" but stays, being a text clip.
  const TrackRead r = readClips(jsonArray(R"([
      {"mediaId": "m", "start": 0, "duration": 5},
      {"id": "a", "mediaId": "m", "start": 0, "duration": 0},
      {"id": "b", "mediaId": "m", "start": -1, "duration": 5},
      {"id": "c", "name": "Lost <i>one</i>", "mediaId": "gone", "start": 0, "duration": 5},
      {"id": "d", "kind": "text", "mediaId": "gone", "start": 0, "duration": 5}, "junk"])"));
  ASSERT_EQ(r.track.clips.size(), 1u);
  EXPECT_EQ(r.track.clips[0].id, "d");
  const QString invalid = QStringLiteral("Removed an invalid clip on track V1 (bad position or duration).");
  // Notes follow file order, and the clip's name appears in its note exactly as stored.
  EXPECT_EQ(r.notes,
            (QStringList{invalid, invalid, invalid,
                         QStringLiteral("Removed clip \"Lost <i>one</i>\" on track V1: it references media "
                                        "that is not in the project."),
                         invalid}));
}

TEST(TrackClipsJsonTest, OverlapIsResolvedWithTheLaterClipOnTop) {
  QJsonObject b = clipObject(QStringLiteral("B"), 50, 30);
  QJsonObject a = clipObject(QStringLiteral("A"), 0, 100);
  a.insert(QStringLiteral("sourceInUs"), 1000000);
  // B stands first in the array but starts later, so the start frame decides which clip is on top,
  // not the file order. B covers 50 to 80 and splits A into 0 to 50 and 80 to 100.
  const TrackRead r = readClips(QJsonArray{b, a});
  ASSERT_EQ(r.track.clips.size(), 3u);
  EXPECT_EQ(r.notes, QStringList{"Track V1 contained overlapping clips; overlaps were resolved."});
  const auto& c = r.track.clips;
  EXPECT_EQ(c[0].id, "A");
  EXPECT_EQ((std::pair{c[0].start, c[0].duration}), (std::pair<qint64, qint64>{0, 50}));
  EXPECT_EQ(c[1].id, "B");
  EXPECT_EQ((std::pair{c[1].start, c[1].duration}), (std::pair<qint64, qint64>{50, 30}));
  // The right-hand piece needs an id of its own, since two clips with the id "A" would otherwise
  // share the track.
  EXPECT_NE(c[2].id, "A");
  EXPECT_EQ((std::pair{c[2].start, c[2].duration}), (std::pair<qint64, qint64>{80, 20}));
  // The piece begins 80 frames into A, so its source position moves on by 80 frames at 30 fps,
  // about 2.67 seconds.
  EXPECT_EQ(c[2].sourceInUs, 1000000 + framesToMicroseconds(FrameRate{30, 1}, 80));
  EXPECT_EQ(checkTrackInvariants(r.track), QString());
}

TEST(TrackClipsJsonTest, EqualStartsLetTheLaterClipInTheFileWin) {
  // With equal starts the file order decides, so sorting must not swap such clips. "second" covers
  // "first" completely and removes it; "tail" starts at 25 and cuts "second" from 20 frames to 15.
  const TrackRead r = readClips(QJsonArray{clipObject(QStringLiteral("first"), 10, 20),
                                           clipObject(QStringLiteral("second"), 10, 20),
                                           clipObject(QStringLiteral("tail"), 25, 10)});
  ASSERT_EQ(r.track.clips.size(), 2u);
  EXPECT_EQ(r.track.clips[0].id, "second");
  EXPECT_EQ(r.track.clips[0].duration, 15);
  EXPECT_EQ(r.track.clips[1].id, "tail");
  EXPECT_EQ(checkTrackInvariants(r.track), QString());
}

TEST(TrackClipsJsonTest, ClipLimitAppliesOnlyWhenOverlapsAreResolved) {
  QJsonArray disjoint;
  // Each clip ends on the frame where the next begins. Touching is not overlapping, so nothing is
  // resolved and all 6000 stay.
  for (int i = 0; i < 6000; ++i) disjoint.append(clipObject(QStringLiteral("c%1").arg(i), i * 2, 2));
  const TrackRead clean = readClips(disjoint);
  EXPECT_EQ(clean.track.clips.size(), 6000u);
  EXPECT_TRUE(clean.notes.isEmpty());

  QJsonArray crowded;
  for (int i = 0; i < 5001; ++i) crowded.append(clipObject(QStringLiteral("c%1").arg(i), i * 2, 2));
  crowded.replace(1, clipObject(QStringLiteral("c1"), 1, 2));  // overlaps c0's end and c2's start
  const TrackRead limited = readClips(crowded);
  // c0 is shortened but no clip disappears, so 5001 remain after resolving and the limit drops
  // just the last one, c5000.
  EXPECT_EQ(limited.notes, (QStringList{"Track V1 contained overlapping clips; overlaps were resolved.",
                                        "Only the first 5000 clips of track V1 were kept."}));
  EXPECT_EQ(limited.track.clips.back().id, "c4999");
  EXPECT_EQ(checkTrackInvariants(limited.track), QString());
}

}  // namespace
}  // namespace kd
