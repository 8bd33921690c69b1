// trim_clip, move_clip and delete_clip on a live document: each one undo step, or a refusal that
// changes nothing.

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "ai/tools/tool_dispatch.h"
#include "model/document/project_document.h"
#include "model/ops/place_media.h"
#include "tool_fixture.h"

namespace kd {
namespace {

using ai::ToolResult;

// Makes the QString keys for the JSON arguments and for reading the answers.
QString key(const char* text) { return QLatin1String(text); }

// V2 empty; V1 and A1: "clip.mp4" 0-10 s, then "next.mp4" 10-20 s, each picture linked to its sound.
Project twoClipProject() {
  // Ten seconds are 300 frames, so the second file is placed at frame 300, exactly where the first
  // clip ends. The two clips touch, which the trim and move tests need.
  Project project = test::projectWithClip();
  project.media.push_back(test::interviewItem(QStringLiteral("next.mp4")));
  QString error;
  ops::placeMedia(project.sequence, project.media.back(), 300, 0, 0, &error);
  // Added last, once both files are placed; it gives move_clip a second video track to go to.
  project.sequence.addTrack(TrackKind::Video);
  return project;
}

// Each test gets a fresh document and talks to it through the tool dispatcher, by tool name and
// JSON arguments, then checks both the answer and the document behind it.
class ClipEditTools : public ::testing::Test {
 protected:
  // Also called by hand in the delete test: replacing the project starts the undo history afresh,
  // so step counts begin at 0 again.
  void SetUp() override {
    document.replaceProject(twoClipProject(), QString());
    host.document = &document;
  }
  ToolResult run(const char* name, const QJsonObject& arguments) {
    // The context is made by a callback and not passed ready-made, so that the tool and its
    // follow-up can each get one that fits the document at that moment.
    return ai::runToolWithFollowUp(QLatin1String(name), arguments, [this] { return ai::makeToolContext(host); });
  }
  // For calls that must succeed. A refusal is reported as a failure but does not end the test: its
  // text is not JSON, so the caller then reads from an empty object.
  QJsonObject answer(const char* name, const QJsonObject& arguments) {
    const ToolResult result = run(name, arguments);
    EXPECT_FALSE(result.isError) << result.text.toStdString();
    return QJsonDocument::fromJson(result.text.toUtf8()).object();
  }
  const Sequence& sequence() const { return document.sequence(); }
  // Looks through the video tracks first, then the audio tracks. The reference points into the
  // document, so call this again after an edit instead of keeping the result.
  const Track& track(const char* name) const {
    for (const Track& t : sequence().videoTracks)
      if (t.name == QLatin1String(name)) return t;
    for (const Track& t : sequence().audioTracks)
      if (t.name == QLatin1String(name)) return t;
    // A reference has to be returned even when the name is unknown, so the failure is recorded and
    // the first video track stands in.
    ADD_FAILURE() << "no track " << name;
    return sequence().videoTracks[0];
  }
  // Returns a copy of the id, which stays usable after edits that move or reorder the clips.
  QString firstId(const char* trackName) const { return track(trackName).clips.at(0).id; }
  // Puts a newly built project into the document, so ids must be read after this call, not before.
  // One name is compared with both kinds of track, and tracks that are locked already stay so.
  void lock(const char* trackName) {
    Project project = twoClipProject();
    for (Track& t : project.sequence.videoTracks) t.locked = t.locked || t.name == QLatin1String(trackName);
    for (Track& t : project.sequence.audioTracks) t.locked = t.locked || t.name == QLatin1String(trackName);
    document.replaceProject(project, QString());
  }

