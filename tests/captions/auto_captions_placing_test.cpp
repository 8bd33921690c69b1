/*
 * Checks how placeAutoCaptions puts caption items into a sequence. The items count frames from the
 * start of a range, and the call shifts them by that start, cuts them at the range end and drops
 * those starting past it. They go into the track named by the second argument if that track is
 * still empty, and otherwise into a new one. The track id passed in is the id for a new track and,
 * after success, names the track that was used.
 */
#include <gtest/gtest.h>

#include "captions/auto_captions_placing.h"
#include "captions/caption_looks.h"

namespace kd {
namespace {

// Items handed to placeAutoCaptions count from the range start, while items stored in a track
// count in sequence frames, so the same helper serves both meanings.
SubtitleItem item(const QString& id, qint64 start, qint64 end) {
  SubtitleItem made;
  made.id = id;
  made.start = start;
  made.end = end;
  made.text = QStringLiteral("word");
  return made;
}

TEST(PlaceAutoCaptions, ANewTrackTakesTheLanguageTheLookAndTheRangeCut) {
  Sequence sequence;
  sequence.height = 1920;
  sequence.width = 1080;
  QString trackId = QStringLiteral("new");
  // 1.0-2.0 s at 30 fps from the range start 300, and one running past the range end 900.
  const std::vector<SubtitleItem> items{item(QStringLiteral("a"), 30, 60), item(QStringLiteral("b"), 580, 640),
                                        item(QStringLiteral("c"), 620, 700)};
  // With the range 300 to 900, "a" becomes 330 to 360, and "b" becomes 880 to 940 and is cut to
  // 900.
  ASSERT_TRUE(ops::placeAutoCaptions(sequence, QString(), trackId, QStringLiteral("de"), QStringLiteral("pop"), 1,
                                     items, 300, 900));
  ASSERT_EQ(sequence.subtitleTracks.size(), 1u);
  const SubtitleTrack& track = sequence.subtitleTracks[0];
  EXPECT_EQ(trackId, QStringLiteral("new"));
  EXPECT_EQ(track.id, QStringLiteral("new"));
  EXPECT_EQ(track.name, QStringLiteral("Captions (de)"));
  EXPECT_EQ(track.language, QStringLiteral("de"));
  // The look is sized from the sequence's height of 1920, not its width of 1080.
  EXPECT_EQ(track.style, captionLookStyle(QStringLiteral("pop"), 1920, true));
  ASSERT_EQ(track.items.size(), 2u);  // "c" starts at 920, past the end
  EXPECT_EQ(track.items[0].start, 330);
  EXPECT_EQ(track.items[0].end, 360);
  EXPECT_EQ(track.items[1].start, 880);
  EXPECT_EQ(track.items[1].end, 900);

  QString second = QStringLiteral("second");
  // With no language given, the track's name says "auto" but its language stays empty, so nothing
  // is made up.
  ASSERT_TRUE(ops::placeAutoCaptions(sequence, QString(), second, QString(), QStringLiteral("classic"), 0, items, 0, 900));
  EXPECT_EQ(sequence.subtitleTracks[1].name, QStringLiteral("Captions (auto)"));
  EXPECT_TRUE(sequence.subtitleTracks[1].language.isEmpty());
}

TEST(PlaceAutoCaptions, TheEmptyTrackIsFilledInItsOwnLookUnlessItGotItems) {
  Sequence sequence;
  SubtitleTrack full;
  full.id = QStringLiteral("full");
  full.items = {item(QStringLiteral("x"), 0, 10)};
  SubtitleTrack empty;
  empty.id = QStringLiteral("empty");
  empty.name = QStringLiteral("Subtitles");
  // An odd size that serves as a marker: if the "pop" look were applied to the existing track, 77
  // would be lost.
  empty.style.fontSize = 77;
  sequence.subtitleTracks = {full, empty};
  const std::vector<SubtitleItem> items{item(QStringLiteral("a"), 0, 30)};

  QString trackId = QStringLiteral("new");
  ASSERT_TRUE(ops::placeAutoCaptions(sequence, QStringLiteral("empty"), trackId, QStringLiteral("en"),
                                     QStringLiteral("pop"), 1, items, 100, 1000));
  // The caller's "new" is overwritten, since the items went into an existing track.
  EXPECT_EQ(trackId, QStringLiteral("empty"));
  ASSERT_EQ(sequence.subtitleTracks.size(), 2u);
  EXPECT_EQ(sequence.subtitleTracks[1].style.fontSize, 77);
  EXPECT_EQ(sequence.subtitleTracks[1].name, QStringLiteral("Subtitles"));
  EXPECT_EQ(sequence.subtitleTracks[1].language, QStringLiteral("en"));
  ASSERT_EQ(sequence.subtitleTracks[1].items.size(), 1u);
  EXPECT_EQ(sequence.subtitleTracks[1].items[0].start, 100);

  // It has items now: a new track instead.
  QString again = QStringLiteral("again");
  ASSERT_TRUE(ops::placeAutoCaptions(sequence, QStringLiteral("empty"), again, QStringLiteral("en"),
                                     QStringLiteral("pop"), 1, items, 500, 1000));
  EXPECT_EQ(again, QStringLiteral("again"));
  EXPECT_EQ(sequence.subtitleTracks.size(), 3u);
}

TEST(PlaceAutoCaptions, NothingLeftToPlaceChangesNothing) {
  Sequence sequence;
  SubtitleTrack empty;
  empty.id = QStringLiteral("empty");
  sequence.subtitleTracks = {empty};
  // A full copy, so a partly applied change shows up too, such as a language set on the empty
  // track before the call gave up.
  const Sequence before = sequence;
  QString trackId = QStringLiteral("new");
  // The item would start at 100 + 50 = 150, past the range end 140, so none is left. The id must
  // stay "new" even though an empty track was offered.
  EXPECT_FALSE(ops::placeAutoCaptions(sequence, QStringLiteral("empty"), trackId, QStringLiteral("en"),
                                      QStringLiteral("pop"), 1, {item(QStringLiteral("a"), 50, 60)}, 100, 140));
  EXPECT_FALSE(ops::placeAutoCaptions(sequence, QString(), trackId, QStringLiteral("en"), QStringLiteral("pop"), 1, {},
                                      0, 100));
  EXPECT_EQ(sequence, before);
  EXPECT_EQ(trackId, QStringLiteral("new"));
}

}  // namespace
}  // namespace kd
