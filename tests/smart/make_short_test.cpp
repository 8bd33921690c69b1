// The widget-free side of Make a Short: the clips it works on, the stored facecam box, the keep-only
// edit, the shorts with their first words and captions, the markers and the review texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "captions/caption_looks.h"
#include "model/ops/timeline_sketch.h"
#include "model/time_base.h"
#include "smart/make_short.h"

namespace kd {
namespace {

using namespace kd::test;

// Times are given in seconds and stored as whole microseconds, so 0.2 becomes 200000; the cast
// drops any fraction.
TranscriptWord word(const char* text, double fromSeconds, double toSeconds) {
  return TranscriptWord{QString::fromUtf8(text), qint64(fromSeconds * 1e6), qint64(toSeconds * 1e6), 1.0};
}

// Keeps the order of the clips, so comparing the result with a list checks the order as well as
// the choice.
QStringList ids(const std::vector<const Clip*>& clips) {
  QStringList out;
  for (const Clip* clip : clips) out << clip->id;
  return out;
}

TEST(MakeShort, TheClipsItWorksOn) {
  Clip disabled = clipAt(QStringLiteral("off"), 100, 10);
  disabled.enabled = false;
  Clip frozen = clipAt(QStringLiteral("frozen"), 110, 10);
  frozen.speed = 0.0;
  Clip title = clipAt(QStringLiteral("title"), 120, 10);
  title.kind = ClipKind::Text;
  // The first video track holds two plain clips and three that must be passed over: one disabled,
  // one with speed 0 and one of text. The second holds "c", which overlaps "a" and "b" in time.
  const Sequence sequence = sequenceOf({{clipAt(QStringLiteral("a"), 0, 30), clipAt(QStringLiteral("b"), 30, 60), disabled,
                                         frozen, title},
                                        {clipAt(QStringLiteral("c"), 0, 90)}},
                                       {{clipAt(QStringLiteral("sound"), 0, 90)}});
  // The order is track by track, not by start: "c" starts at frame 0 yet comes after "b", which
  // starts at 30.
  EXPECT_EQ(ids(collectVideoClips(sequence, {}, false)), (QStringList{"a", "b", "c"}));
  // Asking for the selection while nothing is selected gives no clips; it does not fall back to
  // the whole timeline.
  EXPECT_TRUE(collectVideoClips(sequence, {}, true).empty());
  // Being selected does not make a clip usable: the disabled clip and the sound are still left
  // out.
  const QSet<QString> selection{QStringLiteral("b"), QStringLiteral("off"), QStringLiteral("sound")};
  EXPECT_EQ(ids(collectVideoClips(sequence, selection, true)), (QStringList{"b"}));
  // Lengths are added up even where clips overlap on different tracks: 30 + 60 + 90 frames,
  // although the picture covers only frames 0 to 90.
  EXPECT_DOUBLE_EQ(clipsSeconds(sequence, collectVideoClips(sequence, {}, false)), 6.0);  // 180 frames at 30 fps
}

TEST(MakeShort, SummaryTexts) {
  // The flag chooses between "selected" and "on the timeline", and a single clip is named without
  // a count. Seconds are rounded to whole ones, so 29.6 reads as 30.
  EXPECT_EQ(makeShortSummary(1, true, 30.0), QStringLiteral("From the selected clip, 30 s long."));
  EXPECT_EQ(makeShortSummary(1, false, 29.6), QStringLiteral("From the clip on the timeline, 30 s long."));
  EXPECT_EQ(makeShortSummary(2, true, 12.0), QStringLiteral("From the 2 selected clips, 12 s long."));
  EXPECT_EQ(makeShortSummary(3, false, 60.0), QStringLiteral("From the 3 clips on the timeline, 60 s long."));
}

TEST(MakeShort, StoredFacecamBoxesAreClampedIntoThePicture) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A value that is no box, has no area, holds a NaN or misses the picture gives the default. A
  // box partly inside is cut, not moved: x -0.2 with width 0.5 loses the 0.2 outside and keeps
  // width 0.3 from x 0.
  const struct {
    QVariant stored;
    QRectF expected;
  } cases[] = {
      {QVariant(), defaultCamRegion()},
      {QVariant(QStringLiteral("not a box")), defaultCamRegion()},
      {QVariant(QRectF(2, -1, 5, 5)), defaultCamRegion()},  // lies wholly outside
      {QVariant(QRectF(nan, 0.1, 0.2, 0.2)), defaultCamRegion()},
      {QVariant(QRectF(0.1, 0.1, 0, 0.2)), defaultCamRegion()},
      {QVariant(QRectF(0.5, 0.5, 0.8, 0.8)), QRectF(0.5, 0.5, 0.5, 0.5)},
      {QVariant(QRectF(-0.2, 0.7, 0.5, 0.3)), QRectF(0, 0.7, 0.3, 0.3)},
      {QVariant(QRectF(0.7, 0.7, 0.3, 0.3)), QRectF(0.7, 0.7, 0.3, 0.3)},
  };
  for (const auto& c : cases) {
    const QRectF got = usableCamRegion(c.stored);
    EXPECT_NEAR(got.x(), c.expected.x(), 1e-9) << c.stored.toString().toStdString();
    EXPECT_NEAR(got.y(), c.expected.y(), 1e-9);
    EXPECT_NEAR(got.width(), c.expected.width(), 1e-9);
    EXPECT_NEAR(got.height(), c.expected.height(), 1e-9);
  }
  // The fallback rows above compare with defaultCamRegion() itself and would pass for whatever it
  // returned, so its numbers are checked here.
  EXPECT_EQ(defaultCamRegion(), QRectF(0.02, 0.02, 0.25, 0.25));
}

TEST(MakeShort, KeepingTheChosenClipsFromFrameZero) {
  // "b" and "b-sound" share the link "L" and the same 60 frames from frame 30; "c" and
  // "other-sound" have no link and must go.
  Sequence sequence = sequenceOf({{clipAt(QStringLiteral("a"), 0, 30), linkedClip(QStringLiteral("b"), 30, 60, QStringLiteral("L")),
                                   clipAt(QStringLiteral("c"), 90, 30)}},
                                 {{linkedClip(QStringLiteral("b-sound"), 30, 60, QStringLiteral("L")),
                                   clipAt(QStringLiteral("other-sound"), 90, 30)}});
  sequence.subtitleTracks.push_back(SubtitleTrack::makeNew());
  // In and out points, a subtitle track and a marker are set beforehand so that the test can tell
  // what the edit clears from what it leaves.
  sequence.inPoint = 10;
  sequence.outPoint = 50;
  Marker marker;
  marker.id = QStringLiteral("m");
  marker.frame = 45;
  sequence.markers.push_back(marker);

  // The linked sound has to be added to the set first, since the edit keeps just the ids it is
  // given.
  const QSet<QString> keep = withLinkedClips(sequence, {QStringLiteral("b")});
  EXPECT_EQ(keep, (QSet<QString>{QStringLiteral("b"), QStringLiteral("b-sound")}));
  EXPECT_TRUE(keepOnlyForShort(sequence, keep));
  EXPECT_EQ(idsOf(sequence.videoTracks[0]), QStringList{QStringLiteral("b")});
  EXPECT_EQ(idsOf(sequence.audioTracks[0]), QStringList{QStringLiteral("b-sound")});
  // Picture and sound both move from frame 30 to 0, by the same amount, so they stay in step.
  EXPECT_EQ(spansOf(sequence.videoTracks[0]), (std::vector<std::pair<qint64, qint64>>{{0, 60}}));
  EXPECT_EQ(spansOf(sequence.audioTracks[0]), (std::vector<std::pair<qint64, qint64>>{{0, 60}}));
  EXPECT_TRUE(sequence.subtitleTracks.empty());
  // -1 stands for no point set; the old range of 10 to 50 does not survive the edit.
  EXPECT_EQ(sequence.inPoint, -1);
  EXPECT_EQ(sequence.outPoint, -1);
  // Unlike the clips, the marker is not shifted by 30 frames: it stays at 45.
  ASSERT_EQ(sequence.markers.size(), 1u);
  EXPECT_EQ(sequence.markers[0].frame, 45);
  EXPECT_TRUE(invariantsHold(sequence));
}

TEST(MakeShort, ShortsTheirWordsCaptionsAndMarkers) {
  // Three shorts of 5 s at 30 fps from frame 0; the second holds no word.
  const Sequence sequence = sequenceOf({{clipAt(QStringLiteral("s1"), 0, 150), clipAt(QStringLiteral("s2"), 150, 150),
                                         clipAt(QStringLiteral("s3"), 300, 150)}});
  // Seven words lie wholly in the first short, one more than its text may hold. "edge" runs from
  // 4.7 to 5.6 s, across the border at 5 s (frame 150), and "later" starts at 10.5 s, frame 315,
  // in the third short.
  const std::vector<TranscriptWord> words = {
      word("one", 0.2, 0.5),   word("two", 0.6, 0.9),  word("three", 1.0, 1.3), word("four", 1.4, 1.7),
      word("five", 1.8, 2.1),  word("six", 2.2, 2.5),  word("seven", 2.6, 2.9), word("edge", 4.7, 5.6),
      word("later", 10.5, 10.9), word("end", 11.0, 11.4)};
  // The id "gone" matches no clip and is skipped without leaving a gap, so four ids give three
  // shorts.
  const std::vector<MadeShort> shorts =
      madeShortsFromClips(sequence, {QStringLiteral("s1"), QStringLiteral("gone"), QStringLiteral("s2"), QStringLiteral("s3")}, words);
  ASSERT_EQ(shorts.size(), 3u);
  EXPECT_EQ(shorts[0].start, 0);
  EXPECT_EQ(shorts[0].end, 150);
  // The text stops after six words, leaving out "seven" and "edge".
  EXPECT_EQ(shorts[0].firstWords, QStringLiteral("one two three four five six"));
  // A word belongs to the short in which it starts: "edge" sounds until 5.6 s, inside the second
  // short, but does not count there.
  EXPECT_TRUE(shorts[1].firstWords.isEmpty());
  EXPECT_EQ(shorts[2].firstWords, QStringLiteral("later end"));

  const std::vector<SubtitleItem> items = shortCaptionItems(words, sequence.frameRate, shorts, false, {});
  ASSERT_FALSE(items.empty());
  int inFirst = 0, inSecond = 0, inThird = 0;
  for (const SubtitleItem& item : items) {
    // The home short is found from the item's start alone, with the clip borders 150 and 300, so
    // an item running over a border is caught by the end check.
    const MadeShort& home = item.start < 150 ? shorts[0] : item.start < 300 ? shorts[1] : shorts[2];
    EXPECT_LE(item.end, home.end) << item.text.toStdString();
    EXPECT_LT(item.start, item.end);
    (item.start < 150 ? inFirst : item.start < 300 ? inSecond : inThird) += 1;
  }
  // This count also gives the place of the first short's last caption, inFirst - 1, as the items
  // come in time order.
  EXPECT_GT(inFirst, 0);
  EXPECT_EQ(inSecond, 0);
  EXPECT_GT(inThird, 0);
  // "edge" starts in the first short and would run past its end: it is cut there.
  EXPECT_EQ(items[size_t(inFirst) - 1].end, 150);

  // Without shorts every word is captioned; key words come from the list given.
  const std::vector<SubtitleItem> all =
      shortCaptionItems(words, sequence.frameRate, {}, true, {QStringLiteral("later")});
  // Just a lower bound, because the test does not fix how words are grouped into captions.
  EXPECT_GE(all.size(), items.size());
  bool keyed = false;
  for (const SubtitleItem& item : all) keyed = keyed || item.key.contains(QStringLiteral("later"));
  EXPECT_TRUE(keyed);

  const SubtitleTrack track = shortCaptionTrack(items, QStringLiteral("en"), QStringLiteral("pop"), 1920);
  EXPECT_EQ(track.name, QStringLiteral("Captions (en)"));
  EXPECT_EQ(track.language, QStringLiteral("en"));
  EXPECT_EQ(track.style, captionLookStyle(QStringLiteral("pop"), 1920, true));
  EXPECT_EQ(track.items.size(), items.size());
  EXPECT_FALSE(track.id.isEmpty());
  // An empty language is shown as "auto" in the name only; the language field itself stays empty.
  const SubtitleTrack unknown = shortCaptionTrack({}, QString(), QStringLiteral("pop"), 1920);
  EXPECT_EQ(unknown.name, QStringLiteral("Captions (auto)"));
  EXPECT_TRUE(unknown.language.isEmpty());

  // The markers go into a copy, as addShortMarkers changes the sequence it is given.
  Sequence marked = sequence;
  addShortMarkers(marked, shorts);
  ASSERT_EQ(marked.markers.size(), 3u);
  // Names count from 1 while the list counts from 0. The second short gets its marker too,
  // although it has no words.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(marked.markers[size_t(i)].name, QStringLiteral("Short %1").arg(i + 1));
    EXPECT_EQ(marked.markers[size_t(i)].frame, shorts[size_t(i)].start);
    EXPECT_EQ(marked.markers[size_t(i)].color, QStringLiteral("#e0a33a"));
    EXPECT_FALSE(marked.markers[size_t(i)].id.isEmpty());
  }
}

