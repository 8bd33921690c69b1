// The read tools' answers, exactly as the model reads them.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "ai/tools/tool_args.h"
#include "ai/tools/tool_dispatch.h"
#include "render/effect_catalogue.h"
#include "live_tools.h"
#include "tool_fixture.h"

namespace kd {
namespace {

using ai::ToolResult;

// Runs the read tools by name on small projects built in memory and compares their answers, in
// many places letter for letter. run gives the dispatcher a fresh read context for each call, and
// firstClipId takes an id from list_clips that the tests then hand to get_clip. The get_frame test
// builds its own context, because it puts in a fake renderer and later takes it away. Where a
// whole string is compared, a new key or another number format makes the test fail.
ToolResult run(const char* name, const Project& project, const QJsonObject& arguments = {}) {
  return ai::runTool(QLatin1String(name), arguments, test::readContext(project));
}

// Reads the id out of the list_clips answer, so the tests use ids in the form the model is given.
// A refusal or an empty track gives an empty string here, not a failure.
QString firstClipId(const Project& project, const char* track) {
  const ToolResult listed = run("list_clips", project, QJsonObject{{QStringLiteral("track"), QLatin1String(track)}});
  return QJsonDocument::fromJson(listed.text.toUtf8())
      .object()[QStringLiteral("clips")].toArray().at(0).toObject()[QStringLiteral("id")].toString();
}

TEST(ReadTools, GetProjectOfANewProject) {
  // QJsonObject keeps its keys sorted, so the expected text is alphabetical whatever order the
  // tool fills them in.
  const ToolResult result = run("get_project", makeNewProject());
  EXPECT_FALSE(result.isError);
  EXPECT_EQ(result.text,
            QStringLiteral("{\"files_in_library\":0,\"frames_per_second\":30,\"has_transcript\":false,\"length\":0,"
                           "\"length_timecode\":\"00:00:00:00\",\"name\":\"Untitled\",\"picture\":\"1920x1080\","
                           "\"tracks\":[{\"clips\":0,\"kind\":\"video\",\"name\":\"V1\"},{\"clips\":0,\"kind\":"
                           "\"audio\",\"name\":\"A1\"}]}"));
}

TEST(ReadTools, ListClipsFiltersByTrackAndTime) {
  const Project project = test::projectWithClip();
  // Spaces and small letters must not matter: " a1 " finds the track A1.
  const ToolResult a1 = run("list_clips", project, QJsonObject{{QStringLiteral("track"), QStringLiteral(" a1 ")}});
  ASSERT_FALSE(a1.isError) << a1.text.toStdString();
  const QJsonArray clips = QJsonDocument::fromJson(a1.text.toUtf8()).object()[QStringLiteral("clips")].toArray();
  ASSERT_EQ(clips.size(), 1);
  QJsonObject clip = clips.at(0).toObject();
  EXPECT_EQ(clip[QStringLiteral("track")].toString(), QStringLiteral("A1"));
  EXPECT_TRUE(clip[QStringLiteral("linked")].toBool());
  EXPECT_EQ(clip[QStringLiteral("file")].toString(), QStringLiteral("clip.mp4"));
  EXPECT_EQ(clip[QStringLiteral("file_from")].toDouble(), 0.0);
  EXPECT_EQ(clip[QStringLiteral("start_timecode")].toString(), QStringLiteral("00:00:00:00"));
  EXPECT_EQ(clip[QStringLiteral("end")].toDouble(), 10.0);
  EXPECT_EQ(clip[QStringLiteral("kind")].toString(), QStringLiteral("media"));

  struct Case {
    QJsonObject arguments;
    int clips;  // -1: refused with error
    QString error;
  };
  // V1 and A1 hold one clip each, both from 0 to 10 s, so 2 means both are listed. A clip counts
  // when it ends after from_seconds and does not start after to_seconds: from 10 drops both, to 0
  // keeps both, and the empty span 5 to 5 still hits both. A track given as the number 3 filters
  // nothing, and 2000000 is refused with the same words as a value that is no number.
  const Case cases[] = {
      {{}, 2, {}},
      {{{QStringLiteral("from_seconds"), 10}}, 0, {}},  // ends exactly there: left out
      {{{QStringLiteral("to_seconds"), 0}}, 2, {}},     // starts exactly there: listed
      {{{QStringLiteral("from_seconds"), 5}, {QStringLiteral("to_seconds"), 5}}, 2, {}},
      {{{QStringLiteral("track"), 3}}, 2, {}},
      {{{QStringLiteral("from_seconds"), QStringLiteral("1")}}, -1,
       QStringLiteral("from_seconds and to_seconds must be numbers (seconds on the timeline).")},
      {{{QStringLiteral("to_seconds"), 2000000}}, -1,
       QStringLiteral("from_seconds and to_seconds must be numbers (seconds on the timeline).")},
      {{{QStringLiteral("from_seconds"), 2.5}, {QStringLiteral("to_seconds"), 1}}, -1,
       QStringLiteral("to_seconds (1) is before from_seconds (2.5).")},
      {{{QStringLiteral("track"), QStringLiteral("V9")}}, -1,
       QStringLiteral("There is no track \"V9\". The tracks are: V1, A1.")},
  };
  for (const Case& c : cases) {
    const ToolResult result = run("list_clips", project, c.arguments);
    const std::string label = QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString();
    if (c.clips < 0) {
      EXPECT_TRUE(result.isError) << label;
      EXPECT_EQ(result.text, c.error) << label;
    } else {
      EXPECT_FALSE(result.isError) << label << result.text.toStdString();
      EXPECT_EQ(QJsonDocument::fromJson(result.text.toUtf8()).object()[QStringLiteral("clips")].toArray().size(),
                c.clips)
          << label;
    }
  }
}

TEST(ReadTools, ListMediaDescribesEachFile) {
  Project project = makeNewProject();
  project.media.push_back(test::interviewItem(QStringLiteral("interview.mp4")));
  EXPECT_EQ(run("list_media", project).text,
            QStringLiteral("{\"files\":[{\"frames_per_second\":30,\"has_sound\":true,\"kind\":\"video\",\"length\":10,"
                           "\"name\":\"interview.mp4\",\"picture\":\"1920x1080\",\"used_on_timeline\":0}]}"));
  // A still has no length, frame rate or sound, so those keys are left out and not given as zero.
  // file_missing is written because missing is set; the video above is listed without it.
  MediaItem still;
  still.name = QStringLiteral("logo.png");
  still.info.type = MediaType::Image;
  still.info.width = 64;
  still.info.height = 32;
  still.missing = true;
  project.media = {still};
  EXPECT_EQ(run("list_media", project).text,
            QStringLiteral("{\"files\":[{\"file_missing\":true,\"kind\":\"image\",\"name\":\"logo.png\",\"picture\":"
                           "\"64x32\",\"used_on_timeline\":0}]}"));
}

TEST(ReadTools, GetClipShowsEffectSettingsVolumeAndPicture) {
  // Has to come before get_clip: the answer shows the names Vignette, Amount, Size and Softness,
  // while the clip is given only the id vignette and the key amount.
  test::registerTestVignette();

  Project project = test::projectWithClip();
  Clip& picture = project.sequence.videoTracks[0].clips[0];
  picture.addEffect(QStringLiteral("vignette"), {{QStringLiteral("amount"), 0.6}});
  // Not registered here, as when a plugin is gone: the effect is still listed, by its raw id and
  // without settings.
  picture.addEffect(QStringLiteral("plugin.gone.glow"), {});
  picture.effects.back().enabled = false;

  const ToolResult video = run("get_clip", project, QJsonObject{{QStringLiteral("clip"), firstClipId(project, "V1")}});
  ASSERT_FALSE(video.isError) << video.text.toStdString();
  // The stored 0.6 is shown as 60. Size and Softness were not set by the test and still appear,
  // with 50 each. Only the disabled effect carries switched_off.
  EXPECT_TRUE(video.text.contains(QStringLiteral(
      "\"effects\":[{\"effect\":\"Vignette\",\"settings\":{\"Amount\":60,\"Size\":50,\"Softness\":50}},"
      "{\"effect\":\"plugin.gone.glow\",\"switched_off\":true}]")))
      << video.text.toStdString();
  EXPECT_FALSE(video.text.contains(QStringLiteral("\"picture\"")));
  EXPECT_FALSE(video.text.contains(QStringLiteral("volume_percent")));

  const ToolResult sound = run("get_clip", project, QJsonObject{{QStringLiteral("clip"), firstClipId(project, "A1")}});
  EXPECT_TRUE(sound.text.contains(QStringLiteral("\"effects\":[]"))) << sound.text.toStdString();
  EXPECT_TRUE(sound.text.contains(QStringLiteral("\"volume_percent\":100"))) << sound.text.toStdString();

  // So small a shift is rounded to 0 in the answer, yet the picture block now appears: the stored
  // transform decides whether it is written, not the rounded numbers.
  project.sequence.videoTracks[0].clips[0].transform.positionX = 0.00049;
  const ToolResult moved = run("get_clip", project, QJsonObject{{QStringLiteral("clip"), firstClipId(project, "V1")}});
  EXPECT_TRUE(moved.text.contains(QStringLiteral(
      "\"picture\":{\"moved_x\":0,\"moved_y\":0,\"opacity_percent\":100,\"rotation\":0,\"scale_percent\":100}")))
      << moved.text.toStdString();
}

TEST(ReadTools, CatalogueListings) {
  const Project project = makeNewProject();
  const ToolResult transitions = run("list_transitions", project);
  const QJsonArray list = QJsonDocument::fromJson(transitions.text.toUtf8()).object()[QStringLiteral("transitions")].toArray();
  ASSERT_FALSE(list.isEmpty());
  EXPECT_EQ(QJsonDocument(list.at(0).toObject()).toJson(QJsonDocument::Compact),
            QByteArray("{\"also_for_sound\":true,\"group\":\"Basic\",\"name\":\"Crossfade\",\"what_it_does\":"
                       "\"Blends from one clip to the next. Also works on audio tracks (equal-power).\"}"));
  int forSound = 0;
  // contains adds 1 or 0. The first entry, Crossfade, has the key, so a total of 1 means that no
  // other transition has it.
  for (const QJsonValue& entry : list) forSound += entry.toObject().contains(QStringLiteral("also_for_sound"));
  EXPECT_EQ(forSound, 1);

  const ToolResult nope = run("list_effects", project, QJsonObject{{QStringLiteral("category"), QStringLiteral("Nope")}});
  EXPECT_TRUE(nope.isError);
  EXPECT_TRUE(nope.text.startsWith(QStringLiteral("There is no category \"Nope\". The categories are: ")))
      << nope.text.toStdString();
  // With a search word added, the same unknown category is no longer refused: the answer is an
  // empty list.
  const ToolResult searched = run("list_effects", project,
                                  QJsonObject{{QStringLiteral("category"), QStringLiteral("Nope")},
                                              {QStringLiteral("search"), QStringLiteral("blur")}});
  EXPECT_EQ(searched.text, QStringLiteral("{\"effects\":[]}"));

  // A search without a hit is a refusal for stickers, while list_sounds further down answers the
  // same word with an empty list.
  const ToolResult stickers = run("list_stickers", project, QJsonObject{{QStringLiteral("search"), QStringLiteral("zzzz")}});
  EXPECT_TRUE(stickers.isError);
  EXPECT_TRUE(stickers.text.startsWith(QStringLiteral("No sticker fits. The categories are: ")));

  const auto object = [](const ToolResult& result) { return QJsonDocument::fromJson(result.text.toUtf8()).object(); };
  // The library's recordings, computed sounds and music, in catalogue order; a search word looks at
  // names, groups and descriptions in any case.
  const QJsonArray sounds = object(run("list_sounds", project))[QStringLiteral("sounds")].toArray();
  // Counts the whole catalogue, so the number has to move with each sound added or removed.
  ASSERT_EQ(sounds.size(), 104);
  EXPECT_EQ(sounds.first().toObject(),
            (QJsonObject{{QStringLiteral("group"), QStringLiteral("Whooshes")}, {QStringLiteral("name"), QStringLiteral("Whoosh")},
                         {QStringLiteral("seconds"), 1.03},
                         {QStringLiteral("what_it_is"), QStringLiteral("Air rushing past, left to right.")}}));
  const QJsonArray whooshes =
      object(run("list_sounds", project, QJsonObject{{QStringLiteral("search"), QStringLiteral("WHOOSH")}}))
          [QStringLiteral("sounds")].toArray();
  EXPECT_EQ(whooshes.size(), 8);  // the group "Whooshes"
  const QJsonArray none =
      object(run("list_sounds", project, QJsonObject{{QStringLiteral("search"), QStringLiteral("zzzz")}}))
          [QStringLiteral("sounds")].toArray();
  EXPECT_TRUE(none.isEmpty());
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

TEST(ReadTools, GetFrameSizesTimesAndRefusals) {
  Project project = test::projectWithClip();
  ai::ToolContext context = test::readContext(project);
  QList<std::pair<qint64, QSize>> asked;
  // Returns a picture of exactly the size asked for, so the image in the result shows the size the
  // tool worked out.
  context.grabFrame = [&asked](qint64 frame, QSize size) {
    asked.append({frame, size});
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
  };
  const ai::ToolResult first = ai::runTool(QStringLiteral("get_frame"), {{QStringLiteral("seconds"), 0}}, context);
  ASSERT_FALSE(first.isError) << first.text.toStdString();
  EXPECT_EQ(first.text, QStringLiteral("The timeline at 0 s (00:00:00:00), 640x360."));
  EXPECT_EQ(first.image.size(), QSize(640, 360));

  struct Case {
    QJsonObject arguments;
    QString text;
  };
  // At 30 frames per second the first time is frame 29.9999999, which counts as 30 and reads as 1
  // s. Width 161 becomes 160, and 160 * 9 / 16 = 90. The end itself is outside: 10 s is 300
  // frames, 0 to 299, so the last picture is at 299 / 30 = 9.967 s. A time sent as text counts as
  // missing, but a width sent as text is refused and not replaced by 640.
  const Case cases[] = {
      {{{QStringLiteral("seconds"), 1.0 - 0.0000001 / 30}, {QStringLiteral("width"), 161}},
       QStringLiteral("The timeline at 1 s (00:00:01:00), 160x90.")},
      {{{QStringLiteral("seconds"), 2}, {QStringLiteral("width"), 1280}},
       QStringLiteral("The timeline at 2 s (00:00:02:00), 1280x720.")},
      {{{QStringLiteral("seconds"), 10}},
       QStringLiteral("10 s is outside the timeline, which runs from 0 to 10 s. The last picture is at 9.967 s.")},
      {{{QStringLiteral("seconds"), QStringLiteral("1")}},
       QStringLiteral("seconds is missing: the time on the timeline to show.")},
      {{{QStringLiteral("seconds"), 1}, {QStringLiteral("width"), QStringLiteral("640")}},
       QStringLiteral("width must be a number from 160 to 1280.")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ai::runTool(QStringLiteral("get_frame"), c.arguments, context).text, c.text)
        << QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString();
  }
  // Entry 0 is the call before the table, so entry 1 is the table's first row; a row put before it
  // would shift this.
  EXPECT_EQ(asked.at(1).first, 30);  // a hair before a frame boundary shows the next frame

  context.grabFrame = nullptr;
  EXPECT_EQ(ai::runTool(QStringLiteral("get_frame"), {{QStringLiteral("seconds"), 1}}, context).text,
            QStringLiteral("Kadrelino cannot render a picture right now."));
  // A new project has length 0, and even 0 s gets this answer of its own, not the one about a time
  // outside the timeline.
  EXPECT_EQ(ai::runTool(QStringLiteral("get_frame"), {{QStringLiteral("seconds"), 0}},
                        test::readContext(makeNewProject())).text,
            QStringLiteral("The timeline is empty: there is no picture to show."));
}

}  // namespace
}  // namespace kd
