// The title tools the AI connection hands to the real window: list_title_styles over the built-in
// catalogue, a styled add_title as one undo step in the style's place with its entrances, and
// follow_format keeping the export size and the format chip with the picture.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>

#include "ai/tools/tool_dispatch.h"
#include "main_window_commands_support.h"
#include "model/keyframes.h"
#include "render/titles/title_catalogue.h"

namespace kd {
namespace {

using namespace kd::test;

// Calls the title tools against a real window and checks the answer, the clip and the undo
// history. run() goes through the general dispatcher, whose host edits the window's own document
// and passes host tools back to the window; follow_format is called on the window directly. The
// fixture builds the window first because the host borrows its document. Titles and steps add up
// within a test, so later checks count on the earlier calls.
class AiTitles : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
    host.document = window->document();
    // Captures the fixture and not the window, so the call goes to whatever window the fixture
    // holds at that time.
    host.runHostTool = [this](const QString& name, const QJsonObject& arguments) {
      return window->runAiTool(name, arguments);
    };
  }
  ai::ToolResult run(const char* tool, const QJsonObject& arguments) {
    // The context is made anew for each call from the host as it is then.
    return ai::runTool(QString::fromLatin1(tool), arguments, ai::makeToolContext(host));
  }
  static QJsonObject json(const ai::ToolResult& result) {
    EXPECT_FALSE(result.isError) << result.text.toStdString();
    return QJsonDocument::fromJson(result.text.toUtf8()).object();
  }

  // Declared before host, so it is destroyed after it and the borrowed document outlives the host.
  std::unique_ptr<MainWindow> window;
  ai::ToolHost host;
};

TEST_F(AiTitles, ListTitleStylesGivesTheCatalogueOrOnlyWhatFitsTheWord) {
  const QJsonArray all = json(run("list_title_styles", {})).value(QStringLiteral("styles")).toArray();
  ASSERT_EQ(all.size(), qsizetype(titleCatalogue().size()));
  // A fixed count beside the comparison with the catalogue: adding or removing a style must be
  // matched here.
  EXPECT_EQ(all.size(), 103);
  const TitleTemplate& first = titleCatalogue().front();
  // Whole objects are compared, so an extra or missing key in an entry fails as well.
  EXPECT_EQ(all.at(0).toObject(), (QJsonObject{{"group", first.category}, {"name", first.name},
                                               {"style", first.id}, {"what_it_is", first.description}}));

  // The spaces and capitals are deliberate: the search must ignore both.
  const QJsonArray neon = json(run("list_title_styles", {{"search", " NEON "}})).value(QStringLiteral("styles")).toArray();
  ASSERT_FALSE(neon.isEmpty());
  EXPECT_LT(neon.size(), all.size());
  for (const QJsonValue& v : neon) {
    const QJsonObject style = v.toObject();
    // The word may be in any of the three, so a style can fit by its group or description even
    // when its name does not hold it.
    const QString words = style.value("name").toString() + style.value("group").toString() +
                          style.value("what_it_is").toString();
    EXPECT_TRUE(words.contains(QStringLiteral("neon"), Qt::CaseInsensitive)) << words.toStdString();
  }
  const ai::ToolResult none = run("list_title_styles", {{"search", "zebra-quartz"}});
  // A search that fits nothing is an error with advice, not an empty list.
  EXPECT_TRUE(none.isError);
  EXPECT_EQ(none.text, QStringLiteral("No title style fits \"zebra-quartz\". Without a search word all are listed."));
}

