/*
 * Exercises two functions on small hand-built sequences: shortenKeyframes, which refits keyframes
 * to a shorter length, and fillTemplatePlaceholder, which puts a clip of the given media where a
 * placeholder clip was. Builders make the media and the placeholders, and a wrapper around the
 * fill also checks the sequence's invariants and that a refused edit changed nothing. The fill
 * returns the new clip's id, by which the tests find the clip again, or an empty string and a
 * message. Timeline positions are frames, media lengths are microseconds.
 */
#include <gtest/gtest.h>

#include "document_round_trip.h"
#include "model/ops/template_placeholders.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::clipNamed;
using test::sequenceOf;
using test::spansOf;

using Spans = std::vector<std::pair<qint64, qint64>>;
using Frames = std::vector<qint64>;

// At 30/1: frames / 30 seconds of video, with or without sound.
MediaItem video(qint64 frames, bool sound = true) {
  MediaItem m;
  m.id = QStringLiteral("vid");
  m.name = QStringLiteral("holiday.mp4");
  m.info.type = MediaType::Video;
  // Integer division drops the rest: 200 frames become 6666666 us, slightly less than 200 whole
  // frames. The group test still expects a clip of 200 frames from it, so a length in frames that
  // is rounded down would fail there.
  m.info.durationUs = frames * 1000000 / 30;
  m.info.hasVideo = true;
  m.info.hasAudio = sound;
  return m;
}

// Built on video(0, false), so it has no sound and a duration of 0. hasVideo stays true; the type
// is what marks it as an image.
MediaItem picture() {
  MediaItem m = video(0, false);
  m.id = QStringLiteral("pic");
  m.info.type = MediaType::Image;
  return m;
}

// An element clip with the element id "slot" and no media. Both the kind and the id count:
// Refusals passes a media clip and an element with another id, and both are turned down.
Clip slot(const QString& id, qint64 start, qint64 duration, const QString& group = QString()) {
  Clip c = clipAt(id, start, duration, QString());
  c.kind = ClipKind::Element;
  c.element.id = QStringLiteral("slot");
  c.element.group = group;
  return c;
}

Frames framesOf(const KeyframeTrack& track) {
  Frames out;
  for (const Keyframe& k : track.keys) out.push_back(k.frame);
  return out;
}

// The copy is taken first because the fill edits the sequence in place. A non-empty id counts as
// success; on an empty one editLeftSound also compares the sequence with the copy.
QString fill(Sequence& seq, const QString& id, const MediaItem& media, QString* error = nullptr) {
  const Sequence before = seq;
  const QString made = fillTemplatePlaceholder(seq, id, media, error);
  EXPECT_TRUE(test::editLeftSound(before, seq, !made.isEmpty()));
  return made;
}

TEST(TemplatePlaceholders, ShorteningKeepsTheStartAndTheEndOfTheAnimation) {
  KeyframeMap map;
  for (qint64 f : {0, 15, 50, 85, 99}) map[param::Opacity].set(Keyframe{f, static_cast<double>(f)});
  const KeyframeMap shorter = shortenKeyframes(map, 100, 60);
  // The cut is 100 - 60 = 40 frames. Keys 0 and 15 stay, while 50, 85 and 99 move to 10, 45 and
  // 59. The moved 50 now comes before 15, so the result has to be put back in order.
  EXPECT_EQ(framesOf(shorter.at(param::Opacity)), (Frames{0, 10, 15, 45, 59}));
  EXPECT_EQ(shorter.at(param::Opacity).find(10)->value, 50.0) << "the key from 50 moved back by 40";

  // Keys that meet: the later one of the source stays.
  KeyframeMap meeting;
  meeting[param::Opacity].keys = {{10, 1.0}, {60, 2.0}};
  EXPECT_EQ(shortenKeyframes(meeting, 100, 50).at(param::Opacity).keys, (std::vector<Keyframe>{{10, 2.0}}));

  for (qint64 length : {100, 120, 0, -5}) EXPECT_EQ(shortenKeyframes(map, 100, length), map) << length;
}

