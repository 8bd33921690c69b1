// get_frames and look_through sheets, add_title, add_sticker and set_keyframes on a live document:
// the answers, one "AI: ..." step each, refusals that change nothing, and what is stored.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include "ai/tools/tool_dispatch.h"
#include "live_tools.h"
#include "model/keyframes.h"
#include "model/ops/place_media.h"
#include "render/titles/element_catalogue.h"
#include "tool_fixture.h"

namespace kd {
namespace {

QString key(const char* text) { return QLatin1String(text); }

// V1 and A1: one linked clip "clip.mp4" of `seconds` on a 1920x1080 30/1 timeline.
Project pairProject(double seconds) {
  Project project = makeNewProject();
  MediaItem item = test::interviewItem(QStringLiteral("clip.mp4"));
  // The duration is set before placing because placeMedia works from the item as it is then; 10 s
  // becomes 10,000,000 microseconds.
  item.info.durationUs = static_cast<qint64>(seconds * 1'000'000);
  project.media.push_back(item);
  QString error;
  ops::placeMedia(project.sequence, project.media.front(), 0, 0, 0, &error);
  return project;
}

// A context whose pictures are solid green, so a sheet's cells can be told from its labels and gaps.
ai::ToolContext greenContext(const Project& project) {
  ai::ToolContext context = test::readContext(project);
  // The time is ignored and the picture has exactly the size asked for, so the sheet tests depend
  // on layout and text, not on decoding.
  context.grabFrame = [](qint64, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 200, 0));
    return image;
  };
  return context;
}

TEST(PictureTools, SheetsOfSeveralTimes) {
  const Project project = pairProject(10);
  const ai::ToolContext context = greenContext(project);
  // The times are out of order and 3 s comes twice; the answer must keep both the order and the
  // repeat.
  const ai::ToolResult three =
      ai::runTool(QStringLiteral("get_frames"), {{key("seconds"), QJsonArray{3, 1, 3}}}, context);
  ASSERT_FALSE(three.isError) << three.text.toStdString();
  EXPECT_EQ(three.text, QStringLiteral("3 pictures of the timeline, left to right and top to bottom: 3 s, 1 s, 3 s."));
  // 960 is three columns of 320. A 16:9 picture 320 wide is 180 high, which leaves 22 of the 202
  // rows for the rest of the cell.
  EXPECT_EQ(three.image.size(), QSize(960, 202));
  // Away from the labels the cells hold the pictures' own pixels.
  const QColor middle = three.image.pixelColor(three.image.width() / 6, three.image.height() * 3 / 4);
  // The probe sits at x = 960 / 6 = 160 and y = 202 * 3 / 4 = 151, which is the middle of the
  // first column, low in the picture.
  EXPECT_EQ(middle.green(), 200);
  EXPECT_EQ(middle.red(), 0);

  QJsonArray twelve;
  // Twelve is the longest list allowed, and the times run from 0 to 5.5 s, well inside the 10 s
  // timeline.
  for (int i = 0; i < 12; ++i) twelve.append(0.5 * i);
  const ai::ToolResult sheet = ai::runTool(QStringLiteral("get_frames"), {{key("seconds"), twelve}}, context);
  ASSERT_FALSE(sheet.isError) << sheet.text.toStdString();
  // This is four columns of 320 and three rows of 202.
  EXPECT_EQ(sheet.image.size(), QSize(1280, 606));

  struct Case {
    const char* tool;
    QJsonObject arguments;
    QString text;
  };
  // The lists sit just outside the limits on both sides, with 0 and 13 times. look_through gets no
  // range at all, and the complaint about that comes before any about `pictures` being text.
  const Case refusals[] = {
      {"get_frames", {{key("seconds"), QJsonArray{}}},
       QStringLiteral("seconds is a list of 1 to 12 times on the timeline, for example [1.5, 3.2, 7].")},
      {"get_frames", {{key("seconds"), QJsonArray{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4}}},
       QStringLiteral("seconds is a list of 1 to 12 times on the timeline, for example [1.5, 3.2, 7].")},
      {"look_through", {{key("pictures"), QStringLiteral("5")}},
       QStringLiteral("from_seconds and to_seconds are times on the timeline, to_seconds after from_seconds.")},
  };
  for (const Case& c : refusals) {
    const ai::ToolResult result = ai::runTool(QLatin1String(c.tool), c.arguments, context);
    EXPECT_TRUE(result.isError) << c.tool;
    EXPECT_EQ(result.text, c.text) << c.tool;
  }
}