TEST(MakeShort, ReviewRowsAndFileNames) {
  const FrameRate rate{25, 1};
  EXPECT_EQ(shortReviewRowText(1, MadeShort{0, 375, QStringLiteral("so this is it")}, rate),
            QStringLiteral("Short 1, 15 s: \"so this is it ...\""));
  // The length is end minus start, 365 frames or 14.6 s at 25 fps, rounded to 15; the start at 375
  // plays no part.
  EXPECT_EQ(shortReviewRowText(2, MadeShort{375, 375 + 365, QString()}, rate), QStringLiteral("Short 2, 15 s: No speech"));
  // Percent signs, "%1" and tags in the spoken words must come through as they are and not be
  // taken for placeholders. The 10 frames are 0.4 s, which rounds to 0.
  EXPECT_EQ(shortReviewRowText(3, MadeShort{0, 10, QStringLiteral("100% %1 <b>")}, rate),
            QStringLiteral("Short 3, 0 s: \"100% %1 <b> ...\""));
  // The same holds for the name: its "%1" stays and does not swallow the short's number.
  EXPECT_EQ(shortExportFile(QStringLiteral("/x/exports"), QStringLiteral("Trip %1"), 4, QStringLiteral("mp4")),
            QStringLiteral("/x/exports/Trip %1 - Short 4.mp4"));
}

}  // namespace
}  // namespace kd
