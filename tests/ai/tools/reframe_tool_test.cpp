// reframe on a clip made by the ffmpeg tool: the new size in one step with each clip's path, the host
// asked to let the export follow, the refusals, a stop, and clips whose files are missing.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_dispatch.h"
#include "live_tools.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "tool_fixture.h"

namespace kd {
namespace {

// Runs reframe on clips whose file is a real two-second video or is missing. The video is made
// once for the whole suite; each test builds its own project around it and hands that to
// LiveTools, through which the tool is run and the document and host are reached. The tests follow
// a change from the new sequence size to the follow_format request that the host gets, and cover
// the runs that end earlier: refusals, a stop, and a compound clip opened between the tool's two
// steps.
QString frameKey(const char* text) { return QLatin1String(text); }

class ReframeTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new QTemporaryDir;
    // root_ must exist first, since the file is written inside it. 2 s at 30 frames per second is
    // 60 frames, the length that project() gives the video clips.
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=2", "-c:v", "libx264",
                                 "-preset", "ultrafast", root_->filePath(QStringLiteral("moving.mp4"))}));
  }
  static void TearDownTestSuite() { delete root_; }
  // F1 with its clip.mp4 made real (2 s of a moving test picture), or missing.
  static Project project(bool present = true, int width = 1920, int height = 1080) {
    Project made = test::projectWithClip();
    made.sequence.width = width;
    made.sequence.height = height;
    MediaItem& media = made.media[0];
    media.path = root_->filePath(present ? QStringLiteral("moving.mp4") : QStringLiteral("gone.mp4"));
    media.missing = !present;
    media.info.width = 640;
    media.info.height = 360;
    media.info.durationUs = 2'000'000;
    for (Track& track : made.sequence.videoTracks)
      for (Clip& clip : track.clips) clip.duration = 60;
    return made;
  }
  static QTemporaryDir* root_;
};
QTemporaryDir* ReframeTool::root_ = nullptr;

TEST_F(ReframeTool, NineBySixteenInOneStepWithTheExportFollowing) {
  test::LiveTools tools(project());
  QJsonObject asked;
  // Puts the tool's name in beside its arguments, so that one comparison further down checks both.
  tools.host.runHostTool = [&asked](const QString& name, const QJsonObject& arguments) {
    asked = arguments;
    asked.insert(QStringLiteral("name"), name);
    return ai::ToolResult::fromJson({});
  };
  tools.edit("reframe", {{frameKey("aspect"), QStringLiteral(" 9:16 ")}}, QStringLiteral("AI: Auto Reframe 9:16"),
             QStringLiteral("{\"done\":\"The video is now 1080 x 1920; each clip's frame follows its action. Look at it "
                            "with get_frames.\"}"));
  EXPECT_EQ(tools.sequence().width, 1080);
  EXPECT_EQ(tools.sequence().height, 1920);
  // The host is told the size from before the change, 1920x1080; the new size is not passed.
  EXPECT_EQ(asked, (QJsonObject{{frameKey("name"), QStringLiteral("follow_format")}, {frameKey("old_width"), 1920},
                                {frameKey("old_height"), 1080}}));
  const ai::ToolResult described = tools.run("get_project", {});
  EXPECT_TRUE(described.text.contains(QStringLiteral("\"picture\":\"1080x1920\""))) << described.text.toStdString();
}

TEST_F(ReframeTool, ACompoundClipOpenedBeforeTheFollowUpGetsTheCompoundAnswerAndNothingChanges) {
  test::LiveTools tools(project());
  bool asked = false;
  tools.host.runHostTool = [&asked](const QString&, const QJsonObject&) {
    asked = true;
    return ai::ToolResult::fromJson({});
  };
  const Sequence before = tools.sequence();
  const ai::ToolResult result = test::withACompoundOpenedBeforeTheFollowUp(tools, "reframe", {{frameKey("aspect"), QStringLiteral("9:16")}});
  EXPECT_TRUE(result.isError);
  EXPECT_EQ(result.text, ai::compoundRefusal());
  // Index 0 means that no undo step was made, which an unchanged size alone would not show.
  EXPECT_EQ(tools.document.history().index(), 0);
  EXPECT_EQ(tools.sequence().width, before.width);
  EXPECT_EQ(tools.sequence().height, before.height);
  EXPECT_FALSE(asked) << "the export was not asked to follow";
}

