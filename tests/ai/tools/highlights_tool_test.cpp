// find_highlights on a clip made by the ffmpeg tool (moving test picture, sound with two loud bursts):
// the refusals, moments inside their clip's span, and a stop.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_dispatch.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "tool_fixture.h"

namespace kd {
namespace {

QString momentKey(const char* text) { return QLatin1String(text); }

// The clip is encoded once for the whole suite and only read afterwards. Each test gets its own
// Project from real(), so it can break that copy without affecting the next one.
class Highlights : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new QTemporaryDir;
    // The sound is a 440 Hz tone at amplitude 0.9 during 3-3.5 s and 7-7.5 s and at 0.02
    // elsewhere, so two stretches stand out clearly from the rest.
    ASSERT_TRUE(test::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=10", "-f", "lavfi", "-i",
         "aevalsrc='if(between(t,3,3.5)+between(t,7,7.5),0.9,0.02)*sin(2*PI*440*t)':s=16000:d=10", "-shortest",
         "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", root_->filePath(QStringLiteral("burst.mp4"))}));
  }
  static void TearDownTestSuite() { delete root_; }
  // F1 with its clip.mp4 made real: 10 s on V1 and A1 from 0.
  static Project real() {
    // root_ must already exist here, so this works only after SetUpTestSuite has run.
    Project project = test::projectWithClip();
    project.media[0].path = root_->filePath(QStringLiteral("burst.mp4"));
    return project;
  }
  static ai::ToolResult run(const Project& project, const QJsonObject& arguments) {
    return ai::runTool(QStringLiteral("find_highlights"), arguments, test::readContext(project));
  }
  static QTemporaryDir* root_;
};
QTemporaryDir* Highlights::root_ = nullptr;

TEST_F(Highlights, MomentsLieInsideTheirClipAndAddUp) {
  const ai::ToolResult result = run(real(), {{momentKey("seconds"), 4}, {momentKey("shortest_seconds"), 1},
                                             {momentKey("longest_seconds"), 2}});
  ASSERT_FALSE(result.isError) << result.text.toStdString();
  const QJsonObject answer = QJsonDocument::fromJson(result.text.toUtf8()).object();
  const QJsonArray found = answer[momentKey("found")].toArray();
  // An empty list would skip the loop below and compare 0 with 0 at the end.
  ASSERT_FALSE(found.isEmpty());
  double sum = 0;
  for (const QJsonValue& moment : found) {
    const double from = moment[momentKey("from_seconds")].toDouble();
    const double to = moment[momentKey("to_seconds")].toDouble();
    // The clip lies on the timeline from 0 to 10 s, so these bounds are both the clip's span and
    // the timeline's.
    EXPECT_GE(from, 0.0);
    EXPECT_LE(to, 10.0);
    EXPECT_LT(from, to);
    sum += to - from;
    EXPECT_EQ(moment[momentKey("clip")].toString().size(), 8);
  }
  // The total in the answer may differ from the sum of the single lengths by up to 2 ms.
  EXPECT_NEAR(answer[momentKey("together_seconds")].toDouble(), sum, 0.002);
}

TEST_F(Highlights, RefusalsAndAStop) {
  const QString numbers =
      QStringLiteral("seconds is how long the moments shall be together (up to 1800), shortest_seconds and "
                     "longest_seconds the length of one moment, longest_seconds not below shortest_seconds.");
  // One value breaks the rules in each case: 1800.5 is just above the limit, 0 is no length, 8
  // comes without a longest_seconds, 40 and 50 are in the right order but still refused, and "30"
  // is text instead of a number.
  const QJsonObject refused[] = {{{momentKey("seconds"), 1800.5}},
                                 {{momentKey("shortest_seconds"), 0}},
                                 {{momentKey("shortest_seconds"), 8}},
                                 {{momentKey("shortest_seconds"), 40}, {momentKey("longest_seconds"), 50}},
                                 {{momentKey("seconds"), QStringLiteral("30")}}};
  for (const QJsonObject& arguments : refused) EXPECT_EQ(run(real(), arguments).text, numbers);
  Project soundOnly = real();
  // The sound on A1 stays, so a timeline that isn't empty is still refused when it has no picture.
  soundOnly.sequence.videoTracks[0].clips.clear();
  EXPECT_EQ(run(soundOnly, {}).text, QStringLiteral("There is no video on the timeline to look for moments in."));
  Project missing = real();
  // The path still leads to the real file here; the flag alone rules the clip out.
  missing.media[0].missing = true;
  EXPECT_EQ(run(missing, {}).text, QStringLiteral("There is no video on the timeline to look for moments in."));
  Project unreadable = real();
  // The text in the brackets gives the cause and is left open, so only the start is compared.
  unreadable.media[0].path = root_->filePath(QStringLiteral("nothing.mp4"));
  EXPECT_TRUE(run(unreadable, {}).text.startsWith(QStringLiteral("The video on the timeline could not be measured (")));

  ai::ToolContext context = test::readContext(real());
  // The flag is already set before the call, so the result doesn't depend on timing.
  context.stopFlag = std::make_shared<std::atomic<bool>>(true);
  EXPECT_EQ(ai::findHighlights({}, context).text, QStringLiteral("Stopped."));
}

}  // namespace
}  // namespace kd