TEST(TitleTools, AddTitleAtTheBottomOnAFreeTrack) {
  test::LiveTools tools(pairProject(10));
  const QJsonObject answer =
      tools.edit("add_title",
                 {{key("text"), QStringLiteral("Hello")}, {key("from_seconds"), 2}, {key("to_seconds"), 5},
                  {key("position"), QStringLiteral("Bottom")}},
                 QStringLiteral("AI: Add Title"));
  EXPECT_EQ(answer.value(key("done")).toString(),
            QStringLiteral("Added the title. Look at it with get_frame; the user can restyle it in the inspector."));
  // V1 is taken by the clip for the whole 10 s, so the title has to land on V2.
  const Track& v2 = tools.track("V2");
  ASSERT_EQ(v2.clips.size(), 1u);
  const Clip& title = v2.clips.front();
  EXPECT_EQ(title.kind, ClipKind::Text);
  EXPECT_EQ(title.text.text, QStringLiteral("Hello"));
  // At 30 frames a second, 2 s is frame 60, and the 3 s up to 5 s are 90 frames.
  EXPECT_EQ(title.start, 60);
  EXPECT_EQ(title.duration, 90);
  // The offset counts from the middle of the picture, with positive values further down: 367.2 is
  // 0.34 of the 1080 pixel height.
  EXPECT_DOUBLE_EQ(title.transform.positionY, 367.2);

  // "Bottom" was accepted above despite its capital, but a leading space is not trimmed away.
  tools.refused("add_title",
                {{key("text"), QStringLiteral("Hi")}, {key("from_seconds"), 1}, {key("to_seconds"), 2},
                 {key("position"), QStringLiteral(" top")}},
                QStringLiteral("position is one of: top, middle, bottom."));
  // 2001 letters is one more than allowed. run is used instead of refused because only the limit
  // in the message matters here, not its whole wording.
  const ai::ToolResult tooLong = tools.run(
      "add_title", {{key("text"), QString(2001, QLatin1Char('x'))}, {key("from_seconds"), 1}, {key("to_seconds"), 2}});
  EXPECT_TRUE(tooLong.isError);
  EXPECT_TRUE(tooLong.text.contains(QStringLiteral("2000"))) << tooLong.text.toStdString();
  // Neither refused call left a second title behind.
  EXPECT_EQ(tools.track("V2").clips.size(), 1u);
}

