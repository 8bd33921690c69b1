// add_transition and remove_transition on a live document: the cut found within half a second, one
// undo step per call that changed something, refusals that change nothing.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <tuple>

#include "ai/tools/tool_dispatch.h"
#include "model/document/project_document.h"
#include "model/ops/place_media.h"
#include "tool_fixture.h"

namespace kd {
namespace {

using ai::ToolResult;

QString key(const char* text) { return QLatin1String(text); }

// V2 empty; V1 and A1: two linked clips of `seconds` each, touching at `seconds`.
Project cutProject(double seconds, bool lockV1 = false) {
  // Example with 10 s: both items last 10,000,000 us, the first clip fills the frames from 0 up to
  // 300 and the second starts at 300, so they share an edge. The factor 30 relies on a project at
  // 30/1.
  Project project = makeNewProject();
  for (const char* name : {"a.mp4", "b.mp4"}) {
    MediaItem item = test::interviewItem(QLatin1String(name));
    item.info.durationUs = static_cast<qint64>(seconds * 1'000'000);
    project.media.push_back(item);
  }
  QString error;
  ops::placeMedia(project.sequence, project.media[0], 0, 0, 0, &error);
  ops::placeMedia(project.sequence, project.media[1], static_cast<qint64>(seconds * 30), 0, 0, &error);
  project.sequence.addTrack(TrackKind::Video);
  project.sequence.videoTracks[0].locked = lockV1;
  return project;
}

class TransitionTools : public ::testing::Test {
 protected:
  void SetUp() override {
    document.replaceProject(cutProject(10), QString());
    host.document = &document;
  }
  ToolResult run(const char* name, const QJsonObject& arguments) {
    // The context is handed over as a function, so the dispatcher can make a new one from the live
    // document for the follow-up instead of reusing what the tool read at first.
    return ai::runToolWithFollowUp(QLatin1String(name), arguments, [this] { return ai::makeToolContext(host); });
  }
  QJsonObject answer(const char* name, const QJsonObject& arguments) {
    // A refusal is plain text and no JSON: the parse then gives an empty object, and lookups in it
    // yield empty strings and zeros besides the failure reported here.
    const ToolResult result = run(name, arguments);
    EXPECT_FALSE(result.isError) << result.text.toStdString();
    return QJsonDocument::fromJson(result.text.toUtf8()).object();
  }
  // Looked up on each call, because a reference kept across an edit or replaceProject could point
  // at tracks that are gone.
  const Track& v1() const { return document.sequence().videoTracks[0]; }
  const Track& a1() const { return document.sequence().audioTracks[0]; }