TEST_F(AiTitles, AStyledTitleIsOneStepInTheStylesPlaceWithItsEntrances) {
  const TitleTemplate* style = findTitleStyle(QStringLiteral("lower_third"));
  ASSERT_NE(style, nullptr);
  // By the style's name in another letter case.
  const QJsonObject answer = json(run("add_title", {{"text", "Ada Lovelace"}, {"from_seconds", 1}, {"to_seconds", 4},
                                                    {"style", style->name.toUpper()}}));
  EXPECT_EQ(answer.value("done").toString(),
            QStringLiteral("Added the title in the style %1. It comes in and goes out as that style does; look at it "
                           "with get_frames.")
                .arg(style->name));
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("AI: Add Title"));
  const Sequence& sequence = window->document()->sequence();
  // The title gets a video track of its own above the first one.
  ASSERT_EQ(sequence.videoTracks.size(), 2u);
  ASSERT_EQ(sequence.videoTracks[1].clips.size(), 1u);
  const Clip& clip = sequence.videoTracks[1].clips.front();
  EXPECT_EQ(clip.name, style->name);
  EXPECT_EQ(clip.text.text, QStringLiteral("Ada Lovelace"));
  EXPECT_EQ(clip.text.fontFamily, style->style.fontFamily);
  // At 30 fps, 1 s is frame 30, and the 3 s up to 4 s make 90 frames.
  EXPECT_EQ(clip.start, 30);
  EXPECT_EQ(clip.duration, 90);
  // The style keeps its place as fractions of the picture, so it scales with the sequence size.
  EXPECT_DOUBLE_EQ(clip.transform.positionX, style->positionX * sequence.width);
  EXPECT_DOUBLE_EQ(clip.transform.positionY, style->positionY * sequence.height);
  // Opacity keyframes must be there exactly when the style fades in or out; a style with neither
  // gets none.
  EXPECT_EQ(hasKeyframes(clip.keyframes, param::Opacity), style->fadeIn || style->fadeOut);

  // A position word places it there and keeps the look.
  json(run("add_title", {{"text", "Top"}, {"from_seconds", 1}, {"to_seconds", 4}, {"style", style->id}, {"position", "Top"}}));
  // This title covers the same seconds as the first, so it lands on the next track, index 2. The
  // word "Top" stands for -0.34 of the height, which would be -367.2 in a picture 1080 high.
  const Clip& top = window->document()->sequence().videoTracks[2].clips.front();
  EXPECT_DOUBLE_EQ(top.transform.positionY, -0.34 * sequence.height);

  const ai::ToolResult unknown = run("add_title", {{"text", "x"}, {"from_seconds", 1}, {"to_seconds", 2}, {"style", " nope "}});
  EXPECT_TRUE(unknown.isError);
  EXPECT_EQ(unknown.text, QStringLiteral("There is no title style \"nope\". list_title_styles names them."));
  // Two titles, two steps: the refused call left nothing in the history.
  EXPECT_EQ(steps(*window), 2);
}

TEST_F(AiTitles, FollowFormatKeepsTheExportSizeWithThePictureAndRefreshesTheChip) {
  ExportSettings settings = window->document()->project().exportSettings;
  settings.outputPath = QStringLiteral("/tmp/out.mp4");
  // The export size starts equal to the old picture size, the case in which it should follow.
  settings.width = 1920;
  settings.height = 1080;
  window->document()->setExportSettings(settings);
  ASSERT_TRUE(window->document()->edit(QStringLiteral("Reframe"), [](Sequence& s) {
    s.setPictureSize(1080, 1920);
    return true;
  }));
  auto* chip = window->findChild<QPushButton*>(QStringLiteral("projectFormat"));
  ASSERT_NE(chip, nullptr);
  const QString shown = chip->text();
  // A wrong text is put in by hand, so the chip can only read right again if the tool refreshes
  // it.
  chip->setText(QStringLiteral("stale"));
  // The old size tells the tool whether the export was following the picture: 1920x1080 equals the
  // settings, so they become the new 1080x1920.
  const ai::ToolResult result = window->runAiTool(QStringLiteral("follow_format"), {{"old_width", 1920}, {"old_height", 1080}});
  EXPECT_EQ(result.text, QStringLiteral("{}"));
  EXPECT_EQ(chip->text(), shown);
  EXPECT_EQ(window->document()->project().exportSettings.width, 1080);
  EXPECT_EQ(window->document()->project().exportSettings.height, 1920);

  settings = window->document()->project().exportSettings;
  // 1280x720 has the same shape as the old picture but not its size, so it counts as a choice of
  // its own and the same call leaves it alone.
  settings.width = 1280;
  settings.height = 720;
  window->document()->setExportSettings(settings);
  (void)window->runAiTool(QStringLiteral("follow_format"), {{"old_width", 1920}, {"old_height", 1080}});
  EXPECT_EQ(window->document()->project().exportSettings.width, 1280);
}

}  // namespace
}  // namespace kd
