// set_speed, freeze_frame, add_media, set_picture, animate_clip and set_volume on a live document:
// the answers, one "AI: ..." step each, and refusals that change nothing.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "ai/tools/tool_dispatch.h"
#include "live_tools.h"
#include "model/ops/place_media.h"
#include "tool_fixture.h"

namespace kd {
namespace {

// Makes the QString keys for the JSON arguments and answers.
QString key(const char* text) { return QLatin1String(text); }

// V1 and A1: one linked clip "clip.mp4" of `seconds`.
Project pairProject(double seconds) {
  // The length is set before placing because placeMedia takes the clip's length from the media
  // item; 10 s become 300 frames on both tracks.
  Project project = makeNewProject();
  MediaItem item = test::interviewItem(QStringLiteral("clip.mp4"));
  item.info.durationUs = static_cast<qint64>(seconds * 1'000'000);
  project.media.push_back(item);
  QString error;
  ops::placeMedia(project.sequence, project.media.front(), 0, 0, 0, &error);
  return project;
}

// The names are listed by hand, so a new edit tool is covered once it is added to the list.
TEST(ClipTools, EveryEditToolIsRefusedInsideACompoundClip) {
  test::LiveTools tools(pairProject(10));
  ai::ToolContext inside = ai::makeToolContext(tools.host);
  // Set directly on the context, so no compound clip has to be built or opened for the check.
  inside.insideCompound = true;
  for (const char* name : {"cut_out", "keep_only", "set_speed", "freeze_frame", "add_media", "set_picture",
                           "animate_clip", "set_volume", "add_transition", "add_effect", "set_effect",
                           "remove_effect", "add_sound", "undo_last_change", "add_sticker", "set_keyframes"}) {
    // The arguments are empty on purpose. The compound refusal must come before the tool looks at
    // them, or the answer would be about a missing argument.
    const ai::ToolResult result = ai::runTool(QLatin1String(name), {}, inside);
    EXPECT_TRUE(result.isError) << name;
    EXPECT_EQ(result.text, ai::compoundRefusal()) << name;
  }
  // Pins the exact wording once, since the loop compares against the function itself and would
  // accept any text.
  EXPECT_EQ(ai::compoundRefusal(),
            QStringLiteral("The user is working inside a compound clip right now. Changes are made on the project's "
                           "own timeline: ask the user to go back to it (the path above the timeline)."));
  EXPECT_EQ(tools.document.history().count(), 0);
}

TEST(ClipTools, SpeedAndFreeze) {
  test::LiveTools tools(pairProject(10));
  const QString video = tools.firstId("V1");
  const QString speedRange = QStringLiteral("speed goes from 0.1 (slow motion) over 1 (as filmed) to 16 (fast).");
  // 16.5 and 0.09 lie just outside the two bounds, and the string "2" shows that the value must be
  // a JSON number.
  tools.refused("set_speed", {{key("clip"), video}, {key("speed"), 16.5}}, speedRange);
  tools.refused("set_speed", {{key("clip"), video}, {key("speed"), 0.09}}, speedRange);
  tools.refused("set_speed", {{key("clip"), video}, {key("speed"), QStringLiteral("2")}}, speedRange);
  // A missing speed means "keep the present one", so nothing would change and no undo step is
  // made.
  tools.refused("set_speed", {{key("clip"), video}}, QStringLiteral("The clip already plays at that speed."));
  tools.refused("freeze_frame", {{key("clip"), video}},
                QStringLiteral("at_seconds is the moment to hold, hold_seconds how long (above 0)."));
  // The end of the clip is excluded: at 10 s its last frame is already over.
  tools.refused("freeze_frame", {{key("clip"), video}, {key("at_seconds"), 10}},
                QStringLiteral("10 s is not inside that clip, which runs from 0 s to 10 s."));

  // No hold_seconds is given, so the default of 2 s applies. 3.3 s is frame 99 and the hold lasts
  // 60 frames, which puts its end at frame 159, or 5.3 s.
  const QJsonObject frozen =
      tools.edit("freeze_frame", {{key("clip"), video}, {key("at_seconds"), 3.3}}, QStringLiteral("AI: Freeze Frame"));
  EXPECT_EQ(frozen[key("done")].toString(),
            QStringLiteral("The picture at 3.3 s is held for 2 s; what follows moved later."));
  EXPECT_EQ(frozen[key("start")].toDouble(), 3.3);
  EXPECT_EQ(frozen[key("end")].toDouble(), 5.3);
  EXPECT_EQ(frozen[key("track")].toString(), QStringLiteral("V1"));
  // The freeze frame sits between the two halves of the split clip, hence index 1.
  const Clip& hold = tools.track("V1").clips.at(1);
  EXPECT_EQ(hold.start, 99);
  EXPECT_EQ(hold.duration, 60);
  // The answer may give a shortened id, so the comparison uses as many characters as were
  // returned.
  EXPECT_EQ(frozen[key("id")].toString(), hold.id.left(frozen[key("id")].toString().size()));
  // The freeze frame itself has no speed to set.
  tools.refused("set_speed", {{key("clip"), hold.id}, {key("speed"), 2}},
                QStringLiteral("A freeze frame has no speed; change its length instead."));

  // A new document, because the first one now holds a split clip with a freeze frame in the
  // middle.
  test::LiveTools backwards(pairProject(10));
  // Reversing alone leaves the speed at 1x, and the answer reports both.
  const QJsonObject reversed = backwards.edit("set_speed", {{key("clip"), backwards.firstId("V1")}, {key("reverse"), true}},
                                              QStringLiteral("AI: Speed of clip.mp4"));
  EXPECT_EQ(reversed[key("done")].toString(),
            QStringLiteral("The clip now plays at 1x, backwards. Its length changed and what follows moved with it."));
  const QJsonObject faster = backwards.edit("set_speed", {{key("clip"), backwards.firstId("V1")}, {key("speed"), 2}},
                                            QStringLiteral("AI: Speed of clip.mp4"));
  // Double speed halves the 10 s to 5 s, and the linked sound shrinks with the picture to 150
  // frames.
  EXPECT_EQ(faster[key("end")].toDouble(), 5.0);
  EXPECT_EQ(backwards.track("A1").clips.at(0).duration, 150);
}

TEST(ClipTools, AddMediaFindsTheNameAndPlacesPictureAndSoundOrASoundOnAFreeTrack) {
  // The library holds one plain video, one sound, one file marked as missing and two names that
  // differ in case alone, so each way of looking up a name has its item.
  Project project = makeNewProject();
  project.media.push_back(test::interviewItem(QStringLiteral("interview.mp4")));
  MediaItem music = test::interviewItem(QStringLiteral("music.wav"));
  music.info.type = MediaType::Audio;
  music.info.hasVideo = false;
  project.media.push_back(music);
  MediaItem gone = test::interviewItem(QStringLiteral("gone.mp4"));
  // The flag on the media item decides this refusal.
  gone.missing = true;
  project.media.push_back(gone);
  project.media.push_back(test::interviewItem(QStringLiteral("Twice.mp4")));
  project.media.push_back(test::interviewItem(QStringLiteral("twice.MP4")));
  test::LiveTools tools(project);

  // A name of nothing but spaces is trimmed to an empty one and counts as missing.
  tools.refused("add_media", {{key("name"), QStringLiteral("  ")}},
                QStringLiteral("name is missing: the file's name, as list_media gives it."));
  tools.refused("add_media", {{key("name"), QStringLiteral("nothing.mp4")}},
                QStringLiteral("The library has no file named \"nothing.mp4\". list_media gives the names. A file that is "
                               "not in the library yet is added by the user: drag it into Kadrelino."));
  // Names are compared without regard to case, so both files match. The tool refuses to choose,
  // and quotes the name as it was asked for.
  tools.refused("add_media", {{key("name"), QStringLiteral("TWICE.mp4")}},
                QStringLiteral("The library has 2 files named \"TWICE.mp4\"; ask the user to rename one of them."));
  tools.refused("add_media", {{key("name"), QStringLiteral("gone.mp4")}},
                QStringLiteral("The file of \"gone.mp4\" is missing on this computer."));
  tools.refused("add_media", {{key("name"), QStringLiteral("interview.mp4")}, {key("at_seconds"), -1}},
                QStringLiteral("at_seconds is the time on the timeline where it shall begin. Without it: after "
                               "everything else."));

  // Spaces and different capitals still find the file, and the undo step uses the name as stored.
  const QJsonObject placed =
      tools.edit("add_media", {{key("name"), QStringLiteral(" Interview.MP4 ")}}, QStringLiteral("AI: Add interview.mp4"));
  EXPECT_EQ(placed[key("done")].toString(),
            QStringLiteral("Put it on the timeline. Clips that lay there made room; nothing was overwritten."));
  const QJsonArray clips = placed[key("clips")].toArray();
  // One file gave two clips, its picture and its sound; the test needs both before it reads the
  // first.
  ASSERT_EQ(clips.size(), 2);
  // The single id in the answer is that of the picture, which comes first in the list.
  EXPECT_EQ(placed[key("id")], clips[0]);
  EXPECT_EQ(placed[key("start")].toDouble(), 0.0);
  EXPECT_EQ(placed[key("end")].toDouble(), 10.0);
  EXPECT_EQ(placed[key("track")].toString(), QStringLiteral("V1"));

  // Music over the film: A1 is taken there, so a new audio track; nothing else moves.
  const QJsonObject sound = tools.edit("add_media", {{key("name"), QStringLiteral("music.wav")}, {key("at_seconds"), 2}},
                                       QStringLiteral("AI: Add music.wav"));
  EXPECT_EQ(sound[key("done")].toString(), QStringLiteral("Put the sound on a free track under the film."));
  EXPECT_EQ(sound[key("track")].toString(), QStringLiteral("A2"));
  // The picture still begins at 0, which shows that the sound took no room from it.
  EXPECT_EQ(tools.track("V1").clips.at(0).start, 0);
  // Without a time it goes after everything else.
  EXPECT_EQ(tools.edit("add_media", {{key("name"), QStringLiteral("interview.mp4")}},
                       QStringLiteral("AI: Add interview.mp4"))[key("start")]
                .toDouble(),
            12.0);
}

TEST(ClipTools, PictureAndAnimation) {
  Project project = pairProject(10);
  // Just the horizontal scale is changed, so the two axes differ at first and the test can see
  // scale_percent setting both.
  project.sequence.videoTracks[0].clips[0].transform.scaleX = 2;
  test::LiveTools tools(project);
  const QString video = tools.firstId("V1");
  const QString sound = tools.firstId("A1");
  const QString pictureRange =
      QStringLiteral("x and y move the picture in pixels from the middle (the picture is 1920 x 1080), scale_percent "
                     "goes up to 1000 (100 = as it is), rotation is degrees clockwise, opacity_percent 0 to 100.");
  // The x value is a good one, so the refusal comes from the kind of clip alone.
  tools.refused("set_picture", {{key("clip"), sound}, {key("x"), 5}},
                QStringLiteral("That clip is sound: it has no picture to move."));
  // A scale of 0 is refused because the picture would vanish; the next two values lie just above
  // the upper bounds of 1000 and 100.
  tools.refused("set_picture", {{key("clip"), video}, {key("scale_percent"), 0}}, pictureRange);
  tools.refused("set_picture", {{key("clip"), video}, {key("scale_percent"), 1000.5}}, pictureRange);
  tools.refused("set_picture", {{key("clip"), video}, {key("opacity_percent"), 100.1}}, pictureRange);
  // With no values given every setting keeps its present one, which counts as no change.
  tools.refused("set_picture", {{key("clip"), video}}, QStringLiteral("The picture already sits that way."));

  tools.edit("set_picture", {{key("clip"), video}, {key("scale_percent"), 50}}, QStringLiteral("AI: Picture of clip.mp4"),
             QStringLiteral("{\"done\":\"Changed how the picture sits. Look at it with get_frame.\"}"));
  // This reference is read before the next edit; later checks look the clip up again, because an
  // edit may replace it.
  const Transform& placed = tools.track("V1").clips.at(0).transform;
  EXPECT_EQ(placed.scaleX, 0.5);
  EXPECT_EQ(placed.scaleY, 0.5);
  // An opacity of 0 is allowed, unlike a scale of 0. Several settings given together make one undo
  // step.
  tools.edit("set_picture", {{key("clip"), video}, {key("x"), -300}, {key("flip"), true}, {key("opacity_percent"), 0}},
             QStringLiteral("AI: Picture of clip.mp4"));
  EXPECT_EQ(tools.track("V1").clips.at(0).transform.positionX, -300);
  EXPECT_TRUE(tools.track("V1").clips.at(0).transform.flipH);
  // The second call gave no scale, so the 50 percent from the first one is kept.
  EXPECT_EQ(tools.track("V1").clips.at(0).transform.scaleY, 0.5);

  // The animation name is valid, so the refusal is about the sound clip.
  tools.refused("animate_clip", {{key("clip"), sound}, {key("animation"), QStringLiteral("zoom_in")}},
                QStringLiteral("That clip is sound: it has no picture to animate."));
  tools.refused("animate_clip", {{key("clip"), video}, {key("animation"), QStringLiteral("spin")}},
                QStringLiteral("animation is one of: fade_in, fade_out, slide_in, slide_out, scale_in, scale_out, "
                               "pop_in, ken_burns, zoom_in, zoom_out, pan_left, pan_right."));
  // A length of 0 is refused even though the animation name is valid.
  tools.refused("animate_clip", {{key("clip"), video}, {key("animation"), QStringLiteral("ken_burns")}, {key("seconds"), 0}},
                QStringLiteral("seconds is how long the coming in or going out takes, above 0."));
  // Spaces and capitals in the name are ignored. The answer speaks of the whole clip, since this
  // movement has no coming in or going out to time.
  tools.edit("animate_clip", {{key("clip"), video}, {key("animation"), QStringLiteral(" Zoom_In ")}},
             QStringLiteral("AI: Animate clip.mp4"),
             QStringLiteral("{\"done\":\"The picture now moves that way through the whole clip.\"}"));
  // The animation is stored as keyframes on the clip.
  EXPECT_FALSE(tools.track("V1").clips.at(0).keyframes.empty());
  // A coming in takes the given length, and the answer repeats it.
  tools.edit("animate_clip", {{key("clip"), video}, {key("animation"), QStringLiteral("fade_in")}, {key("seconds"), 1.5}},
             QStringLiteral("AI: Animate clip.mp4"),
             QStringLiteral("{\"done\":\"The clip now comes in, or goes out, that way over 1.5 s.\"}"));
}

TEST(ClipTools, VolumeOfTheLinkedSound) {
  // The picture is named in the calls, but volume and fades belong to the sound, so the tool has
  // to follow the link from V1 to A1.
  Project project = pairProject(3);
  project.sequence.addTrack(TrackKind::Video);
  test::LiveTools tools(project);
  const QString video = tools.firstId("V1");
  // The fades of 1.5 s each fill the 3 s clip exactly, which is the longest pair allowed. At 30
  // frames per second each is 45 frames.
  tools.edit("set_volume",
             {{key("clip"), video}, {key("percent"), 50}, {key("fade_in_seconds"), 1.5}, {key("fade_out_seconds"), 1.5}},
             QStringLiteral("AI: Volume of clip.mp4"),
             QStringLiteral("{\"done\":\"The clip's sound is at 50 %, fading in over 1.5 s and out over 1.5 s.\","
                            "\"track\":\"A1\"}"));
  const Clip& sound = tools.track("A1").clips.at(0);
  EXPECT_EQ(sound.volume, 0.5);
  EXPECT_EQ(sound.audio.fadeIn, 45);
  EXPECT_EQ(sound.audio.fadeOut, 45);

  const QString range = QStringLiteral(
      "percent goes from 0 (silent) over 100 (as recorded) to 200; the fades are seconds, 0 or more.");
  // The fade-in of 1.5 s from the first call still counts: with 1.6 s the two make 3.1 s, longer
  // than the 3 s clip.
  tools.refused("set_volume", {{key("clip"), video}, {key("fade_out_seconds"), 1.6}},
                QStringLiteral("The two fades together are longer than the clip, which lasts 3 s."));
  tools.refused("set_volume", {{key("clip"), video}, {key("percent"), 200.5}}, range);
  tools.refused("set_volume", {{key("clip"), video}, {key("percent"), -1}}, range);
  // Nothing but the clip is given, so volume and fades keep their values and there is nothing to
  // change.
  tools.refused("set_volume", {{key("clip"), video}}, QStringLiteral("The clip's sound is already set that way."));

  // A picture without linked sound has none.
  Project unlinked = pairProject(3);
  // Clearing the link on the picture is enough. The sound still lies on A1 at the same time, but
  // lying side by side does not make it this picture's sound.
  unlinked.sequence.videoTracks[0].clips[0].linkId.clear();
  test::LiveTools alone(unlinked);
  alone.refused("set_volume", {{key("clip"), alone.firstId("V1")}, {key("percent"), 10}},
                QStringLiteral("That clip has no sound."));
}

TEST(ClipTools, CrossfadeOnTheCutNearestTheTimeAndItsRemoval) {
  Project project = makeNewProject();
  for (const char* name : {"a.mp4", "b.mp4"}) {
    MediaItem item = test::interviewItem(QLatin1String(name));
    // Both files last 2 s and are used whole, so the clips have no spare material beyond the cut,
    // and the crossfade must work all the same.
    item.info.durationUs = 2'000'000;
    project.media.push_back(item);
  }
  QString error;
  ops::placeMedia(project.sequence, project.media[0], 0, 0, 0, &error);
  // Frame 60 is 2 s, exactly where the first clip ends; the two must touch to form a cut.
  ops::placeMedia(project.sequence, project.media[1], 60, 0, 0, &error);
  test::LiveTools tools(project);
  // 2.4 s is 0.4 s away from the cut and still finds it. The answer gives the true time of the cut
  // and the default length of half a second, and the name is matched without regard to case.
  tools.edit("add_transition", {{key("at_seconds"), 2.4}, {key("transition"), QStringLiteral("CROSSFADE")}},
             QStringLiteral("AI: Add Crossfade"),
             QStringLiteral("{\"cut\":2,\"done\":\"Crossfade now lies over the cut at 2 s and lasts 0.5 s.\","
                            "\"duration\":0.5}"));
  // 2.6 s is 0.6 s away, which is too far, so the reach ends somewhere between these two
  // distances. The refusal lists the cuts there are, so that the caller can try again with a good
  // time.
  tools.refused("add_transition", {{key("at_seconds"), 2.6}, {key("transition"), QStringLiteral("crossfade")}},
                QStringLiteral("No two clips touch at 2.6 s. The cuts are at: 2 s (V1)."));
  // Found by time like the adding, here given exactly, and it makes an undo step of its own.
  tools.edit("remove_transition", {{key("at_seconds"), 2}}, QStringLiteral("AI: Remove Transition"),
             QStringLiteral("{\"done\":\"Removed the transition on the cut at 2 s.\"}"));
}

}  // namespace
}  // namespace kd