  ProjectDocument document;
  ai::ToolHost host;
};

// The cases share one document whose cuts lie at 10 s, on V1 and A1. Since none may change it, the
// order of the rows has no influence, and one look at the history at the end covers them.
TEST_F(TransitionTools, RefusalsChangeNothing) {
  const QString atSeconds =
      QStringLiteral("at_seconds is needed: the time of the cut, where one clip ends and the next begins.");
  const QString durationText = QStringLiteral("duration_seconds is how long the transition lasts, above 0.");
  const QJsonValue fade(QStringLiteral("crossfade"));
  struct Case {
    const char* tool;
    QJsonObject arguments;
    QString error;
  };
  // Some rows turn on numbers: 10.6 is 0.6 s from the cut and beyond the half second, while 9.7 is
  // 0.3 s away, so remove_transition finds the cut at 10 s and then no transition on it. "a1" is
  // accepted for A1, which is why flash meets the audio rule and not the one for unknown tracks.
  const Case cases[] = {
      {"add_transition", {{key("transition"), fade}}, atSeconds},
      {"remove_transition", {{key("at_seconds"), QStringLiteral("10")}}, atSeconds},
      {"add_transition", {{key("at_seconds"), -1}, {key("transition"), fade}}, atSeconds},
      {"add_transition", {{key("at_seconds"), 10}, {key("transition"), 3}},
       QStringLiteral("transition is missing: a name from list_transitions, for example Crossfade.")},
      {"add_transition", {{key("at_seconds"), 10}, {key("transition"), QStringLiteral(" Wobble ")}},
       QStringLiteral("There is no transition \"Wobble\". Call list_transitions for the names.")},
      {"add_transition", {{key("at_seconds"), 10}, {key("transition"), fade}, {key("track"), QStringLiteral("V7")}},
       QStringLiteral("There is no track \"V7\". The tracks are: V2, V1, A1.")},
      {"add_transition", {{key("at_seconds"), 10}, {key("transition"), fade}, {key("duration_seconds"), 0}}, durationText},
      {"add_transition", {{key("at_seconds"), 10}, {key("transition"), fade}, {key("duration_seconds"), QStringLiteral("1")}},
       durationText},
      // 0.6 s away: no cut; the list names video cuts only, the sound's cut is not one of them
      {"add_transition", {{key("at_seconds"), 10.6}, {key("transition"), fade}},
       QStringLiteral("No two clips touch at 10.6 s. The cuts are at: 10 s (V1).")},
      {"add_transition", {{key("at_seconds"), 10}, {key("transition"), fade}, {key("track"), QStringLiteral("V2")}},
       QStringLiteral("No two clips touch at 10 s. The cuts are at: 10 s (V1).")},
      {"add_transition", {{key("at_seconds"), 10}, {key("transition"), QStringLiteral("flash")}, {key("track"), QStringLiteral("a1")}},
       QStringLiteral("Audio tracks support the Crossfade transition only.")},
      {"remove_transition", {{key("at_seconds"), 9.7}}, QStringLiteral("There is no transition on the cut at 10 s.")},
  };
  for (const Case& c : cases) {
    const ToolResult result = run(c.tool, c.arguments);
    const std::string where =
        std::string(c.tool) + " " + QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_TRUE(result.isError) << where;
    EXPECT_EQ(result.text, c.error) << where;
  }
  EXPECT_EQ(document.history().count(), 0);
}

TEST_F(TransitionTools, AddSnapsToTheCutReplacesWhatLiesThereAndRemoveTakesItOff) {
  // 0.4 s from the cut, so it snaps to 10 s. With no duration given the transition lasts 0.5 s,
  // stored as 15 frames at 30 a second.
  QJsonObject added = answer("add_transition", {{key("at_seconds"), 10.4}, {key("transition"), QStringLiteral("CROSSFADE")}});
  EXPECT_EQ(added[key("done")].toString(), QStringLiteral("Crossfade now lies over the cut at 10 s and lasts 0.5 s."));
  EXPECT_EQ(added[key("cut")].toDouble(), 10.0);
  EXPECT_EQ(added[key("duration")].toDouble(), 0.5);
  ASSERT_EQ(v1().transitions.size(), 1u);
  EXPECT_EQ(v1().transitions[0].duration, 15);
  EXPECT_TRUE(a1().transitions.empty());  // without a track name only video tracks
  EXPECT_EQ(document.history().undoText(), QStringLiteral("AI: Add Crossfade"));

  // The display name in other letters, on the cut that already has one: it is replaced.
  added = answer("add_transition",
                 {{key("at_seconds"), 9.6}, {key("transition"), QStringLiteral(" dip TO color")}, {key("duration_seconds"), 1}});
  EXPECT_EQ(added[key("done")].toString(), QStringLiteral("Dip to Color now lies over the cut at 10 s and lasts 1 s."));
  ASSERT_EQ(v1().transitions.size(), 1u);
  EXPECT_EQ(v1().transitions[0].type, QStringLiteral("dip"));

  // The sound's cut on a named audio track.
  answer("add_transition", {{key("at_seconds"), 10}, {key("transition"), QStringLiteral("crossfade")}, {key("track"), QStringLiteral("A1")}});
  EXPECT_EQ(a1().transitions.size(), 1u);

  // Without a track name the video cut is taken again, so the transition on A1 stays.
  EXPECT_EQ(answer("remove_transition", {{key("at_seconds"), 10}})[key("done")].toString(),
            QStringLiteral("Removed the transition on the cut at 10 s."));
  EXPECT_TRUE(v1().transitions.empty());
  EXPECT_EQ(a1().transitions.size(), 1u);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("AI: Remove Transition"));
  // Four calls, four steps: the add, the replacement, the one on A1 and the removal. Replacing is
  // thus one step, not a removal and an add.
  EXPECT_EQ(document.history().count(), 4);
}

TEST_F(TransitionTools, ALongRequestBetweenShortClipsIsShortened) {
  document.replaceProject(cutProject(1), QString());
  const QJsonObject added = answer(
      "add_transition", {{key("at_seconds"), 1}, {key("transition"), QStringLiteral("crossfade")}, {key("duration_seconds"), 5}});
  const QString done = added[key("done")].toString();
  EXPECT_TRUE(done.endsWith(QStringLiteral(" (as long as the two clips allow).")))
      << done.toStdString();
  // The clips last 1 s each. The exact length is left open here; what counts is that it is shorter
  // than asked and that the answer says so.
  EXPECT_LT(added[key("duration")].toDouble(), 5.0);
  ASSERT_EQ(v1().transitions.size(), 1u);
}

TEST_F(TransitionTools, LockedTracksAndTimelinesWithoutCuts) {
  document.replaceProject(cutProject(10, true), QString());
  // The cut on the locked track is still found, so the answer speaks of the transition and not of
  // a missing cut.
  EXPECT_EQ(run("add_transition", {{key("at_seconds"), 10}, {key("transition"), QStringLiteral("crossfade")}}).text,
            QStringLiteral("The transition could not be added at 10 s."));
  EXPECT_EQ(run("remove_transition", {{key("at_seconds"), 10}}).text,
            QStringLiteral("There is no transition on the cut at 10 s."));

  // One clip has no neighbour to touch, so the answer has no list of cuts to give.
  document.replaceProject(test::projectWithClip(), QString());
  EXPECT_EQ(run("add_transition", {{key("at_seconds"), 3}, {key("transition"), QStringLiteral("crossfade")}}).text,
            QStringLiteral("No two clips touch at 3 s. There is no cut where two clips touch yet."));
  EXPECT_EQ(document.history().count(), 0);
}

TEST_F(TransitionTools, TheNearestCutWinsAndOnEqualDistanceTheFirstMet) {
  // V1 cuts at 10 s; V2 (above) cuts at 10.6 s.
  Project project = cutProject(10);
  // cutProject adds V2 alone; the linked sound below goes to audio index 1, which needs a second
  // audio track.
  project.sequence.addTrack(TrackKind::Audio);
  QString error;
  // c.mp4 lasts 10.6 s, which is 318 frames, so d.mp4 starts at 318, right where it ends.
  for (const auto& [name, seconds, start] : {std::tuple{"c.mp4", 10.6, qint64{0}}, std::tuple{"d.mp4", 1.0, qint64{318}}}) {
    MediaItem item = test::interviewItem(QLatin1String(name));
    item.info.durationUs = static_cast<qint64>(seconds * 1'000'000);
    project.media.push_back(item);
    ops::placeMedia(project.sequence, project.media.back(), start, 1, 1, &error);
  }
  ASSERT_EQ(project.sequence.videoTracks[1].clips.size(), 2u) << error.toStdString();
  struct Case {
    double at;
    double cut;
    const char* track;
  };
  // 10.3 lies 0.3 s from both cuts, and V1 wins as the first met. 10.35 lies 0.35 s from the cut
  // at 10 and 0.25 s from the one at 10.6, so V2 wins.
  for (const Case& c : {Case{10.3, 10, "V1"}, Case{10.35, 10.6, "V2"}}) {
    // Put back for each case, or the transition of the first would still lie on V1 when the second
    // expects none there.
    document.replaceProject(project, QString());
    const QJsonObject added =
        answer("add_transition", {{key("at_seconds"), c.at}, {key("transition"), QStringLiteral("crossfade")}});
    EXPECT_EQ(added[key("cut")].toDouble(), c.cut) << c.at;
    for (const Track& track : document.sequence().videoTracks) {
      EXPECT_EQ(track.transitions.size(), track.name == QLatin1String(c.track) ? 1u : 0u) << c.at << " " << c.track;
    }
  }
}

}  // namespace
}  // namespace kd
