/*
 * Puts new text, effect and sticker clips on the video tracks of a default sequence and checks
 * where they land and what they carry. An operation returns the id of the new clip, which the
 * tests use to find it again; an empty id means a refusal, with the reason in the optional error
 * text. Text clips overwrite what lies under them on the track asked for, while effect and sticker
 * clips look for free room and may add a track. Refusals are checked against a copy of the
 * sequence taken beforehand.
 */
#include <gtest/gtest.h>

#include "model/invariants.h"
#include "model/new_clips.h"
#include "model/project.h"
#include "model_test_util.h"

namespace kd {
namespace {

using test::makeClip;

// The tests count on the default project having exactly V1 and V2: index 2 is used as the first
// missing track, and an added track becomes the third.
Sequence twoVideoTracks() {
  Sequence s = makeDefaultProject().sequence;
  return s;
}

// The check returns a description of the problem, empty when there is none, so a failing test
// prints what is wrong.
void expectValid(const Sequence& s) {
  const QString problem = checkSequenceInvariants(s);
  EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
}

TEST(NewClips, TextClipFailuresLeaveTheSequenceAlone) {
  Sequence s = twoVideoTracks();
  const Sequence before = s;
  QString error;
  EXPECT_TRUE(ops::addTextClip(s, 2, 0, 10, TextStyle{}, &error).isEmpty());
  EXPECT_EQ(error, "There is no video track V3 for the text clip.");
  // The error pointer may be null; the refusal then shows only in the empty id.
  EXPECT_TRUE(ops::addTextClip(s, -1, 0, 10, TextStyle{}, nullptr).isEmpty());
  s.videoTracks[0].locked = true;
  EXPECT_TRUE(ops::addTextClip(s, 0, 0, 10, TextStyle{}, &error).isEmpty());
  EXPECT_EQ(error, "Track V1 is locked.");
  // The lock is the test's own change and has to be undone before the comparison, which covers the
  // whole sequence.
  s.videoTracks[0].locked = false;
  EXPECT_EQ(s, before);
}

TEST(NewClips, TextClipPlacementAndName) {
  Sequence s = twoVideoTracks();
  TextStyle style;
  // Out-of-range values are corrected here, not refused: start -5 becomes 0 and length 0 becomes
  // 1.
  const QString id = ops::addTextClip(s, 0, -5, 0, style, nullptr);
  const Clip* c = s.findClip(id);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, ClipKind::Text);
  EXPECT_EQ(c->start, 0);
  EXPECT_EQ(c->duration, 1);
  EXPECT_EQ(c->name, "Title");
  EXPECT_EQ(c->text, style);

  // The name is the first line of the text, cut to 40 characters, so 50 times x gives 40. An empty
  // first line gives "Text", even when a later line has words.
  struct Case {
    QString text;
    QString name;
  } cases[] = {
      {"First line\nsecond", "First line"},
      {QString(50, QLatin1Char('x')), QString(40, QLatin1Char('x'))},
      {"", "Text"},
      {"\nbelow", "Text"},
  };
  for (const Case& k : cases) {
    Sequence t = twoVideoTracks();
    style.text = k.text;
    const QString clipId = ops::addTextClip(t, 1, 0, 10, style, nullptr);
    EXPECT_EQ(t.findClip(clipId)->name, k.name);
  }
}

TEST(NewClips, TextClipOverwritesTheMiddleOfAClip) {
  Sequence s = twoVideoTracks();
  s.videoTracks[0].clips = {makeClip("a", 0, 100, "L")};
  const QString id = ops::addTextClip(s, 0, 40, 20, TextStyle{}, nullptr);
  const std::vector<Clip>& clips = s.videoTracks[0].clips;
  // The new clip covers frames 40 to 60 of a 100-frame clip, which leaves 0 to 40 under the old id
  // and a second piece from 60 to 100.
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0].id, "a");
  EXPECT_EQ(clips[0].duration, 40);
  EXPECT_EQ(clips[1].id, id);
  EXPECT_EQ(clips[2].start, 60);
  EXPECT_EQ(clips[2].duration, 40);
  expectValid(s);
}

TEST(NewClips, EffectAndStickerClipsFindRoom) {
  Sequence s = twoVideoTracks();
  s.videoTracks[0].clips = {makeClip("a", 0, 50)};
  s.videoTracks[1].locked = true;
  QString error;
  const QString id = ops::addEffectClip(s, 0, 10, 20, "blur", "", {{"radius", 2.0}}, &error);
  ASSERT_FALSE(id.isEmpty());
  ASSERT_EQ(s.videoTracks.size(), 3u);  // V1 busy, V2 locked: a V3 was added
  const Clip& effect = s.videoTracks[2].clips.at(0);
  EXPECT_EQ(effect.id, id);
  EXPECT_EQ(effect.kind, ClipKind::Adjustment);
  EXPECT_EQ(effect.name, "blur");
  ASSERT_EQ(effect.effects.size(), 1u);
  EXPECT_EQ(effect.effects[0].type, "blur");
  EXPECT_EQ(effect.effects[0].params.at("radius"), 2.0);
  EXPECT_EQ(s.videoTracks[0].clips.size(), 1u);  // nothing overwritten

  // A range ending where a clip starts counts as free.
  Sequence room = twoVideoTracks();
  // The start -3 is raised to 0, so ten frames end at 10, just where this clip begins, and the
  // sticker fits on V1 in front of it.
  room.videoTracks[0].clips = {makeClip("a", 10, 50)};
  const QString sticker = ops::addStickerClip(room, 0, -3, 10, "star", "", "hi", nullptr);
  const Clip* c = room.findClip(sticker);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(room.videoTracks[0].clips.front().id, sticker);
  EXPECT_EQ(c->start, 0);
  EXPECT_EQ(c->kind, ClipKind::Element);
  EXPECT_EQ(c->name, "star");
  EXPECT_EQ(c->element.id, "star");
  EXPECT_EQ(c->element.text, "hi");
  EXPECT_TRUE(c->element.color.isEmpty());
  EXPECT_TRUE(c->mediaId.isEmpty());
  expectValid(s);
  expectValid(room);
}

TEST(NewClips, EffectAndStickerFailures) {
  Sequence s = twoVideoTracks();
  const Sequence before = s;
  QString error;
  // A length of zero or less is refused for effects and stickers, unlike the text clip above,
  // whose length 0 becomes 1.
  EXPECT_TRUE(ops::addEffectClip(s, 0, 0, 0, "blur", "", {}, &error).isEmpty());
  EXPECT_EQ(error, "Invalid effect clip.");
  EXPECT_TRUE(ops::addEffectClip(s, 0, 0, 10, "", "", {}, &error).isEmpty());
  EXPECT_TRUE(ops::addStickerClip(s, 0, 0, -1, "star", "", "", &error).isEmpty());
  EXPECT_EQ(error, "Invalid sticker.");
  EXPECT_TRUE(ops::addStickerClip(s, 0, 0, 10, "", "", "", nullptr).isEmpty());
  EXPECT_EQ(s, before);  // and no track was added
  // A given name wins over the sticker's id, which is the name used when none is given.
  EXPECT_EQ(ops::addStickerClip(s, 0, 0, 10, "star", "Named", "", nullptr).isEmpty(), false);
  EXPECT_EQ(s.videoTracks[0].clips[0].name, "Named");
}

}  // namespace
}  // namespace kd
