// The dispatcher: names, refusals, follow-ups, undo steps of AI changes, and the argument helpers.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "ai/tool_catalogue.h"
#include "ai/tools/tool_args.h"
#include "ai/tools/tool_dispatch.h"
#include "model/document/project_document.h"
#include "tool_fixture.h"

namespace kd {
namespace {

using ai::ToolContext;
using ai::ToolResult;

// Checks the way of a tool call: the name, the open project and the host are looked at, the tool
// runs, and a follow-up may then replace its first answer. ToolHost holds the document and the
// window's callback, and makeToolContext turns it into the context that a tool works with. Changes
// made through that context must become undo steps of their own. The ToolArgs tests cover the
// helpers that read numbers and clip ids from the arguments and shorten ids for the answers.
TEST(ToolDispatch, RefusesUnknownNamesMissingProjectsAndMissingHosts) {
  ToolContext open = test::readContext(makeNewProject());
  // Names are matched with their case: get_frame exists, Get_frame does not.
  const ToolResult unknown = ai::runTool(QStringLiteral("Get_frame"), {}, open);
  EXPECT_TRUE(unknown.isError);
  EXPECT_EQ(unknown.text, QStringLiteral("Kadrelino has no tool \"Get_frame\"."));

  const ToolContext closed;
  // Each tool is called without arguments, so this also shows that the missing project is noticed
  // before a missing argument.
  for (const ai::ToolSpec& tool : ai::toolCatalogue()) {
    const ToolResult result = ai::runTool(tool.name, {}, closed);
    EXPECT_TRUE(result.isError) << tool.name.toStdString();
    EXPECT_EQ(result.text, QStringLiteral("No project is open in Kadrelino.")) << tool.name.toStdString();
  }

  const ToolResult status = ai::runTool(QStringLiteral("export_status"), {}, open);
  EXPECT_TRUE(status.isError);
  EXPECT_EQ(status.text, QStringLiteral("Kadrelino cannot do that right now."));
}

TEST(ToolDispatch, EveryCatalogueNameIsExactlyOneKind) {
  int edit = 0;
  int host = 0;
  for (const ai::ToolSpec& tool : ai::toolCatalogue()) {
    // The bools add up as 0 or 1. The totals below have to move with the catalogue, so a tool that
    // changes its kind shows up here.
    edit += ai::isEditTool(tool.name);
    host += ai::isHostTool(tool.name);
    EXPECT_FALSE(ai::isEditTool(tool.name) && ai::isHostTool(tool.name)) << tool.name.toStdString();
  }
  EXPECT_EQ(edit, 32);
  EXPECT_EQ(host, 5);
  EXPECT_TRUE(ai::needsApproval(QStringLiteral("save_project")));
  EXPECT_TRUE(ai::needsApproval(QStringLiteral("trim_clip")));
  EXPECT_FALSE(ai::needsApproval(QStringLiteral("export_status")));
  EXPECT_FALSE(ai::needsApproval(QStringLiteral("list_clips")));
}

TEST(ToolDispatch, FollowUpReplacesTheWholeFirstResultAndSeesLaterChanges) {
  ProjectDocument document;
  ai::ToolHost host;
  host.document = &document;
  // The first answer has a text, a picture and a follow-up, so the checks at the end can tell
  // whether anything of it is left.
  host.runHostTool = [&document](const QString&, const QJsonObject&) {
    ToolResult first;
    first.text = QStringLiteral("first");
    first.image = QImage(4, 4, QImage::Format_ARGB32);
    // The error text is the number of media files seen through the fresh context. late.mp4 is
    // added after the first context was made, so "1" proves that the second step sees the change.
    first.followUp = [](const ToolContext& fresh) {
      ToolResult second = ToolResult::error(QString::number(fresh.project->media.size()));
      // Only one follow-up is run: this one must be dropped, and the result must not carry it
      // either.
      second.followUp = [](const ToolContext&) { return ToolResult::error(QStringLiteral("never run")); };
      return second;
    };
    // A change between the two steps, as the user might make.
    document.addMedia(test::interviewItem(QStringLiteral("late.mp4")));
    return first;
  };
  // Takes a function and not a finished context, so that the second step can get a context of its
  // own.
  const ToolResult result = ai::runToolWithFollowUp(QStringLiteral("export_status"), {},
                                                    [&host] { return ai::makeToolContext(host); });
  EXPECT_TRUE(result.isError);
  EXPECT_EQ(result.text, QStringLiteral("1"));
  EXPECT_TRUE(result.image.isNull());
  EXPECT_FALSE(result.followUp);
}

TEST(ToolDispatch, AiChangesAreSeparateNamedStepsAndUndoLastTakesTheNewest) {
  ProjectDocument document;
  ai::ToolHost host;
  host.document = &document;
  const ToolContext context = ai::makeToolContext(host);
  EXPECT_TRUE(context.undoLast().isEmpty());

  const QString name = ai::undoName(QStringLiteral("Add"));
  EXPECT_EQ(name, QStringLiteral("AI: Add"));
  // The id comes from the number of markers, so the two calls add m0 and then m1. Both edits carry
  // the same name and must still stay two undo steps.
  auto addMarker = [](Sequence& sequence) {
    sequence.markers.push_back(Marker{QStringLiteral("m%1").arg(sequence.markers.size()), 3, {}, {}});
    return true;
  };
  EXPECT_TRUE(context.applyEdit(name, addMarker));
  EXPECT_TRUE(context.applyEdit(name, addMarker));
  EXPECT_EQ(document.history().count(), 2);
  // Returning true is not enough: the sequence is as it was, so applyEdit gives false and adds no
  // step.
  EXPECT_FALSE(context.applyEdit(name, [](Sequence&) { return true; }));  // nothing changed
  EXPECT_EQ(document.history().count(), 2);
  EXPECT_EQ(context.undoLast(), name);
  EXPECT_EQ(document.sequence().markers.size(), 1u);
}

TEST(ToolDispatch, AddSoundGoesToTheWindowAsItCameOrIsRefusedWithoutOne) {
  ProjectDocument document;
  ai::ToolHost host;
  host.document = &document;
  const QJsonObject arguments{{QStringLiteral("sound"), QStringLiteral("WHOOSH")}, {QStringLiteral("at_seconds"), 1}};
  const ToolResult refused = ai::runTool(QStringLiteral("add_sound"), arguments, ai::makeToolContext(host));
  EXPECT_TRUE(refused.isError);
  EXPECT_EQ(refused.text, QStringLiteral("Kadrelino cannot add a sound right now."));
  EXPECT_EQ(document.history().count(), 0);

  QString seenName;
  QJsonObject seenArguments;
  host.runHostTool = [&](const QString& name, const QJsonObject& given) {
    seenName = name;
    seenArguments = given;
    return ToolResult::fromJson(QJsonObject{{QStringLiteral("done"), QStringLiteral("placed")}});
  };
  // The context is built again now that the callback is set. The name and arguments must arrive
  // untouched, so WHOOSH keeps its capitals.
  const ToolResult placed = ai::runTool(QStringLiteral("add_sound"), arguments, ai::makeToolContext(host));
  EXPECT_FALSE(placed.isError);
  EXPECT_EQ(seenName, QStringLiteral("add_sound"));
  EXPECT_EQ(seenArguments, arguments);
  // As an edit tool it needs the user's approval where approval is asked.
  EXPECT_TRUE(ai::needsApproval(QStringLiteral("add_sound")));
}

TEST(ToolArgs, NumberArgumentsAcceptOnlyJsonNumbersWithinTheBound) {
  struct Case {
    QJsonValue value;
    bool valid;
    double result;
  };
  // 7 is the fallback given to numberArg. Both bounds are included and 1000000.5 is just past;
  // text, true and an array are refused, even [1]. Null and an absent argument count as not given:
  // they yield the fallback, and valid stays true.
  const Case cases[] = {
      {QJsonValue(1000000), true, 1000000},   {QJsonValue(-1000000), true, -1000000},
      {QJsonValue(1000000.5), false, 7},      {QJsonValue(QStringLiteral("5")), false, 7},
      {QJsonValue(true), false, 7},           {QJsonValue(QJsonArray{1}), false, 7},
      {QJsonValue(QJsonValue::Null), true, 7}, {QJsonValue(QJsonValue::Undefined), true, 7},
  };
  for (const Case& c : cases) {
    QJsonObject arguments;
    if (!c.value.isUndefined()) arguments.insert(QStringLiteral("n"), c.value);
    bool valid = true;
    EXPECT_EQ(ai::numberArg(arguments, "n", &valid, 7), c.result) << QJsonDocument(arguments).toJson().toStdString();
    EXPECT_EQ(valid, c.valid) << QJsonDocument(arguments).toJson().toStdString();
  }
}

TEST(ToolArgs, ClipIdsByExactIdOrUniquePrefixOfEightAndShortestAnswers) {
  Sequence sequence;
  sequence.videoTracks.emplace_back(TrackKind::Video, 0);
  sequence.audioTracks.emplace_back(TrackKind::Audio, 0);
  auto add = [&](Track& track, const QString& id, qint64 start) {
    Clip clip;
    clip.id = id;
    clip.start = start;
    clip.duration = 10;
    track.clips.push_back(clip);
  };
  // The two ids share their first 13 characters and sit on different tracks. The short form needs
  // the 14th, abcdefghijkl-v, so ids must be unique across video and sound together.
  add(sequence.videoTracks[0], QStringLiteral("abcdefghijkl-video"), 0);
  add(sequence.audioTracks[0], QStringLiteral("abcdefghijkl-audio"), 0);
  add(sequence.videoTracks[0], QStringLiteral("zzzzzzzz"), 20);
  add(sequence.videoTracks[0], QStringLiteral("zzzzzzzz-longer"), 40);

  EXPECT_EQ(ai::shortClipId(sequence, QStringLiteral("abcdefghijkl-video")), QStringLiteral("abcdefghijkl-v"));
  EXPECT_EQ(ai::shortClipId(sequence, QStringLiteral("zzzzzzzz")), QStringLiteral("zzzzzzzz"));
  // Eight characters would be the whole id of the other clip, so a ninth is needed. The other
  // keeps its eight, although this id begins with them.
  EXPECT_EQ(ai::shortClipId(sequence, QStringLiteral("zzzzzzzz-longer")), QStringLiteral("zzzzzzzz-"));

  // The table answers lists of clips exactly as the single-clip rule does, also for ids that share
  // long beginnings.
  for (int i = 0; i < 40; ++i) {
    // 7919 and 1000 have no common factor, so the 40 numbers all differ, but they come unsorted:
    // 000, 919, 838. The ids are alike for their first 14 characters.
    add(sequence.audioTracks[0], QStringLiteral("shared-prefix-%1").arg(i * 7919 % 1000, 3, 10, QLatin1Char('0')),
        100 + i * 10);
  }
  const ai::ShortClipIds table(sequence);
  for (const auto* tracks : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *tracks) {
      for (const Clip& clip : track.clips) {
        EXPECT_EQ(table.of(clip.id), ai::shortClipId(sequence, clip.id)) << clip.id.toStdString();
      }
    }
  }

