// The edit dispatch's refusals, undo_last_change and split_clip on a live document.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "ai/tools/tool_dispatch.h"
#include "model/document/project_document.h"
#include "tool_fixture.h"

namespace kd {
namespace {

using ai::ToolResult;

// Runs the editing tools against a real ProjectDocument and checks two things together: the text
// they answer and the undo history they leave behind. The fixture loads one test project into the
// document and points a ToolHost at it, and run() sends each call through the dispatcher with
// contexts built from that host. Refused calls have to leave the history at 0 steps, while a split
// adds exactly one, which undo_last_change then takes back.
class EditTools : public ::testing::Test {
 protected:
  void SetUp() override {
    document.replaceProject(test::projectWithClip(), QString());
    host.document = &document;
  }
  ToolResult run(const char* name, const QJsonObject& arguments) {
    return ai::runToolWithFollowUp(QLatin1String(name), arguments, [this] { return ai::makeToolContext(host); });
  }
  QString videoClipId() const { return document.sequence().videoTracks[0].clips[0].id; }

  ProjectDocument document;
  ai::ToolHost host;
};

TEST_F(EditTools, EditsAreRefusedWithoutEditCallbacksOrInsideACompoundClip) {
  ai::ToolContext readOnly = test::readContext(document.project());
  EXPECT_EQ(ai::runTool(QStringLiteral("undo_last_change"), {}, readOnly).text,
            QStringLiteral("Kadrelino cannot change the project right now."));
  // This context can edit, so the compound flag alone causes the refusal: 2 s lies inside the test
  // clip, which runs from 0 s to 10 s.
  ai::ToolContext inside = ai::makeToolContext(host);
  inside.insideCompound = true;
  const ToolResult refused = ai::runTool(QStringLiteral("split_clip"), {{QStringLiteral("seconds"), 2}}, inside);
  EXPECT_TRUE(refused.isError);
  EXPECT_TRUE(refused.text.startsWith(QStringLiteral("The user is working inside a compound clip right now.")));
  EXPECT_EQ(document.history().count(), 0);
}

TEST_F(EditTools, SplitOneClipWithItsSoundAsOneStepAndTakeItBack) {
  const QString id = videoClipId();
  // The first ten characters of the id are enough to find the clip. Its sound is split with it,
  // hence 2 clips in the answer although one was named.
  const ToolResult split =
      run("split_clip", {{QStringLiteral("seconds"), 4}, {QStringLiteral("clip"), id.left(10)}});
  ASSERT_FALSE(split.isError) << split.text.toStdString();
  const QJsonObject answer = QJsonDocument::fromJson(split.text.toUtf8()).object();
  EXPECT_EQ(answer[QStringLiteral("done")].toString(), QStringLiteral("Split 2 clip(s) at 4 s."));
  const QJsonArray after = answer[QStringLiteral("new_clips_after_the_split")].toArray();
  const QJsonArray before = answer[QStringLiteral("parts_before_the_cut")].toArray();
  ASSERT_EQ(after.size(), 2);
  ASSERT_EQ(before.size(), 2);
  EXPECT_EQ(after[0].toObject()[QStringLiteral("start")].toDouble(), 4.0);
  EXPECT_EQ(before[0].toObject()[QStringLiteral("end")].toDouble(), 4.0);
  // Entry 0 of both lists is on the same track, so the two describe the two sides of one cut,
  // meeting at 4 s.
  EXPECT_EQ(before[0].toObject()[QStringLiteral("track")], after[0].toObject()[QStringLiteral("track")]);
  EXPECT_EQ(document.sequence().videoTracks[0].clips.size(), 2u);
  EXPECT_EQ(document.sequence().audioTracks[0].clips.size(), 2u);
  // Picture and sound share a single step, so one undo joins both again.
  EXPECT_EQ(document.history().count(), 1);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("AI: Split at 00:00:04:00"));
  // The short id of the new part is accepted back.
  const ToolResult detail = run("get_clip", {{QStringLiteral("clip"), after[0].toObject()[QStringLiteral("id")]}});
  EXPECT_FALSE(detail.isError) << detail.text.toStdString();

  const ToolResult undone = run("undo_last_change", {});
  EXPECT_EQ(undone.text, QStringLiteral("{\"done\":\"Took back: AI: Split at 00:00:04:00.\"}"));
  EXPECT_EQ(document.sequence().videoTracks[0].clips.size(), 1u);
  // Loading the project in SetUp left no step, so after the split is taken back the history has
  // nothing more to give.
  EXPECT_EQ(run("undo_last_change", {}).text, QStringLiteral("There is nothing to undo."));
}

TEST_F(EditTools, SplitRefusals) {
  const QString id = videoClipId();
  struct Case {
    QJsonObject arguments;
    QString error;
  };
  // Text that looks like a number, null and a negative number all count as no time given. 0 passes
  // that check but is the clip's own edge, not inside it, and 12.5 lies past its end at 10 s. An
  // empty clip id is answered as missing rather than as a call without a clip.
  const Case cases[] = {
      {{{QStringLiteral("seconds"), QStringLiteral("12")}}, QStringLiteral("seconds is needed: where on the timeline to split.")},
      {{{QStringLiteral("seconds"), QJsonValue()}}, QStringLiteral("seconds is needed: where on the timeline to split.")},
      {{{QStringLiteral("seconds"), -1}}, QStringLiteral("seconds is needed: where on the timeline to split.")},
      {{{QStringLiteral("seconds"), 0}, {QStringLiteral("clip"), id}},
       QStringLiteral("0 s is not inside that clip, which runs from 0 s to 10 s.")},
      {{{QStringLiteral("seconds"), 12.5}}, QStringLiteral("No clip crosses 12.5 s on an unlocked track: nothing was split.")},
      {{{QStringLiteral("seconds"), 3}, {QStringLiteral("clip"), QString()}},
       QStringLiteral("clip is missing: the id of a clip, as list_clips gives it.")},
  };
  for (const Case& c : cases) {
    const ToolResult result = run("split_clip", c.arguments);
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.text, c.error) << QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString();
  }
  EXPECT_EQ(document.history().count(), 0);
}

}  // namespace
}  // namespace kd