  // Declared before the host, which keeps a pointer to it: members are destroyed in reverse order,
  // so the document outlives the host.
  ProjectDocument document;
  ai::ToolHost host;
};

TEST_F(ClipEditTools, RefusalsChangeNothing) {
  const QString video = firstId("V1");
  const QString sound = firstId("A1");
  // An empty error means that the call must be refused but its wording is not checked.
  struct Case {
    const char* tool;
    QJsonObject arguments;
    QString error;
  };
  const QString eitherEdge =
      QStringLiteral("Give either new_start or new_end: the time on the timeline where the clip shall begin, or end.");
  const QString trimSeconds = QStringLiteral("new_start and new_end are seconds on the timeline.");
  const QString moveSeconds = QStringLiteral("to_seconds is the time on the timeline where the clip shall begin.");
  // Times are rounded to whole frames before they are compared: 10.01 s is frame 300.3, which
  // becomes 300, where the clip ends already. The end at 15 s fails because the file lasts 10 s
  // and the next clip starts there. The first eight characters of an id are enough to name a clip,
  // and track names are matched without regard to case or surrounding spaces, so " v1 " is the
  // clip's own track.
  const Case cases[] = {
      {"trim_clip", {{key("clip"), video}, {key("new_start"), 1}, {key("new_end"), 5}}, eitherEdge},
      {"trim_clip", {{key("clip"), video}}, eitherEdge},
      {"trim_clip", {{key("clip"), video}, {key("new_end"), QStringLiteral("5")}}, trimSeconds},
      {"trim_clip", {{key("clip"), video}, {key("new_end"), -1}}, trimSeconds},
      {"trim_clip", {{key("clip"), video}, {key("new_end"), 2000000}}, trimSeconds},
      // null counts as absent
      {"trim_clip", {{key("clip"), video}, {key("new_start"), QJsonValue()}}, eitherEdge},
      {"trim_clip", {{key("clip"), video}, {key("new_end"), 10.01}}, QStringLiteral("The clip already ends there.")},
      // the file has no material before the clip's first frame
      {"trim_clip", {{key("clip"), video.left(8)}, {key("new_start"), 0}},
       QStringLiteral("The clip already begins there.")},
      {"trim_clip", {{key("clip"), firstId("V1")}, {key("new_end"), 15}},
       QStringLiteral("The clip cannot be trimmed that way: its file has no more material there, or another clip "
                      "is in the way.")},
      {"trim_clip", {{key("new_end"), 5}}, QStringLiteral("clip is missing: the id of a clip, as list_clips gives it.")},
      {"move_clip", {{key("clip"), video}, {key("to_seconds"), QStringLiteral("3")}}, moveSeconds},
      {"move_clip", {{key("clip"), video}, {key("to_seconds"), -0.5}}, moveSeconds},
      {"move_clip", {{key("clip"), video}}, QStringLiteral("The clip is already there.")},
      {"move_clip", {{key("clip"), video}, {key("track"), QStringLiteral(" v1 ")}}, QStringLiteral("The clip is already there.")},
      {"move_clip", {{key("clip"), video}, {key("track"), QStringLiteral("V9")}},
       QStringLiteral("There is no track \"V9\". The tracks are: V2, V1, A1.")},
      {"move_clip", {{key("clip"), sound}, {key("track"), QStringLiteral("V2")}},
       QStringLiteral("V2 is a video track; this clip is on A1 and can only go to another audio track.")},
      {"delete_clip", {{key("clip"), QStringLiteral("nosuchclipid")}}, QString()},
  };
  for (const Case& c : cases) {
    const ToolResult result = run(c.tool, c.arguments);
    // The cases share one loop, so each message carries the tool and its arguments to show which
    // case failed.
    const std::string where =
        std::string(c.tool) + " " + QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_TRUE(result.isError) << where;
    if (!c.error.isEmpty()) {
      EXPECT_EQ(result.text, c.error) << where;
    }
  }
  // All cases ran on the same document, so a single stray undo step from any of them would show
  // here.
  EXPECT_EQ(document.history().count(), 0);
}

TEST_F(ClipEditTools, TrimMovesOneEdgeWithTheLinkedSoundAsFarAsTheFileAllows) {
  const QString video = firstId("V1");
  // 6 s is frame 180, so both the picture and its linked sound shrink from 300 to 180 frames.
  QJsonObject trimmed = answer("trim_clip", {{key("clip"), video.left(8)}, {key("new_end"), 6}});
  EXPECT_EQ(trimmed[key("done")].toString(), QStringLiteral("Trimmed."));
  EXPECT_EQ(trimmed[key("end")].toDouble(), 6.0);
  EXPECT_EQ(trimmed[key("track")].toString(), QStringLiteral("V1"));
  EXPECT_EQ(track("A1").clips.at(0).duration, 180);
  // The place given up stays empty: the next clip does not move up.
  EXPECT_EQ(track("V1").clips.at(1).start, 300);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("AI: Trim clip.mp4"));

  // Growing again stops where the file ends, at 10 s.
  trimmed = answer("trim_clip", {{key("clip"), video}, {key("new_end"), 14}});
  // The request for 14 s is met in part and still counts as a success; the text and the returned
  // end tell the caller that it stopped early.
  EXPECT_EQ(trimmed[key("done")].toString(),
            QStringLiteral("Trimmed as far as it goes: the file has no more material, or the next clip is in the way."));
  EXPECT_EQ(trimmed[key("end")].toDouble(), 10.0);

  // A later start moves the source in-point along.
  trimmed = answer("trim_clip", {{key("clip"), video}, {key("new_start"), 2.5}});
  EXPECT_EQ(trimmed[key("start")].toDouble(), 2.5);
  // 2.5 s is frame 75, and the linked sound gets the same new start so that the two stay in step.
  EXPECT_EQ(track("V1").clips.at(0).start, 75);
  EXPECT_EQ(track("A1").clips.at(0).start, 75);
  // Three trims gave three steps: picture and sound change together within one.
  EXPECT_EQ(document.history().count(), 3);
}

TEST_F(ClipEditTools, MoveToAnotherVideoTrackTakesTheSoundAlongInTimeOnly) {
  const QString video = firstId("V1");
  const QString sound = firstId("A1");
  // 25 s is frame 750, and the track is given in lower case to show that the answer uses the
  // stored name.
  const QJsonObject moved =
      answer("move_clip", {{key("clip"), video}, {key("to_seconds"), 25}, {key("track"), QStringLiteral("v2")}});
  EXPECT_EQ(moved[key("done")].toString(), QStringLiteral("Moved. Clips that lay there made room; nothing was overwritten."));
  EXPECT_EQ(moved[key("track")].toString(), QStringLiteral("V2"));
  EXPECT_EQ(moved[key("start")].toDouble(), 25.0);
  ASSERT_EQ(track("V2").clips.size(), 1u);
  // The same id shows that the clip itself was moved, not deleted and made anew.
  EXPECT_EQ(track("V2").clips[0].id, video);
  const Track* soundTrack = nullptr;
  // Searches by id across the tracks and hands back the track through the second argument, so the
  // test learns where the sound is now instead of assuming it.
  const Clip* movedSound = sequence().findClipAndTrack(sound, &soundTrack);
  ASSERT_TRUE(movedSound);
  // The track argument applies to the named clip alone. Its sound follows to frame 750 but stays
  // on its audio track.
  EXPECT_EQ(soundTrack->name, QStringLiteral("A1"));
  EXPECT_EQ(movedSound->start, 750);
  EXPECT_EQ(document.history().count(), 1);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("AI: Move clip.mp4"));
}