TEST(StickerTools, AddStickerWithASolidColour) {
  // The badge's own colour is white and it paints with the colour from its context, so the red
  // passed below is a real override.
  ElementDefinition badge("test_badge", "Test Badge", "Tests", "A square for the tests", "#ffffff", 200, 200,
                          [](QPainter& painter, const ElementContext& context) {
                            painter.fillRect(QRectF(QPointF(0, 0), context.size), context.color);
                          });
  // The test elements are shared state outside this test. They must be set before the tool looks
  // up "test_badge", and they are emptied again at the end so that later tests don't find it.
  setTestElements({badge});
  test::LiveTools tools(pairProject(10));
  const QJsonObject answer = tools.edit(
      "add_sticker", {{key("sticker"), QStringLiteral("test_badge")}, {key("from_seconds"), 1}, {key("color"), QStringLiteral("#FF3B30")}},
      QStringLiteral("AI: Add Sticker"));
  EXPECT_EQ(answer.value(key("done")).toString(),
            QStringLiteral("Put the sticker Test Badge on the timeline. Move or size it with set_picture."));
  const Track& v2 = tools.track("V2");
  ASSERT_EQ(v2.clips.size(), 1u);
  const Clip& sticker = v2.clips.front();
  EXPECT_EQ(sticker.kind, ClipKind::Element);
  EXPECT_EQ(sticker.start, 30);
  EXPECT_EQ(sticker.start + sticker.duration, 150);  // 1 s to 5 s: four seconds unless told
  // The colour was given in capitals and is stored in lower case.
  EXPECT_EQ(sticker.element.color, QStringLiteral("#ff3b30"));

  // The id belongs to a clip that exists, so the refusal is about its kind and not about an
  // unknown id.
  tools.refused("fill_placeholder", {{key("placeholder"), sticker.id}, {key("media"), QStringLiteral("clip.mp4")}},
                QStringLiteral("That clip is no placeholder. list_clips shows placeholders as kind \"placeholder\"."));
  // See-through colours would be stored solid (and "transparent" as black): refused with the colour.
  for (const char* colour : {"transparent", "#00ff0000"}) {
    const ai::ToolResult result =
        tools.run("add_sticker", {{key("sticker"), QStringLiteral("test_badge")}, {key("from_seconds"), 1}, {key("color"), QLatin1String(colour)}});
    EXPECT_TRUE(result.isError) << colour;
    EXPECT_TRUE(result.text.startsWith(QLatin1String(colour))) << result.text.toStdString();
  }
  // An ASSERT that fails earlier returns from the test before this line.
  setTestElements({});
}

TEST(KeyframeTools, ScaleKeysOnBothTracksAndTheirRepeat) {
  test::LiveTools tools(pairProject(3));
  const QString video = tools.firstId("V1");
  const QJsonObject arguments{{key("clip"), video},
                              {key("setting"), QStringLiteral("scale_percent")},
                              {key("values"), QJsonArray{100, 115}},
                              {key("at_seconds"), QJsonArray{0, 3}}};
  const QJsonObject answer = tools.edit("set_keyframes", arguments, QStringLiteral("AI: Keyframes of clip.mp4"));
  EXPECT_EQ(answer.value(key("done")).toString(),
            QStringLiteral("Set 2 keyframes. Check the picture with get_frames at those times."));
  const Clip* clip = tools.sequence().findClip(video);
  ASSERT_NE(clip, nullptr);
  // The single setting scale_percent has to write the same keys to both axes, otherwise the
  // picture would be stretched.
  for (const QString& id : {QString(param::ScaleX), QString(param::ScaleY)}) {
    const auto track = clip->keyframes.find(id);
    ASSERT_NE(track, clip->keyframes.end()) << id.toStdString();
    ASSERT_EQ(track->second.size(), 2u) << id.toStdString();
    const auto& keys = track->second.keys;
    EXPECT_EQ(keys[0].frame, 0);
    // Percentages are stored as factors: 100 becomes 1.0 and 115 becomes 1.15.
    EXPECT_DOUBLE_EQ(keys[0].value, 1.0);
    // Frame 90 is the end of the 3 s clip, one past its last picture at frame 89, and a key is
    // allowed there.
    EXPECT_EQ(keys[1].frame, 90);
    EXPECT_DOUBLE_EQ(keys[1].value, 1.15);
    // The call names no easing, so both keys must get the default, compared here by its stored
    // number.
    EXPECT_EQ(int(keys[0].easing), 3);
    EXPECT_EQ(int(keys[1].easing), 3);
  }
  // edit leaves the keys applied after its redo, so the same call now has nothing to change. It is
  // refused instead of adding an undo step without effect.
  tools.refused("set_keyframes", arguments, QStringLiteral("The setting already has these keyframes."));
  QJsonObject wrongName = arguments;
  // Setting names must match exactly, capitals included, unlike the position of add_title.
  wrongName[key("setting")] = QStringLiteral("Scale_Percent");
  tools.refused("set_keyframes", wrongName,
                QStringLiteral("setting is one of: x, y (pixels from the middle), scale_percent, rotation (degrees), "
                               "opacity_percent, volume_percent."));
}

}  // namespace
}  // namespace kd
