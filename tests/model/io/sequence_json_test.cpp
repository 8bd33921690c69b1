// Sequence, track and marker objects: defaults, clamps, repeated ids, limits and nested sequences.

#include <gtest/gtest.h>

#include "io_fixture.h"
#include "model/invariants.h"
#include "model/io/sequence_json.h"

namespace kd {
namespace {

using test::jsonObject;

// Reads hand-made JSON through readSequenceJson and checks both the sequence that results and the
// notes that tell the user what was repaired. SequenceRead carries the two together from
// readSequence to the checks. Small builders make track and clip objects, and nestedChain stacks
// sequences inside one another to reach the depth limit. Several tests finish with
// checkSequenceInvariants, so a repaired sequence must also be consistent as a whole.
struct SequenceRead {
  Sequence sequence;
  QStringList notes;
};

// The project gets one media item "m" first, so that the mediaId written by clipObject names
// something that exists. The reader fills project.sequence in place, and the result is copied out
// before the project goes.
SequenceRead readSequence(const QJsonObject& object) {
  Project project;
  MediaItem m;
  m.id = QStringLiteral("m");
  project.media.push_back(m);
  SequenceRead r;
  readSequenceJson(object, project, project.sequence, r.notes, QString(), 0);
  r.sequence = project.sequence;
  return r;
}

QJsonObject trackObject(const QString& id, const QJsonArray& clips = {}) {
  QJsonObject t;
  t.insert(QStringLiteral("id"), id);
  t.insert(QStringLiteral("clips"), clips);
  return t;
}

// Compound clips get the mediaId too. An empty kind or compound leaves the key out instead of
// writing an empty string, so a plain clip tests the reader's defaults.
QJsonObject clipObject(const QString& id, qint64 start, qint64 duration, const QString& kind = QString(),
                       const QString& compound = QString()) {
  QJsonObject c;
  c.insert(QStringLiteral("id"), id);
  c.insert(QStringLiteral("name"), id);
  c.insert(QStringLiteral("mediaId"), QStringLiteral("m"));
  c.insert(QStringLiteral("start"), start);
  c.insert(QStringLiteral("duration"), duration);
  if (!kind.isEmpty()) c.insert(QStringLiteral("kind"), kind);
  if (!compound.isEmpty()) c.insert(QStringLiteral("compound"), compound);
  return c;
}

TEST(SequenceJsonTest, EmptyObjectGetsOneTrackOfEachKindAndNoNote) {
  const SequenceRead r = readSequence(QJsonObject());
  // Filling in defaults is not a repair, so it must not produce a note.
  EXPECT_TRUE(r.notes.isEmpty());
  ASSERT_EQ(r.sequence.videoTracks.size(), 1u);
  ASSERT_EQ(r.sequence.audioTracks.size(), 1u);
  EXPECT_EQ(r.sequence.videoTracks[0].name, "V1");
  EXPECT_EQ(r.sequence.audioTracks[0].name, "A1");
  EXPECT_EQ(r.sequence.audioTracks[0].kind, TrackKind::Audio);
  // The file gave no ids, so the reader made them, and they must differ between the kinds as well.
  EXPECT_NE(r.sequence.videoTracks[0].id, r.sequence.audioTracks[0].id);
}

TEST(SequenceJsonTest, PictureFormatClampsAndFallbacks) {
  struct Case {
    const char* json;
    int width;
    // A rate that is not accepted becomes 30/1 as a whole: 300/1 and 1/2 both do, while 24000/1001
    // is kept exactly.
    FrameRate rate;
    // Unlike the width, a rate that is too low is not clamped: 7999 gives the default 48000.
    int sampleRate;
    // The value -1 is the default. A frame of 2000000000 falls back to it, but -5 is kept as it
    // is.
    qint64 inPoint;
  };
  // A whole width is clamped, so 20000 gives 16384 and 8 gives 16. A width that is no whole number
  // (1920.5), does not fit an int (3000000000) or is a string ("1280") gives the default 1920
  // instead.
  const Case cases[] = {
      {R"({"width": 20000})", 16384, {30, 1}, 48000, -1},
      {R"({"width": 8, "sampleRate": 7999})", 16, {30, 1}, 48000, -1},
      {R"({"width": 1920.5, "sampleRate": 192000})", 1920, {30, 1}, 192000, -1},
      {R"({"width": 3000000000, "frameRate": {"num": 300, "den": 1}})", 1920, {30, 1}, 48000, -1},
      {R"({"width": "1280", "frameRate": {"num": 24000, "den": 1001}, "inPoint": 2000000000})",
       1920,
       {24000, 1001},
       48000,
       -1},
      {R"({"frameRate": {"num": 1, "den": 2}, "inPoint": -5})", 1920, {30, 1}, 48000, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Sequence s = readSequence(jsonObject(c.json)).sequence;
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.frameRate, c.rate);
    EXPECT_EQ(s.sampleRate, c.sampleRate);
    EXPECT_EQ(s.inPoint, c.inPoint);
  }
}

TEST(SequenceJsonTest, RepeatedTrackAndClipIdsAreRemovedWithNotes) {
  QJsonObject o;
  // Ids are unique across the whole sequence, not just within one list. Two of the three video
  // tracks named t1 go, then the audio track t1, then clip c on t2, because c is already on the
  // first video track.
  o.insert(QStringLiteral("videoTracks"),
           QJsonArray{trackObject(QStringLiteral("t1"), {clipObject(QStringLiteral("c"), 0, 10)}),
                      trackObject(QStringLiteral("t1")), trackObject(QStringLiteral("t1"))});
  QJsonObject audio = trackObject(QStringLiteral("t2"), {clipObject(QStringLiteral("c"), 0, 10)});
  // The note about the removed clip names its track, so the track needs a known name.
  audio.insert(QStringLiteral("name"), QStringLiteral("Voice"));
  o.insert(QStringLiteral("audioTracks"), QJsonArray{trackObject(QStringLiteral("t1")), audio});
  const SequenceRead r = readSequence(o);
  // The order of the notes is part of the check: video tracks, audio tracks, then clips. The first
  // two also cover plural and singular wording.
  EXPECT_EQ(r.notes, (QStringList{"Removed 2 tracks that were in the file twice.",
                                  "Removed 1 track that was in the file twice.",
                                  "Removed 1 clip on track Voice that was in the file twice."}));
  ASSERT_EQ(r.sequence.videoTracks.size(), 1u);
  ASSERT_EQ(r.sequence.audioTracks.size(), 1u);
  EXPECT_EQ(r.sequence.videoTracks[0].clips.size(), 1u);
  // Losing its only clip does not remove the track.
  EXPECT_TRUE(r.sequence.audioTracks[0].clips.empty());
  // An empty string means that no rule is broken.
  EXPECT_EQ(checkSequenceInvariants(r.sequence), QString());
}

TEST(SequenceJsonTest, EachKindKeepsItsFirst99Tracks) {
  QJsonArray tracks;
  for (int i = 0; i < 100; ++i) tracks.append(trackObject(QStringLiteral("v%1").arg(i)));
  QJsonArray audio;
  // Empty objects have neither id nor name, so this also checks that made-up names count up to
  // A99.
  for (int i = 0; i < 100; ++i) audio.append(QJsonObject());
  QJsonObject o;
  o.insert(QStringLiteral("videoTracks"), tracks);
  o.insert(QStringLiteral("audioTracks"), audio);
  const SequenceRead r = readSequence(o);
  // The limit applies to each kind by itself, so the same note appears twice.
  EXPECT_EQ(r.notes, (QStringList{"Only the first 99 tracks of a kind were kept.",
                                  "Only the first 99 tracks of a kind were kept."}));
  EXPECT_EQ(r.sequence.videoTracks.size(), 99u);
  // Ids start at v0, so the 99th track is v98 and the dropped one is v99.
  EXPECT_EQ(r.sequence.videoTracks.back().id, "v98");
  EXPECT_EQ(r.sequence.audioTracks.size(), 99u);
  EXPECT_EQ(r.sequence.audioTracks.back().name, "A99");
}

TEST(SequenceJsonTest, TrackValuesAndMarkers) {
  // Volume 9 is clamped to 4 and pan -4 to -1. The number 1 is not a JSON boolean, so muted keeps
  // its default false.
  const SequenceRead r = readSequence(jsonObject(R"({
      "videoTracks": [{"volume": 9, "pan": -4, "muted": 1, "solo": true}],
      "markers": [{"frame": 5, "color": "#12345"}, {"color": "#zzzzzz", "name": "n"}, 3]})"));
  const Track& t = r.sequence.videoTracks.at(0);
  EXPECT_EQ(t.volume, 4);
  EXPECT_EQ(t.pan, -1);
  EXPECT_FALSE(t.muted);
  EXPECT_TRUE(t.solo);
  ASSERT_EQ(r.sequence.markers.size(), 3u);
  // "#12345" is one digit short, so the default colour takes its place.
  EXPECT_EQ(r.sequence.markers[0].color, "#e0a33a");
  EXPECT_EQ(r.sequence.markers[0].frame, 5);
  EXPECT_EQ(r.sequence.markers[1].color, "#zzzzzz");
  // The bare number 3 in the list still becomes a marker, with default values and an id of its
  // own.
  EXPECT_FALSE(r.sequence.markers[2].id.isEmpty());

  Track plain(TrackKind::Video, 0);
  // Values equal to their defaults are left out of the file, and so is an empty transition list.
  const QJsonObject written = writeTrackJson(plain, QString());
  EXPECT_FALSE(written.contains(QStringLiteral("volume")));
  EXPECT_FALSE(written.contains(QStringLiteral("pan")));
  EXPECT_FALSE(written.contains(QStringLiteral("transitions")));
  const QJsonObject seq = writeSequenceJson(Sequence{}, QString());
  for (const char* absent : {"id", "compounds", "multicam"})
    EXPECT_FALSE(seq.contains(QLatin1String(absent)));
  // The subtitle list is written even when it is empty, unlike compounds.
  EXPECT_TRUE(seq.value(QStringLiteral("subtitleTracks")).isArray());
}

// A chain of sequence objects nested `levels` deep, each holding one compound clip of the next.
QJsonObject nestedChain(int levels, int level = 0) {
  QJsonObject o;
  // The outermost object is the project's own sequence, which no clip refers to, so it gets no id.
  if (level > 0) o.insert(QStringLiteral("id"), QStringLiteral("n%1").arg(level));
  o.insert(QStringLiteral("width"), 640);
  // The innermost level gets no tracks and no compounds. nestedChain(2) gives a root with clip c0
  // for n1, in it n1 with clip c1 for n2, and in that a bare n2.
  if (level < levels) {
    const QString next = QStringLiteral("n%1").arg(level + 1);
    o.insert(
        QStringLiteral("videoTracks"),
        QJsonArray{trackObject(QStringLiteral("t%1").arg(level),
                               {clipObject(QStringLiteral("c%1").arg(level), 0, 10, "compound", next)})});
    // The nested object lies in the same sequence as the clip that names it, which is where the
    // reader looks for it.
    o.insert(QStringLiteral("compounds"), QJsonArray{nestedChain(levels, level + 1)});
  }
  return o;
}

TEST(SequenceJsonTest, NestingStopsBelowSixteenLevels) {
  const SequenceRead within = readSequence(nestedChain(16));
  EXPECT_TRUE(within.notes.isEmpty()) << within.notes.join('\n').toStdString();

  // One level more than allowed: n17 is dropped, so clip c16 inside n16 points at nothing and is
  // removed too. That is why one cause gives two notes.
  const SequenceRead deep = readSequence(nestedChain(17));
  EXPECT_EQ(deep.notes, (QStringList{"Compound clips nested deeper than 16 levels were removed.",
                                     "Removed compound clip \"c16\": its contents are missing."}));
  const Sequence* s = &deep.sequence;
  for (int level = 1; level <= 16; ++level) {
    // This has to be an ASSERT, because the next line indexes the list.
    ASSERT_EQ(s->compounds.size(), 1u) << level;
    s = &s->compounds[0];
    // A nested sequence always takes its parent's picture format.
    EXPECT_EQ(s->width, 640);
  }
  // After 16 steps s points at n16, the deepest sequence kept, which has lost both its nested
  // sequence and its clip but not its track.
  EXPECT_TRUE(s->compounds.empty());
  EXPECT_TRUE(s->videoTracks.at(0).clips.empty());
  EXPECT_EQ(checkSequenceInvariants(deep.sequence), QString());
}

TEST(SequenceJsonTest, NestedSequencesWithoutOrWithRepeatedIdsAreDropped) {
  const SequenceRead r = readSequence(jsonObject(R"({
      "videoTracks": [{"clips": [
        {"id": "c1", "name": "Kept", "kind": "compound", "compound": "n1", "start": 0, "duration": 5},
        {"id": "c2", "name": "No id", "kind": "compound", "compound": "", "start": 5, "duration": 5}]}],
      "compounds": [{"id": "n1", "name": "first", "width": 1280}, {"id": "n1", "name": "second"}, {"name": "x"}]})"));
  ASSERT_EQ(r.sequence.compounds.size(), 1u);
  // The first of two equal ids wins. The second n1 and the object without an id are dropped
  // without a note of their own.
  EXPECT_EQ(r.sequence.compounds[0].name, "first");
  // The 1280 in the file is ignored, since the parent has the default width 1920.
  EXPECT_EQ(r.sequence.compounds[0].width, 1920);
  // An empty reference can match no nested sequence, so the clip goes, while the clip for n1
  // stays.
  EXPECT_EQ(r.notes, QStringList{"Removed compound clip \"No id\": its contents are missing."});
  EXPECT_EQ(r.sequence.videoTracks.at(0).clips.size(), 1u);
}

TEST(SequenceJsonTest, TransitionsWithoutTheirCutAreRepaired) {
  const SequenceRead r = readSequence(jsonObject(R"({"videoTracks": [{
      "clips": [{"id": "a", "mediaId": "m", "start": 0, "duration": 10},
                {"id": "b", "mediaId": "m", "start": 10, "duration": 10}],
      "transitions": [{"id": "ok", "from": "a", "to": "b", "duration": 6},
                      {"id": "lost", "from": "a", "to": "gone", "duration": 6}]}]})"));
  const auto& transitions = r.sequence.videoTracks.at(0).transitions;
  // Clip a ends at 10 where b starts, so "ok" has a cut to sit on. "lost" names a clip that is not
  // on the track and is removed.
  ASSERT_EQ(transitions.size(), 1u);
  EXPECT_EQ(transitions[0].id, "ok");
}

}  // namespace
}  // namespace kd
