// The plain-words sentences of AI steps: a table over every tool of the catalogue, the time format,
// and that every argument the sentences read is one the tool's schema declares.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "ai/agent/step_summary.h"
#include "ai/tool_catalogue.h"

namespace kd {
namespace {

// One table drives two tests: the first turns each row's arguments and answer into a step summary
// and compares sentence, place and warning, the second looks up the same argument names in the
// tool's schema. Together they tie the sentences to the catalogue, since a tool without a row
// fails the first test and an argument the tool does not declare fails the second. A last test
// covers the helpers for times and numbers. A new tool needs a row here and a higher count in the
// first test.
struct Case {
  const char* tool;
  // Optional arguments are left out in some rows to get the general sentence: look_through with {}
  // reads as the whole video, with only from_seconds 5 as "0:05.0 to the end".
  const char* arguments;  // JSON
  // What the tool reports wins over what was asked: a move to 6 that answers with start 6.5 reads
  // as 0:06.5. A found list gives the count, so [1,2] is "2 found", and with no answer yet it is
  // "0 found".
  const char* answer;     // the tool's answer text ("" while it runs)
  // Goes in as the answer's error mark and is expected back as the summary's warning; the sentence
  // then begins with "Not done: ".
  bool failed;
  // Numbers show six significant digits at most, so a speed of 1.23456789 reads 1.23457. The title
  // "a%2b" has to come through unchanged, as a further QString::arg would take its %2 for a
  // placeholder.
  const char* text;
  // The place on the timeline the step is about, or -1 for none. A failed step has none even when
  // a time was given: the sound asked for at 3 s that was not found gives -1. For a list of times
  // it is the first, and an empty list gives -1.
  double seconds;
};

// Every tool of the catalogue at least once.
const Case kCases[] = {
    {"get_project", "{}", "", false, "Looked at the project", -1},
    {"list_clips", "{}", "", false, "Read the clips on the timeline", -1},
    {"list_media", "{}", "", false, "Read the library", -1},
    {"list_effects", "{}", "", false, "Looked up effects", -1},
    {"get_transcript", "{}", "", false, "Read what is said", -1},
    {"get_clip", "{}", "", false, "Looked at a clip's settings", -1},
    {"get_frame", R"({"seconds":12.4})", "", false, "Looked at the picture at 0:12.4", 12.4},
    {"get_frames", R"({"seconds":[3]})", "", false, "Looked at one picture", 3},
    {"get_frames", R"({"seconds":[3,4]})", "", false, "Looked at 2 pictures", 3},
    {"get_frames", R"({"seconds":[]})", "", false, "Looked at 0 pictures", -1},
    {"look_through", "{}", "", false, "Looked through the whole video", 0},
    {"look_through", R"({"to_seconds":30})", "", false, "Looked through 0:00.0 to 0:30.0", 0},
    {"look_through", R"({"from_seconds":5})", "", false, "Looked through 0:05.0 to the end", 5},
    {"find_in_clip", R"({"what":"loud_sounds"})", R"({"found":[1,2]})", false, "Listened for sudden loud sounds: 2 found", -1},
    {"find_in_clip", R"({"what":"silences"})", "", false, "Listened for silences: 0 found", -1},
    {"find_in_clip", R"({"what":"scenes"})", R"({"found":[1]})", false, "Watched for scene changes: 1 found", -1},
    {"find_highlights", "{}", R"({"found":[1,2,3]})", false, "Measured the video for its best moments: 3 found", -1},
    {"list_transitions", "{}", "", false, "Looked up transitions", -1},
    {"keep_only", R"({"parts":[{}]})", "", false, "Kept one part and removed the rest", -1},
    {"keep_only", R"({"parts":[{},{},{}]})", "", false, "Kept 3 parts and removed the rest", -1},
    {"add_transition", R"({"transition":"dissolve","at_seconds":4})", R"({"cut":4.5})", false,
     "Laid the transition dissolve over the cut at 0:04.5", 4.5},
    {"add_transition", R"({"transition":"dissolve","at_seconds":4})", "", false,
     "Laid the transition dissolve over the cut at 0:04.0", 4},
    {"remove_transition", R"({"at_seconds":4})", "", false, "Took the transition off the cut at 0:04.0", 4},
    {"set_speed", R"({"speed":0.5})", "", false, "Set a clip's speed to 0.5x", -1},
    {"set_speed", R"({"speed":1.23456789})", R"({"start":2})", false, "Set a clip's speed to 1.23457x", 2},
    {"set_speed", R"({"reverse":true})", "", false, "Made a clip play backwards", -1},
    {"freeze_frame", R"({"at_seconds":75.5})", "", false, "Held the picture at 1:15.5", 75.5},
    {"set_volume", "{}", "", false, "Set how loud a clip is", -1},
    {"add_media", R"({"name":"beach.mp4"})", "", false, "Put beach.mp4 on the timeline", -1},
    {"add_media", R"({"name":"beach.mp4"})", R"({"start":8})", false, "Put beach.mp4 on the timeline", 8},
    {"set_picture", "{}", "", false, "Changed where a picture sits", -1},
    {"animate_clip", "{}", "", false, "Animated a clip", -1},
    {"list_sounds", "{}", "", false, "Looked up sounds", -1},
    {"list_export_targets", "{}", "", false, "Looked up what a video can be exported for", -1},
    {"add_sound", R"({"sound":"whoosh","at_seconds":3})", "", false, "Put the sound whoosh at 0:03.0", 3},
    {"add_sound", R"({"sound":"whoosh","at_seconds":3})", "No such sound.", true, "Not done: Put the sound whoosh at 0:03.0", -1},
    {"import_file", R"({"path":"/home/u/Videos/trip.mov"})", "", false, "Added trip.mov to the library", -1},
    {"save_project", "{}", "", false, "Saved the project", -1},
    {"export_video", "{}", R"({"file":"/home/u/Videos/out.mp4"})", false, "Started the export to out.mp4", -1},
    {"export_status", "{}", "", false, "Looked how far the export is", -1},
    {"cut_out", R"({"from_seconds":10,"to_seconds":12.5})", "", false, "Cut out 2.5 s at 0:10.0", 10},
    {"split_clip", R"({"seconds":2})", "", false, "Cut at 0:02.0", 2},
    {"trim_clip", R"({"new_start":1.5})", "", false, "Made a clip begin at 0:01.5", 1.5},
    {"trim_clip", R"({"new_end":9})", "", false, "Made a clip end at 0:09.0", 9},
    {"move_clip", R"({"to_seconds":6})", "", false, "Moved a clip to 0:06.0", 6},
    {"move_clip", R"({"to_seconds":6})", R"({"start":6.5})", false, "Moved a clip to 0:06.5", 6.5},
    {"delete_clip", "{}", "", false, "Deleted a clip", -1},
    {"add_effect", R"({"effect":"blur"})", "", false, "Added the effect blur", -1},
    {"set_effect", R"({"effect":"blur"})", "", false, "Changed the effect blur", -1},
    {"remove_effect", R"({"effect":"blur"})", "", false, "Removed the effect blur", -1},
    {"add_title", R"({"text":"a%2b","from_seconds":1})", "", false, "Added the title \"a%2b\" at 0:01.0", 1},
    {"shorten_pauses", "{}", "", false, "Shortened the pauses", -1},
    {"remove_filler_words", "{}", "", false, "Cut out filler words", -1},
    {"undo_last_change", "{}", "", false, "Took back its last change", -1},
    {"transcribe", "{}", "", false, "Wrote down what is said", -1},
    {"add_captions", "{}", "", false, "Added captions", -1},
    {"list_stickers", "{}", "", false, "Looked up stickers", -1},
    {"add_sticker", R"({"sticker":"star","from_seconds":2})", "", false, "Put the sticker star at 0:02.0", 2},
    {"set_keyframes", "{}", "", false, "Set keyframes on a clip", -1},
    {"set_keyframes", R"({"clear":true})", "", false, "Took the keyframes off a clip", -1},
    {"detect_beats", "{}", "", false, "Found the beats of the music", -1},
    {"cut_to_beats", "{}", "", false, "Cut the clips to the beat", -1},
    {"pulse_on_beats", "{}", "", false, "Made a clip pulse on the beat", -1},
    {"list_title_styles", "{}", "", false, "Looked up title styles", -1},
    {"reframe", R"({"aspect":"9:16"})", "", false, "Turned the video into 9:16", -1},
    {"remove_background", "{}", "", false, "Removed the background of a clip", -1},
    {"remove_background", R"({"on":false})", "", false, "Brought a clip's background back", -1},
    {"fill_placeholder", R"({"file":"/a/b.png"})", "", false, "Put /a/b.png into a placeholder", -1},
    {"foo", "{}", "", false, "foo", -1},
    {"foo", "{}", "nope", true, "Not done: foo", -1},
};

// Checks each row alone and then the table as a whole, so a sentence cannot go missing for a tool
// that was added later.
TEST(StepSummaryTest, EveryToolReadsAsOneSentence) {
  QSet<QString> covered;
  for (const Case& c : kCases) {
    // Names the tool and its arguments in a failure, as the checks below are the same lines for
    // each row.
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    ai::ToolResult answer;
    // Some answers are JSON and some plain words such as "No such sound.", so the summary has to
    // cope with text that does not parse.
    answer.text = QString::fromUtf8(c.answer);
    answer.isError = c.failed;
    const ai::StepSummary summary =
        ai::stepSummary(c.tool, QJsonDocument::fromJson(c.arguments).object(), answer);
    EXPECT_EQ(summary.text, QString::fromUtf8(c.text));
    // Allows for the last bits of rounding, which an exact comparison of doubles would not.
    EXPECT_DOUBLE_EQ(summary.seconds, c.seconds);
    EXPECT_EQ(summary.warning, c.failed);
    covered.insert(c.tool);
  }
  // Runs from the catalogue to the table and not back, so the made-up tool foo may have rows;
  // those show that an unknown name is used as the sentence itself.
  for (const ai::ToolSpec& tool : ai::toolCatalogue()) EXPECT_TRUE(covered.contains(tool.name)) << tool.name.toStdString();
  // Fails when a tool is added or removed. The agent loop's test expects the same number to reach
  // the model, so both change together.
  EXPECT_EQ(ai::toolCatalogue().size(), 52u);
}

// Guards against a name misspelt both in the table and in the summary code: the first test would
// pass, yet a real call would never carry that argument. Only names used in some row are checked,
// so a newly read argument needs a row.
TEST(StepSummaryTest, TheArgumentsReadAreInTheSchemas) {
  for (const Case& c : kCases) {
    const ai::ToolSpec* tool = ai::findTool(c.tool);
    // foo has no entry in the catalogue and therefore no schema to compare with.
    if (!tool) continue;
    const QJsonObject properties = tool->inputSchema.value("properties").toObject();
    for (const QString& key : QJsonDocument::fromJson(c.arguments).object().keys())
      EXPECT_TRUE(properties.contains(key)) << c.tool << " " << key.toStdString();
  }
}

// Times are rounded to tenths before the minutes are split off: 59.96 becomes 60.0 and reads
// 1:00.0, not 0:60.0. Minutes run on past the hour, so 3600 is 60:00.0. Negative, NaN and infinite
// values read as zero.
TEST(StepSummaryTest, TimesAndNumbers) {
  const struct {
    double seconds;
    const char* text;
  } times[] = {{12.4, "0:12.4"}, {5, "0:05.0"}, {75.5, "1:15.5"}, {3600, "60:00.0"}, {59.96, "1:00.0"},
               {-5, "0:00.0"},   {0.04, "0:00.0"}, {std::nan(""), "0:00.0"}, {INFINITY, "0:00.0"}};
  for (const auto& t : times) EXPECT_EQ(ai::formatStepTime(t.seconds), t.text) << t.seconds;

  const QJsonObject object{{"a", 2.5}, {"b", "3"}, {"c", QJsonValue::Null}};
  EXPECT_EQ(ai::jsonNumber(object, "a"), 2.5);
  // Text is not converted, so "3" counts as no number and gives 0, the same as a missing key.
  EXPECT_EQ(ai::jsonNumber(object, "b"), 0);
  EXPECT_EQ(ai::jsonNumber(object, "missing"), 0);
  QJsonObject huge;
  // JSON text cannot hold infinity but a value built in memory can; it gives 0, so no sentence has
  // to print it.
  huge.insert("x", QJsonValue(INFINITY));
  EXPECT_EQ(ai::jsonNumber(huge, "x"), 0);
}

}  // namespace
}  // namespace kd