TEST_F(ReframeTool, RefusalsOddSizesAndAStop) {
  test::LiveTools tools(project());
  tools.refused("reframe", {{frameKey("aspect"), QStringLiteral("16:9")}},
                QStringLiteral("The video has that format already (1920 x 1080)."));
  // Only the form with a colon is taken, and an empty text is refused like a wrong one, not filled
  // with a default.
  for (const char* aspect : {"9x16", "9/16", ""})
    tools.refused("reframe", {{frameKey("aspect"), QLatin1String(aspect)}}, QStringLiteral("aspect is one of: 9:16, 1:1, 4:5, 16:9."));
  // follow is matched with its case: normal is allowed, Normal is not.
  tools.refused("reframe", {{frameKey("aspect"), QStringLiteral("9:16")}, {frameKey("follow"), QStringLiteral("Normal")}},
                QStringLiteral("follow is slow, normal or fast: how quickly the frame follows the action."));
  // The square takes the longer side, not the shorter, and brings it down to an even number: 1921
  // becomes 1920.
  test::LiveTools odd(project(true, 1081, 1921));
  const QJsonObject square = odd.edit("reframe", {{frameKey("aspect"), QStringLiteral("1:1")}}, QStringLiteral("AI: Auto Reframe 1:1"));
  EXPECT_TRUE(square[frameKey("done")].toString().startsWith(QStringLiteral("The video is now 1920 x 1920;")));

  ai::ToolContext stopping = ai::makeToolContext(tools.host);
  // The flag is up before the tool starts. reframe is called directly, without the dispatcher, so
  // that its own first result can be looked at: a stopped run must not carry a follow-up, or work
  // would go on after the stop.
  stopping.stopFlag = std::make_shared<std::atomic<bool>>(true);
  const ai::ToolResult stopped = ai::reframe({{frameKey("aspect"), QStringLiteral("9:16")}}, stopping);
  EXPECT_EQ(stopped.text, QStringLiteral("Stopped."));
  EXPECT_FALSE(stopped.followUp);
}

TEST_F(ReframeTool, WhenNoClipCouldBeFollowedTheAnswerSaysSo) {
  Project made = project(false);
  // A second clip of another missing file, later on V1.
  MediaItem other = made.media[0];
  other.id = QStringLiteral("media-other.mp4");
  other.name = QStringLiteral("other.mp4");
  made.media.push_back(other);
  // A copy of the first clip, so it needs its own id and media, and its link cleared, or it would
  // still share the link of the first clip and its sound. Start 100 lies past the first clip's end
  // at 60, so the two do not overlap.
  Clip second = made.sequence.videoTracks[0].clips[0];
  second.id = QStringLiteral("second-clip");
  second.name = QStringLiteral("other.mp4");
  second.mediaId = other.id;
  second.linkId.clear();
  second.start = 100;
  made.sequence.videoTracks[0].clips.push_back(second);
  test::LiveTools tools(made);
  const QJsonObject answer = tools.edit("reframe", {{frameKey("aspect"), QStringLiteral("9:16")}}, QStringLiteral("AI: Auto Reframe 9:16"));
  // Missing files do not refuse the change: the new size is set all the same, and the clips are
  // named under not_followed.
  EXPECT_EQ(answer[frameKey("done")].toString(),
            QStringLiteral("The video is now 1080 x 1920, but no clip could follow its action (see not_followed). Look "
                           "at it with get_frames."));
  const QString notFollowed = answer[frameKey("not_followed")].toString();
  EXPECT_TRUE(notFollowed.contains(QStringLiteral("clip.mp4: "))) << notFollowed.toStdString();
  EXPECT_TRUE(notFollowed.contains(QStringLiteral("other.mp4: "))) << notFollowed.toStdString();
}

}  // namespace
}  // namespace kd
