// cut_out and keep_only on a live document: time removed on every track with markers and subtitles,
// each call one undo step, refusals in their order.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "ai/tools/edit_tools.h"
#include "live_tools.h"
#include "model/ops/place_media.h"
#include "tool_fixture.h"

namespace kd {
namespace {

QString key(const char* text) { return QLatin1String(text); }

// Nothing is checked here, so tests can also build empty, reversed or out-of-range parts with it.
QJsonObject part(double from, double to) { return {{key("from_seconds"), from}, {key("to_seconds"), to}}; }

// One linked clip of `seconds` on V1 and A1, a marker at 30 s and a subtitle item 20-40 s.
Project longProject(double seconds) {
  Project project = makeNewProject();
  MediaItem item = test::interviewItem(QStringLiteral("long.mp4"));
  item.info.durationUs = static_cast<qint64>(seconds * 1'000'000);
  project.media.push_back(item);
  QString error;
  ops::placeMedia(project.sequence, project.media.front(), 0, 0, 0, &error);
  // Positions are frames at 30 a second: the marker at 900 is 30 s, and the subtitle from 600 to
  // 1200 is 20 s to 40 s.
  project.sequence.markers.push_back(Marker{QStringLiteral("m"), 900, QStringLiteral("Thirty"), {}});
  SubtitleTrack subtitles = SubtitleTrack::makeNew();
  subtitles.items.push_back(SubtitleItem{QStringLiteral("s"), 600, 1200, QStringLiteral("Hello")});
  project.sequence.subtitleTracks.push_back(subtitles);
  return project;
}

TEST(RangeTools, KeepOnlySortsMergesAndLaysThePartsBackToBack) {
  test::LiveTools tools(longProject(60));
  // The later part is given first. Sorted, 12-17.5 s becomes 0-5.5 s and 40-44 s becomes 5.5-9.5
  // s, so the answer lists them in timeline order with their old starts.
  tools.edit("keep_only", {{key("parts"), QJsonArray{part(40, 44), part(12, 17.5)}}}, QStringLiteral("AI: Keep 2 Parts"),
             QStringLiteral("{\"done\":\"Kept 2 part(s), 9.5 s together, and removed the rest. They now follow each "
                            "other without gaps; the cuts between them can take transitions.\",\"parts\":[{\"now_from\":"
                            "0,\"now_to\":5.5,\"was_from\":12},{\"now_from\":5.5,\"now_to\":9.5,\"was_from\":40}],"
                            "\"timeline_length_before\":60,\"timeline_length_now\":9.5}"));
  const Track& v1 = tools.track("V1");
  ASSERT_EQ(v1.clips.size(), 2u);
  // The second piece starts where the first ends: 5.5 s * 30 = frame 165.
  EXPECT_EQ(v1.clips[1].start, 165);
  // The second piece still shows the picture from 40 s, linked to its own sound.
  EXPECT_EQ(v1.clips[1].sourceInUs, 40'000'000);
  const Track& a1 = tools.track("A1");
  ASSERT_EQ(a1.clips.size(), 2u);
  // Cutting one linked pair in two must give each piece a link of its own. If all four clips
  // shared one id, the two pieces would count as linked to each other.
  EXPECT_EQ(a1.clips[1].linkId, v1.clips[1].linkId);
  EXPECT_NE(v1.clips[0].linkId, v1.clips[1].linkId);
  // The marker at 30 s and the subtitle 20-40 s lay in removed time.
  EXPECT_TRUE(tools.sequence().markers.empty());
  // The subtitle ends at 40 s, exactly where the second kept part begins. Ends are exclusive, so
  // touching that part doesn't save it.
  EXPECT_TRUE(tools.sequence().subtitleTracks[0].items.empty());

  test::LiveTools merging(longProject(60));
  // 4-8 s and 2-5 s overlap and merge into 2-8 s, which makes 6 s. 70-80 s lies beyond the 60 s
  // timeline and is dropped without a refusal, because another part is usable.
  const QJsonObject merged =
      merging.edit("keep_only", {{key("parts"), QJsonArray{part(4, 8), part(2, 5), part(70, 80)}}},
                   QStringLiteral("AI: Keep 1 Parts"));
  EXPECT_TRUE(merged[key("done")].toString().startsWith(QStringLiteral("Kept 1 part(s), 6 s together,")))
      << merged[key("done")].toString().toStdString();
}

TEST(RangeTools, CutOutClosesTheGapOrLeavesItWithMarkersAndSubtitles) {
  test::LiveTools closing(longProject(60));
  // close_gap is the text "no" here, not the boolean false, so it doesn't count and the gap closes
  // as it does by default.
  closing.edit("cut_out", {{key("from_seconds"), 25}, {key("to_seconds"), 35}, {key("close_gap"), QStringLiteral("no")}},
               QStringLiteral("AI: Cut Out 10 s"),
               QStringLiteral("{\"done\":\"Removed 10 s from 25 s on. What followed moved up.\",\"removed_from\":25,"
                              "\"removed_to\":35,\"timeline_length_before\":60}"));
  // 50 s remain, which is 1500 frames.
  EXPECT_EQ(closing.sequence().duration(), 1500);
  EXPECT_TRUE(closing.sequence().markers.empty());
  ASSERT_EQ(closing.sequence().subtitleTracks[0].items.size(), 1u);
  // The subtitle loses its middle: frames 600-750 stay, 750-1050 go, and 1050-1200 move up by 300.
  // The result is a single item from 600 to 900.
  EXPECT_EQ(closing.sequence().subtitleTracks[0].items[0].start, 600);
  EXPECT_EQ(closing.sequence().subtitleTracks[0].items[0].end, 900);

  test::LiveTools leaving(longProject(60));
  // The end at 100 s is cut back to the 60 s timeline, so the step name, the answer and removed_to
  // all speak of 35 s.
  const QJsonObject left = leaving.edit(
      "cut_out", {{key("from_seconds"), 25}, {key("to_seconds"), 100}, {key("close_gap"), false}},
      QStringLiteral("AI: Cut Out 35 s"));
  EXPECT_EQ(left[key("removed_to")].toDouble(), 60.0);
  EXPECT_EQ(left[key("done")].toString(), QStringLiteral("Removed 35 s from 25 s on. A gap is left there."));
  // Of the subtitle only the part before the cut stays, 20 s to 25 s, which ends at frame 750.
  EXPECT_EQ(leaving.sequence().subtitleTracks[0].items[0].end, 750);
}

TEST(RangeTools, RefusalsInTheirOrder) {
  Project project = longProject(90);
  project.sequence.addTrack(TrackKind::Video);
  project.sequence.videoTracks[1].locked = true;  // empty: blocks nothing
  test::LiveTools tools(project);
  const QString needed =
      QStringLiteral("from_seconds and to_seconds are needed: the part of the timeline to remove, in seconds.");
  const QString everyPart =
      QStringLiteral("Every part needs from_seconds and to_seconds, to_seconds after from_seconds.");
  struct Case {
    const char* tool;
    QJsonObject arguments;
    QString error;
  };
  // Times given as text count as absent. A range past the end and a reversed range share one
  // message. For keep_only, one bad part refuses the whole list even after a good one, a part of
  // zero length is bad, and 0-120 s is cut to the 90 s timeline and so covers all of it.
  const Case cases[] = {
      {"cut_out", {{key("from_seconds"), 3}}, needed},
      {"cut_out", {{key("from_seconds"), QStringLiteral("3")}, {key("to_seconds"), 5}}, needed},
      {"cut_out", {{key("from_seconds"), 95}, {key("to_seconds"), 100}},
       QStringLiteral("There is nothing between 95 s and 100 s to remove (the timeline is 90 s long).")},
      {"cut_out", {{key("from_seconds"), 5}, {key("to_seconds"), 4.5}},
       QStringLiteral("There is nothing between 5 s and 4.5 s to remove (the timeline is 90 s long).")},
      {"keep_only", {}, QStringLiteral("parts is missing: the stretches of the timeline to keep, for example "
                                       "[{\"from_seconds\": 12, \"to_seconds\": 17.5}, {\"from_seconds\": 40, "
                                       "\"to_seconds\": 44}].")},
      {"keep_only", {{key("parts"), QJsonArray{part(1, 2), QJsonObject{{key("from_seconds"), 3}}}}}, everyPart},
      {"keep_only", {{key("parts"), QJsonArray{part(4, 4)}}}, everyPart},
      {"keep_only", {{key("parts"), QJsonArray{part(95, 99)}}},
       QStringLiteral("None of the parts lies on the timeline, which is 90 s long.")},
      {"keep_only", {{key("parts"), QJsonArray{part(0, 120)}}},
       QStringLiteral("The parts cover the whole timeline: nothing was removed.")},
  };
  // Each refusal leaves the document untouched, so the cases can share one and the 90 s in their
  // texts stays true.
  for (const Case& c : cases) tools.refused(c.tool, c.arguments, c.error);

  // Each part is one removal inside one GUI-thread edit: the count is capped.
  QJsonArray many;
  // Each part is 0.1 s long with 0.1 s between it and the next, which is 3 frames each, so
  // neighbours don't merge. The last part starts at 40 s, still inside the timeline.
  for (int i = 0; i < 201; ++i) many.append(part(i * 0.2, i * 0.2 + 0.1));
  tools.refused("keep_only", {{key("parts"), many}},
                QStringLiteral("keep_only takes at most 200 parts at a time; 201 were given. Keep fewer, longer parts, "
                               "or call it again on the result."));
  // Exactly 200 parts is still accepted, and the step name shows that all of them stayed separate.
  many.removeLast();
  tools.edit("keep_only", {{key("parts"), many}}, QStringLiteral("AI: Keep 200 Parts"));
}

TEST(RangeTools, LockedTracksWithContentBlockClosingUpSubtitleTracksIncluded) {
  Project project = longProject(60);
  project.sequence.subtitleTracks[0].locked = true;
  project.sequence.subtitleTracks[0].name = QStringLiteral("English");
  test::LiveTools tools(project);
  // The locked subtitle track is reported because it holds an item; V1 and A1 hold clips but are
  // not locked.
  EXPECT_EQ(ai::lockedTracksWithClips(tools.sequence()), QStringList{QStringLiteral("English")});
  // Closing up would shift the picture and sound while the locked subtitles stayed put, so both
  // tools refuse before changing anything.
  tools.refused("keep_only", {{key("parts"), QJsonArray{part(12, 17.5)}}},
                QStringLiteral("Track English is locked, so the timeline cannot close up over what is removed. Ask the "
                               "user to unlock it."));
  tools.refused("cut_out", {{key("from_seconds"), 1}, {key("to_seconds"), 2}},
                QStringLiteral("Track English is locked, so the timeline cannot close up over the gap: the tracks would "
                               "no longer fit together. Ask the user to unlock it, or pass close_gap false to leave a gap."));
  // Leaving a gap moves nothing, so the locked captions stay right; they are left alone.
  tools.edit("cut_out", {{key("from_seconds"), 25}, {key("to_seconds"), 30}, {key("close_gap"), false}},
             QStringLiteral("AI: Cut Out 5 s"));
  // On an unlocked track this subtitle, which spans 25-30 s, would have been cut.
  EXPECT_EQ(tools.sequence().subtitleTracks[0].items[0].end, 1200);
  // Only locked subtitle items lie there now: nothing to remove.
  tools.refused("cut_out", {{key("from_seconds"), 25}, {key("to_seconds"), 30}, {key("close_gap"), false}},
                QStringLiteral("Nothing lies between 25 s and 30 s: the timeline is as it was."));
}

}  // namespace
}  // namespace kd
