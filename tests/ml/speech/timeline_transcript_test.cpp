/*
 * Checks which words a project's timeline plays and when, in microseconds on the timeline. Each
 * test builds a small project around the media item "m", puts clips on its tracks and reads the
 * result of timelineTranscript back through heard(). Expected times fall on 30 fps frame
 * boundaries, while clips are placed in frames and their in-points are source microseconds.
 */
#include <gtest/gtest.h>

#include "ml/speech/timeline_transcript.h"
#include "model/time_base.h"
#include "support/qstring_printer.h"
#include "transcript_fixtures.h"

namespace kd {
namespace {

using test::mediaClip;
using test::wordUs;

struct Heard {
  QString text;
  qint64 startUs, endUs;
  bool operator==(const Heard&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Heard;
// without it a failed comparison prints raw bytes.
void PrintTo(const Heard& h, std::ostream* os) {
  *os << h.text.toStdString() << " " << h.startUs << "-" << h.endUs;
}

std::vector<Heard> heard(const Project& project) {
  std::vector<Heard> out;
  for (const TranscriptWord& w : timelineTranscript(project, project.sequence)) out.push_back({w.text, w.startUs, w.endUs});
  return out;
}

Project projectWith(std::vector<TranscriptWord> words) {
  Project project;
  MediaItem item;
  item.id = QStringLiteral("m");
  item.words = std::move(words);
  project.media.push_back(item);
  project.sequence.videoTracks.emplace_back(0, 0);
  project.sequence.audioTracks.emplace_back(1, 0);
  return project;
}

// Fixed at 30 fps, while projectWith leaves the sequence at its default rate, so the expected
// times hold only as long as the two agree.
qint64 frameUs(qint64 frame) {
  return framesToMicroseconds(FrameRate{30, 1}, frame);
}

TEST(TimelineTranscript, WordsMoveToWhereAndHowFastTheyPlay) {
  Project project = projectWith({wordUs(1000000, 1500000, "early"), wordUs(3000000, 3500000, "fast"),
                                 wordUs(5800000, 6500000, "cut off"), wordUs(7000000, 7200000, "after")});
  // Plays source 2.0 to 6.0 s over frames 30 to 90. "fast" lies 1.0 to 1.5 s after the in-point,
  // so at double speed 0.5 to 0.75 s after the clip's start at 1 s; its end, frame 52.5, is
  // expected at frame 53, 1766667 us.
  Clip clip = mediaClip("c", 30, 60, 2000000);
  clip.speed = 2.0;
  project.sequence.audioTracks[0].clips.push_back(clip);
  // "early" starts before the in-point; "cut off" starts at frame 87 and is cut at the clip's end.
  EXPECT_EQ(heard(project), (std::vector<Heard>{{"fast", 1500000, 1766667}, {"cut off", frameUs(87), frameUs(90)}}));
}

TEST(TimelineTranscript, ClipsThatAddNothing) {
  const Project base = projectWith({wordUs(0, 100000, "w")});
  Clip disabled = mediaClip("c", 0, 30);
  disabled.enabled = false;
  Clip reversed = mediaClip("c", 0, 30);
  reversed.reverse = true;
  Clip frozen = mediaClip("c", 0, 30);
  frozen.speed = 0.0;
  // Each clip would cover the word at source 0 but for its one odd property, so the empty result
  // has to come from that property.
  for (const Clip& clip : {disabled, reversed, frozen, mediaClip("c", 0, 30, 0, "no such media")}) {
    Project project = base;
    project.sequence.audioTracks[0].clips.push_back(clip);
    EXPECT_TRUE(heard(project).empty()) << clip.enabled << clip.reverse << clip.speed;
  }
  Project onVideo = base;
  onVideo.sequence.videoTracks[0].clips.push_back(mediaClip("c", 0, 30));
  EXPECT_TRUE(heard(onVideo).empty());
  EXPECT_TRUE(heard(base).empty());
}

TEST(TimelineTranscript, CompoundClipAddsItsInnerWordsShiftedAndCut) {
  Project project = projectWith({wordUs(frameUs(10), frameUs(12), "trimmed head"), wordUs(frameUs(30), frameUs(35), "inside"),
                                 wordUs(frameUs(65), frameUs(75), "at the end"), wordUs(frameUs(80), frameUs(85), "past it")});
  Sequence nested;
  nested.id = QStringLiteral("n");
  nested.audioTracks.emplace_back(1, 0);
  // Long enough to play all four words, so only the compound clip's own range can drop or cut
  // them.
  nested.audioTracks[0].clips.push_back(mediaClip("inner", 0, 200));
  project.sequence.compounds.push_back(nested);
  Clip compound = mediaClip("comp", 100, 50, frameUs(20), QString());
  compound.kind = ClipKind::Compound;
  compound.compound = QStringLiteral("n");
  project.sequence.audioTracks[0].clips.push_back(compound);
  // Nested frame x plays at x + 80; the compound clip shows nested frames 20 to 70.
  EXPECT_EQ(heard(project), (std::vector<Heard>{{"inside", frameUs(110), frameUs(115)},
                                                {"at the end", frameUs(145), frameUs(150)}}));
}

TEST(TimelineTranscript, EqualStartsKeepTrackOrder) {
  Project project = projectWith({wordUs(0, 100000, "first")});
  MediaItem other;
  other.id = QStringLiteral("o");
  other.words = {wordUs(0, 100000, "second")};
  project.media.push_back(other);
  project.sequence.audioTracks.emplace_back(1, 1);
  project.sequence.audioTracks[0].clips.push_back(mediaClip("a", 10, 30, 0, "m"));
  project.sequence.audioTracks[1].clips.push_back(mediaClip("b", 10, 30, 0, "o"));
  // Sits on the first track but plays last: a list made track by track would put it ahead of
  // "second".
  project.sequence.audioTracks[0].clips.push_back(mediaClip("late", 40, 30, 0, "o"));
  const std::vector<Heard> words = heard(project);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, "first");
  EXPECT_EQ(words[1].text, "second");
  EXPECT_EQ(words[2].startUs, frameUs(40));
}

}  // namespace
}  // namespace kd