TEST_F(ClipEditTools, MoveOntoAnotherClipMakesRoomInsteadOfOverwriting) {
  const QString next = track("V1").clips.at(1).id;
  // 2 s lies in the middle of the first clip, which runs from 0 to 10 s, so the move has to deal
  // with an overlap.
  answer("move_clip", {{key("clip"), next}, {key("to_seconds"), 2}});
  // Both clips and their sound survive whole.
  EXPECT_EQ(track("V1").clips.size(), 2u);
  EXPECT_EQ(track("A1").clips.size(), 2u);
  // 300 frames is the full length of both; a clip that was cut or partly covered would be shorter.
  for (const Clip& clip : track("V1").clips) EXPECT_EQ(clip.duration, 300);
}

TEST_F(ClipEditTools, DeleteClosesTheGapUnlessToldNotTo) {
  struct Case {
    QJsonValue closeGap;
    // Where the second clip begins afterwards: 0 when it moved up into the gap, 300 when it
    // stayed.
    qint64 nextStart;
  };
  // Closing the gap is the default, and just a real JSON false turns it off. The string "false"
  // and the number 0 are not booleans and count as the default.
  const Case cases[] = {{QJsonValue(), 0}, {QJsonValue(false), 300}, {QJsonValue(QStringLiteral("false")), 0},
                        {QJsonValue(0), 0}};
  for (const Case& c : cases) {
    // Brings back both clips and an empty history for each case; without it the second case would
    // find one clip and an extra undo step.
    SetUp();
    QJsonObject arguments{{key("clip"), firstId("V1").left(8)}};
    // The null case leaves the argument out altogether.
    if (!c.closeGap.isNull()) arguments.insert(key("close_gap"), c.closeGap);
    const QJsonObject deleted = answer("delete_clip", arguments);
    const std::string where = QJsonDocument(arguments).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_EQ(deleted[key("done")].toString(),
              QStringLiteral("Deleted the clip from 0 s to 10 s with its linked sound or picture."))
        << where;
    ASSERT_EQ(track("V1").clips.size(), 1u) << where;
    ASSERT_EQ(track("A1").clips.size(), 1u) << where;
    EXPECT_EQ(track("V1").clips[0].start, c.nextStart) << where;
    EXPECT_EQ(track("A1").clips[0].start, c.nextStart) << where;
    EXPECT_EQ(document.history().count(), 1) << where;
    EXPECT_EQ(document.history().undoText(), QStringLiteral("AI: Delete clip.mp4")) << where;
  }
}

TEST_F(ClipEditTools, LockedTracksRefuseOrKeepTheirClips) {
  // Locking comes first because it replaces the project that the ids below are read from.
  lock("V1");
  const QString video = firstId("V1");
  EXPECT_EQ(run("delete_clip", {{key("clip"), video}}).text, QStringLiteral("Track V1 is locked."));
  EXPECT_EQ(run("trim_clip", {{key("clip"), video}, {key("new_end"), 4}}).text, QStringLiteral("Track V1 is locked."));
  EXPECT_EQ(run("move_clip", {{key("clip"), video}, {key("to_seconds"), 30}}).text, QStringLiteral("Track V1 is locked."));
  EXPECT_EQ(document.history().count(), 0);

  // The sound is deleted alone; its picture on the locked track stays.
  const QJsonObject deleted = answer("delete_clip", {{key("clip"), firstId("A1")}, {key("close_gap"), false}});
  EXPECT_EQ(deleted[key("done")].toString(), QStringLiteral("Deleted the clip from 0 s to 10 s."));
  EXPECT_EQ(track("V1").clips.size(), 2u);
  EXPECT_EQ(track("A1").clips.size(), 1u);

  // A trim whose linked partner lies on the locked track moves nothing.
  EXPECT_EQ(run("trim_clip", {{key("clip"), track("A1").clips.at(0).id}, {key("new_end"), 15}}).text,
            QStringLiteral("The clip cannot be trimmed that way: its file has no more material there, or another "
                           "clip is in the way."));
}

}  // namespace
}  // namespace kd