TEST(TemplatePlaceholders, TheNewClipKeepsThePlaceholdersLookAndGetsItsSound) {
  // The look properties compared below get values other than their defaults, so one that is not
  // carried over shows up. The volume is set for the opposite reason: the new clip has to be back
  // at 1.0.
  Clip placeholder = slot("p", 100, 90);
  placeholder.transform.positionX = 40;
  placeholder.transform.scaleX = 0.5;
  placeholder.transform.flipH = true;
  placeholder.blendMode = QStringLiteral("screen");
  placeholder.effects.push_back(EffectInstance{});
  placeholder.addMask(MaskShape::Polygon);
  placeholder.volume = 0.3;
  placeholder.keyframes[param::Opacity].keys = {{0, 0.0}, {89, 1.0}};
  // music covers 150 to 250 and overlaps the clip at 100 to 190, so the first audio track is taken
  // and the empty second one gets the sound.
  Sequence seq = sequenceOf({{placeholder}}, {{clipAt("music", 150, 100)}, {}});

  const QString id = fill(seq, "p", video(300));
  ASSERT_FALSE(id.isEmpty());
  const Clip& filled = clipNamed(seq, id);
  EXPECT_EQ(filled.kind, ClipKind::Media);
  EXPECT_EQ(filled.mediaId, "vid");
  EXPECT_EQ(filled.name, "holiday.mp4");
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{100, 190}})) << "the placeholder's length";
  EXPECT_EQ(filled.sourceInUs, 0);
  EXPECT_EQ(filled.transform, placeholder.transform);
  EXPECT_EQ(filled.blendMode, "screen");
  EXPECT_EQ(filled.effects, placeholder.effects);
  EXPECT_EQ(filled.masks, placeholder.masks);
  EXPECT_EQ(filled.keyframes, placeholder.keyframes) << "not shortened";
  EXPECT_EQ(filled.volume, 1.0);
  EXPECT_EQ(filled.element, ClipElement{});

  ASSERT_TRUE(seq.audioTracks[0].clips.size() == 1 && seq.audioTracks[1].clips.size() == 1)
      << "the sound goes to the first audio track free over the clip";
  const Clip& sound = seq.audioTracks[1].clips[0];
  EXPECT_FALSE(filled.linkId.isEmpty());
  EXPECT_EQ(sound.linkId, filled.linkId);
  EXPECT_NE(sound.id, filled.id);
  EXPECT_EQ(sound.mediaId, "vid");
  EXPECT_TRUE(sound.transform.isIdentity());
  EXPECT_TRUE(sound.effects.empty() && sound.masks.empty() && sound.keyframes.empty() &&
              sound.blendMode.isEmpty());
}

