// The speed page's timing edits, without widgets: freeze length, slow motion, direction, pitch.

#include <gtest/gtest.h>

#include "model/document/project_document.h"
#include "model/new_id.h"
#include "ui/editors/speed_edits.h"

namespace kd {
namespace {

// Checks the functions behind the speed page directly on a document, without widgets. The timeline
// holds a one second video clip linked to an audio clip, plus an unlinked video clip further
// along, so the tests can show which edits reach the linked partner and which stop at a neighbour.
// Each edit function returns whether it changed something and can explain a refusal through a
// notice text; the tests compare that with the clips and the undo index. Clips are looked up by id
// after each edit.
struct Timeline {
  ProjectDocument document;
  QString clip, partner, next, mediaId;
  explicit Timeline(FrameRate rate = {30, 1}) {
    Project project;
    project.sequence.frameRate = rate;
    MediaItem media;
    media.id = mediaId = newId();
    media.info.type = MediaType::Video;
    media.info.durationUs = 60'000'000;
    media.info.frameRate = rate;
    project.media = {media};
    Track v(TrackKind::Video, 0), a(TrackKind::Audio, 0);
    Clip c;
    c.id = clip = newId();
    c.mediaId = mediaId;
    // The partner is copied from this clip below and so gets the same linkId, which is what makes
    // the two a linked pair.
    c.linkId = newId();
    c.start = 0;
    c.duration = 30;
    Clip p = c;
    p.id = partner = newId();
    Clip n = c;
    n.id = next = newId();
    // The copy would otherwise belong to the linked pair too. At frame 200 it leaves frames 30 to
    // 199 free for a longer hold.
    n.linkId.clear();
    n.start = 200;
    v.clips = {c, n};
    a.clips = {p};
    project.sequence.videoTracks = {v};
    project.sequence.audioTracks = {a};
    document.replaceProject(project, QString());
  }
  // Sets up a clip through a normal document edit, so it adds to the undo index; tests that count
  // steps read the index after it. The id must exist, because the lookup is used without a null
  // check.
  Clip& edit(const QString& id, const std::function<void(Clip&)>& fn) {
    (void)document.edit(QStringLiteral("setup"), [&](Sequence& s) {
      fn(*s.findClip(id));
      return true;
    });
    return *const_cast<Clip*>(document.sequence().findClip(id));
  }
  const Clip& get(const QString& id) const { return *document.sequence().findClip(id); }
  int steps() const { return document.history().index(); }
  QString last() const { return document.history().undoText(); }
};

TEST(SpeedEditsTest, HoldLengthInSecondsAtTheSequenceRate) {
  Timeline t(FrameRate{30000, 1001});
  // Speed 0 makes the clip a freeze, the kind whose length the hold edit changes.
  t.edit(t.clip, [](Clip& c) { c.speed = 0; });
  QString notice;
  EXPECT_TRUE(editHoldLength(&t.document, t.clip, 2.0, &notice));
  EXPECT_EQ(t.last(), QStringLiteral("Change Freeze Length"));
  // 2 s at 30000/1001 frames a second is 59.94 frames, rounded to 60.
  EXPECT_EQ(t.get(t.clip).duration, 60);
  EXPECT_TRUE(notice.isEmpty());
  EXPECT_EQ(t.get(t.partner).duration, 30);  // linked clips keep their length
  EXPECT_TRUE(editHoldLength(&t.document, t.clip, 0.001, &notice));
  // 0.001 s is about 0.03 frames; a hold keeps at least one frame rather than vanishing.
  EXPECT_EQ(t.get(t.clip).duration, 1);
}

TEST(SpeedEditsTest, HoldLengthStopsAtTheNextClipWithANotice) {
  Timeline t;
  t.edit(t.clip, [](Clip& c) {
    c.speed = 0;
    c.duration = 200;  // touches the next clip
  });
  const int steps = t.steps();
  QString notice;
  // 10 s would be 300 frames, but the clip already ends at 200 where the next one starts. With no
  // room at all the edit is refused and adds no undo step.
  EXPECT_FALSE(editHoldLength(&t.document, t.clip, 10.0, &notice));
  EXPECT_EQ(t.steps(), steps);
  EXPECT_EQ(notice, QStringLiteral("The next clip is in the way; move it first to hold longer."));
  t.edit(t.clip, [](Clip& c) { c.duration = 150; });
  notice.clear();
  EXPECT_TRUE(editHoldLength(&t.document, t.clip, 10.0, &notice));  // fills the gap only
  EXPECT_EQ(t.get(t.clip).duration, 200);
  // The hold grows from 150 to 200 frames instead of the 300 asked for, so the edit succeeds and
  // still leaves a notice.
  EXPECT_FALSE(notice.isEmpty());
}

TEST(SpeedEditsTest, SlowMotionAndPitchChangeTheLinkedPairInOneStep) {
  Timeline t;
  const int steps = t.steps();
  EXPECT_TRUE(editSlowMotion(&t.document, t.clip, 1));
  EXPECT_EQ(t.steps(), steps + 1);
  EXPECT_EQ(t.last(), QStringLiteral("Slow Motion"));
  EXPECT_EQ(t.get(t.partner).slowMotion, SlowMotion::Blend);
  // Setting the mode the clip already has changes nothing and reports false.
  EXPECT_FALSE(editSlowMotion(&t.document, t.clip, 1));
  (void)t.document.edit(QStringLiteral("lock A1"), [](Sequence& s) {
    s.audioTracks[0].locked = true;
    return true;
  });
  EXPECT_TRUE(editKeepPitch(&t.document, t.clip, true));
  EXPECT_EQ(t.last(), QStringLiteral("Keep Pitch"));
  EXPECT_TRUE(t.get(t.clip).keepPitch);
  // A locked partner is left out here and the unlocked clip still changes, unlike reversing, which
  // is refused as a whole.
  EXPECT_FALSE(t.get(t.partner).keepPitch);
  EXPECT_TRUE(editKeepPitch(&t.document, t.clip, false));
  EXPECT_EQ(t.last(), QStringLiteral("Pitch Follows Speed"));
}

TEST(SpeedEditsTest, ReverseKeepsTheExactSpeedAndLength) {
  // The one second clip reads 0.05 s, 1 s and 50 s of source at these speeds, all within the 60 s
  // media. Recomputing speed or length from rounded frames would show up at the extremes.
  for (const double speed : {0.05, 1.0, 50.0}) {
    SCOPED_TRACE(speed);
    Timeline t;
    t.edit(t.clip, [speed](Clip& c) {
      c.speed = speed;
      c.duration = 30;
    });
    // The partner gets the same speed so that the linked pair starts out matching.
    t.edit(t.partner, [speed](Clip& c) { c.speed = speed; });
    QString notice;
    ASSERT_TRUE(editReverse(&t.document, t.clip, true, &notice)) << notice.toStdString();
    EXPECT_EQ(t.last(), QStringLiteral("Reverse Clip"));
    EXPECT_DOUBLE_EQ(t.get(t.clip).speed, speed);
    EXPECT_EQ(t.get(t.clip).duration, 30);
    EXPECT_TRUE(t.get(t.clip).reverse);
    EXPECT_GT(t.get(t.clip).sourceInUs, 0);
    ASSERT_TRUE(editReverse(&t.document, t.clip, false, &notice));
    EXPECT_EQ(t.last(), QStringLiteral("Play Clip Forward"));
    EXPECT_EQ(t.get(t.clip).duration, 30);
  }
}

TEST(SpeedEditsTest, ReverseWithALockedPartnerSaysSoAndChangesNothing) {
  Timeline t;
  (void)t.document.edit(QStringLiteral("lock A1"), [](Sequence& s) {
    s.audioTracks[0].locked = true;
    return true;
  });
  const int steps = t.steps();
  QString notice;
  EXPECT_FALSE(editReverse(&t.document, t.clip, true, &notice));
  EXPECT_EQ(notice, QStringLiteral("Track A1 is locked."));
  EXPECT_EQ(t.steps(), steps);
  // A text set beforehand shows that the call leaves the notice alone when there is nothing to do.
  notice = QStringLiteral("kept");
  EXPECT_FALSE(editReverse(&t.document, t.clip, false, &notice));  // already forward: nothing at all
  EXPECT_EQ(notice, QStringLiteral("kept"));
}

}  // namespace
}  // namespace kd