  struct Case {
    QString text;
    QString found;  // empty: refused
    QString error;
  };
  // abcdefg begins two ids but has 7 characters, below the 8 that a prefix needs, so it is
  // answered as unknown and not as ambiguous. abcdefghijkl has 12 and fits two clips.
  const Case cases[] = {
      {QStringLiteral("abcdefghijkl-v"), QStringLiteral("abcdefghijkl-video"), {}},
      {QStringLiteral("zzzzzzzz"), QStringLiteral("zzzzzzzz"), {}},  // exact wins over a prefix
      {QStringLiteral("abcdefg"), {}, QStringLiteral("There is no clip with the id \"abcdefg\" (any more). Call list_clips for the ids as they are now.")},
      {QStringLiteral("abcdefghijkl"), {}, QStringLiteral("More than one clip has an id that begins \"abcdefghijkl\". Call list_clips for the ids as they are now.")},
      {QString(), {}, QStringLiteral("clip is missing: the id of a clip, as list_clips gives it.")},
  };
  for (const Case& c : cases) {
    const Track* track = reinterpret_cast<const Track*>(1);
    ToolResult error;
    // On a refusal the pointer is null and error holds the text; on success the track of the clip
    // is handed back too.
    const Clip* clip = ai::findClipArg(static_cast<const Sequence&>(sequence),
                                       QJsonObject{{QStringLiteral("clip"), c.text}}, &track, &error);
    if (c.found.isEmpty()) {
      EXPECT_EQ(clip, nullptr) << c.text.toStdString();
      EXPECT_EQ(error.text, c.error);
    } else {
      ASSERT_NE(clip, nullptr) << c.text.toStdString();
      EXPECT_EQ(clip->id, c.found);
      EXPECT_NE(track, nullptr);
    }
  }
}

}  // namespace
}  // namespace kd