TEST(TemplatePlaceholders, LengthAndSoundByMediaAndPlaceholder) {
  struct Case {
    const char* what;
    MediaItem media;
    bool silent;
    qint64 duration;
    bool sound;
  };
  // A video gives the shorter of its own and the placeholder's length: 60 against 300 is 60, 400
  // against 300 is 300. A picture has no length of its own and gets 150 frames, 5 seconds. Sound
  // needs media that has it and a placeholder that is not silent.
  const Case cases[] = {
      {"shorter video", video(60), false, 60, true},
      {"a picture gets the still length", picture(), false, 150, false},
      {"a video without sound", video(400, false), false, 300, false},
      {"a silent placeholder", video(400), true, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clip placeholder = slot("p", 0, 300);
    placeholder.element.silent = c.silent;
    Sequence seq = sequenceOf({{placeholder}}, {{}});
    const QString id = fill(seq, "p", c.media);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(clipNamed(seq, id).duration, c.duration);
    EXPECT_EQ(seq.audioTracks[0].clips.size(), c.sound ? 1u : 0u);
    EXPECT_EQ(clipNamed(seq, id).linkId.isEmpty(), !c.sound);
  }

  // Every audio track locked or busy: a new one receives the sound.
  Sequence busy = sequenceOf({{slot("p", 0, 100)}}, {{clipAt("a", 50, 10)}, {}});
  busy.audioTracks[1].locked = true;
  fill(busy, "p", video(400));
  ASSERT_EQ(busy.audioTracks.size(), 3u);
  EXPECT_EQ(spansOf(busy.audioTracks[2]), (Spans{{0, 100}}));
}

TEST(TemplatePlaceholders, AGroupIsFilledTogetherAndLayersEndingWithItFollow) {
  Clip title = clipAt("title", 0, 300, QString());
  title.kind = ClipKind::Text;
  // The media cuts p from 300 to 200 frames. title and music end at 300 with it and follow; held
  // does too but its track is locked. after starts at 300 and stays, so a gap is left instead of
  // being closed.
  Sequence seq = sequenceOf({{slot("p", 0, 300, "g"), clipAt("after", 300, 30)},
                             {slot("q", 50, 250, "g")},
                             {slot("r", 0, 300, "g")},
                             {title},
                             {clipAt("held", 100, 200)}},
                            {{clipAt("music", 0, 300)}, {clipAt("late", 200, 100)}});
  seq.videoTracks[2].locked = true;
  seq.videoTracks[4].locked = true;
  Sequence ungrouped = seq;

  const QString id = fill(seq, "p", video(200, false));
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(seq.videoTracks[0].clips[0].id, id);
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 200}, {300, 330}}));
  EXPECT_EQ(seq.videoTracks[1].clips[0].kind, ClipKind::Media) << "q of the same group is filled";
  // q takes the media's 200 frames from its own start, 50 + 200 = 250, and does not end at 200
  // like the layers.
  EXPECT_EQ(spansOf(seq.videoTracks[1]), (Spans{{50, 250}}));
  EXPECT_EQ(seq.videoTracks[2].clips[0].id, "r") << "on a locked track";
  EXPECT_EQ(spansOf(seq.videoTracks[3]), (Spans{{0, 200}})) << "the title ended with p";
  EXPECT_EQ(spansOf(seq.videoTracks[4]), (Spans{{100, 300}})) << "locked";
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 200}}));
  // Cut to end at 200, late would have no frames left, so it keeps its span.
  EXPECT_EQ(spansOf(seq.audioTracks[1]), (Spans{{200, 300}})) << "starts where the new clip ends";

  // Without a group nothing else changes.
  for (Track& t : ungrouped.videoTracks) {
    for (Clip& c : t.clips) c.element.group.clear();
  }
  fill(ungrouped, "p", video(200, false));
  EXPECT_EQ(ungrouped.videoTracks[1].clips[0].kind, ClipKind::Element);
  EXPECT_EQ(spansOf(ungrouped.videoTracks[3]), (Spans{{0, 300}}));
  EXPECT_EQ(spansOf(ungrouped.audioTracks[0]), (Spans{{0, 300}}));
}

TEST(TemplatePlaceholders, TransitionsAtThePlaceholdersCutFollowTheNewClip) {
  Sequence seq = sequenceOf({{clipAt("a", 0, 50), slot("p", 50, 60)}});
  seq.videoTracks[0].transitions = {test::transitionOf("t", "a", "p", 10)};
  Sequence edited;
  ASSERT_TRUE(test::undoableEdit(
      test::projectOf(seq),
      [](Sequence& s, const Project&) { return !fillTemplatePlaceholder(s, "p", video(100)).isEmpty(); },
      &edited));
  ASSERT_EQ(edited.videoTracks[0].transitions.size(), 1u);
  // The transition was stored with "p" as its incoming clip and has to name whichever clip now
  // starts at the cut.
  EXPECT_EQ(edited.videoTracks[0].transitions[0].to, edited.videoTracks[0].clips[1].id);
  EXPECT_EQ(edited.videoTracks[0].clips[1].mediaId, "vid");
}

TEST(TemplatePlaceholders, Refusals) {
  Clip element = slot("e", 30, 30);
  element.element.id = QStringLiteral("sparkles");
  MediaItem sound = video(100);
  // hasVideo is still true from video(), so this item is refused for its type.
  sound.info.type = MediaType::Audio;
  struct Case {
    const char* id;
    MediaItem media;
    const char* message;
  };
  const Case cases[] = {
      {"a", video(100), "That is not a template placeholder."},
      {"e", video(100), "That is not a template placeholder."},
      {"nope", video(100), "That is not a template placeholder."},
      {"locked", video(100), "Track V2 is locked."},
      {"p", sound, "A placeholder needs a video or image."},
  };
  // One sequence serves all cases, because a refused fill leaves it as it was. The clip named
  // locked is a proper placeholder, so the lock alone stops it.
  Sequence seq = sequenceOf({{clipAt("a", 0, 30), element, slot("p", 60, 30)}, {slot("locked", 0, 30)}});
  seq.videoTracks[1].locked = true;
  for (const Case& c : cases) {
    QString error;
    EXPECT_TRUE(fill(seq, c.id, c.media, &error).isEmpty()) << c.id;
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
}  // namespace kd
