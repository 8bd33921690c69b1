// add_effect, set_effect and remove_effect with settings in shown units, and undo_last_change, which
// takes back only what the AI did unless the user approved the call.

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_dispatch.h"
#include "live_tools.h"
#include "render/effect_catalogue.h"
#include "tool_fixture.h"

namespace kd {
namespace {

// Checks the effect tools from the call down to the stored parameters, and who may have a step
// undone. Most tests build a LiveTools around a project, use edit() for calls that must succeed
// under a given undo text and refused() for calls that must fail with a given sentence, then look
// at the clip or the history. The switch and choice test skips the document and calls
// applyEffectSettings on a definition built by hand. Two tests build their own ToolContext,
// because they need one that is out of date or one that carries the user's approval.
QString key(const char* text) { return QLatin1String(text); }

// The tools look effects up by name, so the test Vignette has to be registered before a test adds
// it.
class EffectTools : public ::testing::Test {
 protected:
  void SetUp() override { test::registerTestVignette(); }
};

TEST_F(EffectTools, AddChangeAndRemoveByNamesAndShownUnits) {
  test::LiveTools tools(test::projectWithClip());
  const QString video = tools.firstId("V1");
  tools.edit("add_effect", {{key("clip"), video}, {key("effect"), QStringLiteral("vignette")}, {key("settings"), QJsonObject{{key("amount"), 60}}}},
             QStringLiteral("AI: Add Vignette"),
             QStringLiteral("{\"done\":\"Added Vignette to the clip.\",\"settings\":{\"Amount\":60,\"Size\":50,\"Softness\":50}}"));
  ASSERT_EQ(tools.track("V1").clips.at(0).effects.size(), 1u);
  // Callers give and read percent while the clip stores fractions: 60 is kept as 0.6.
  EXPECT_DOUBLE_EQ(tools.track("V1").clips.at(0).effects[0].params.at(key("amount")), 0.6);

  // The same value again changes nothing, so it is refused instead of adding an empty undo step.
  // The differing case of "amount" and "Amount" shows that setting names match either way.
  tools.refused("set_effect", {{key("clip"), video}, {key("effect"), QStringLiteral("Vignette")}, {key("settings"), QJsonObject{{key("Amount"), 60}}}},
                QStringLiteral("Vignette already has these settings."));
  // A second Vignette: set and remove reach only the later one.
  tools.edit("add_effect", {{key("clip"), video}, {key("effect"), QStringLiteral("VIGNETTE")}}, QStringLiteral("AI: Add Vignette"));
  // The tiny excess over 100 is accepted and answered as plain 100. Amount reads 50 here, the
  // default of the second Vignette, not the 60 given to the first.
  tools.edit("set_effect", {{key("clip"), video}, {key("effect"), QStringLiteral("vignette")}, {key("settings"), QJsonObject{{key("size"), 100.00000005}}}},
             QStringLiteral("AI: Set Vignette"),
             QStringLiteral("{\"done\":\"Changed Vignette.\",\"settings\":{\"Amount\":50,\"Size\":100,\"Softness\":50}}"));
  // The first Vignette still has its default size, 50 shown and 0.5 stored, so the change went to
  // the second one.
  EXPECT_DOUBLE_EQ(tools.track("V1").clips.at(0).effects[0].params.at(key("size")), 0.5);
  // Taken before the removal, because afterwards the id is the only way to tell which of two
  // effects with the same name has gone.
  const QString later = tools.track("V1").clips.at(0).effects[1].id;
  tools.edit("remove_effect", {{key("clip"), video}, {key("effect"), QStringLiteral("vignette")}}, QStringLiteral("AI: Remove Vignette"),
             QStringLiteral("{\"done\":\"Removed Vignette from the clip.\"}"));
  ASSERT_EQ(tools.track("V1").clips.at(0).effects.size(), 1u);
  EXPECT_NE(tools.track("V1").clips.at(0).effects[0].id, later);
}

TEST_F(EffectTools, RefusalsInTheirOrder) {
  test::LiveTools tools(test::projectWithClip());
  const QString video = tools.firstId("V1");
  const QString sound = tools.firstId("A1");
  // Builds arguments with a good clip and effect, so that in the rows using it only the settings,
  // or the effect not being on the clip, can be at fault.
  auto vignette = [&](const QJsonObject& settings) {
    return QJsonObject{{key("clip"), video}, {key("effect"), QStringLiteral("Vignette")}, {key("settings"), settings}};
  };
  struct Case {
    const char* tool;
    QJsonObject arguments;
    QString error;
  };
  // The rows run in turn on one project and none of them may change it: the last two depend on the
  // clip still having no effect. A Vignette on the sound clip is refused as an unknown audio
  // effect, because names are looked up among the effects for that kind of clip. The text "60"
  // gets the range message, just as 101 does.
  const Case cases[] = {
      {"add_effect", {{key("effect"), QStringLiteral("Vignette")}}, QStringLiteral("clip is missing: the id of a clip, as list_clips gives it.")},
      {"add_effect", {{key("clip"), video}}, QStringLiteral("effect is missing: the name of an effect, as list_effects gives it.")},
      {"add_effect", {{key("clip"), video}, {key("effect"), QStringLiteral("Sparkle")}},
       QStringLiteral("There is no effect \"Sparkle\". Call list_effects for the names; a search word narrows the list.")},
      {"add_effect", {{key("clip"), sound}, {key("effect"), QStringLiteral("Vignette")}},
       QStringLiteral("There is no audio effect \"Vignette\". Call list_effects with audio true for the names.")},
      {"add_effect", vignette({{key("amount"), 101}}), QStringLiteral("\"Amount\" of Vignette goes from -100 to 100 %.")},
      {"add_effect", vignette({{key("Amount"), QStringLiteral("60")}}), QStringLiteral("\"Amount\" of Vignette goes from -100 to 100 %.")},
      // The first failing key in sorted order ends the call, though Amount was good.
      {"add_effect", vignette({{key("Amount"), 10}, {key("glow"), 1}}),
       QStringLiteral("Vignette has no setting \"glow\". Its settings are: Amount, Size, Softness.")},
      {"set_effect", vignette({{key("Amount"), 10}}), QStringLiteral("The clip has no effect Vignette. get_clip shows the effects it has.")},
      {"remove_effect", vignette({}), QStringLiteral("The clip has no effect Vignette. get_clip shows the effects it has.")},
  };
  for (const Case& c : cases) tools.refused(c.tool, c.arguments, c.error);
  // Empty settings are fine when adding, where defaults fill in. With the effect now on the clip,
  // the refusal below can only be about the settings, since set_effect treats an empty object as
  // missing.
  tools.edit("add_effect", vignette({}), QStringLiteral("AI: Add Vignette"));
  tools.refused("set_effect", vignette({}),
                QStringLiteral("settings is missing: the settings to change, by the names list_effects gives, for "
                               "example {\"Amount\": 60}."));
}

TEST_F(EffectTools, SwitchAndChoiceSettings) {
  EffectDefinition definition;
  definition.name = QStringLiteral("Test");
  EffectParameter toggle;
  toggle.id = QStringLiteral("on");
  toggle.label = QStringLiteral("On");
  // Kind 1 is a switch, as the error text in the third row shows.
  toggle.kind = 1;
  definition.parameters = {toggle, choiceParameter(QStringLiteral("mode"), QStringLiteral("Mode"),
                                                   {QStringLiteral("Soft"), QStringLiteral("Hard")})};
  struct Case {
    QJsonObject settings;
    bool ok;
    double on;
    double mode;
    QString error;
  };
  // A switch is stored as 0 or 1, so 2 becomes 1. A choice is stored as its index: 1.9 is cut down
  // to 1, "Hard", where rounding would give 2, which is outside the two choices and refused below.
  // Choices can also be given by name in any case, but the text "true" does not work for a switch.
  const Case cases[] = {
      {{{key("on"), 2}, {key("mode"), 1.9}}, true, 1, 1, {}},
      {{{key("On"), false}, {key("MODE"), QStringLiteral("soft")}}, true, 0, 0, {}},
      {{{key("on"), QStringLiteral("true")}}, false, 0, 0, QStringLiteral("\"On\" of Test is a switch: give true or false.")},
      {{{key("mode"), -1}}, false, 0, 0, QStringLiteral("\"Mode\" of Test is one of: Soft, Hard.")},
      {{{key("mode"), 2}}, false, 0, 0, QStringLiteral("\"Mode\" of Test is one of: Soft, Hard.")},
  };
  for (const Case& c : cases) {
    // A new instance for each row keeps values set by one row from reaching the next.
    EffectInstance instance;
    ai::ToolResult result;
    const std::string where = QJsonDocument(c.settings).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_EQ(ai::applyEffectSettings(definition, c.settings, instance, &result), c.ok) << where;
    if (c.ok) {
      EXPECT_EQ(instance.params[key("on")], c.on) << where;
      EXPECT_EQ(instance.params[key("mode")], c.mode) << where;
    } else {
      EXPECT_EQ(result.text, c.error) << where;
    }
  }
}

TEST_F(EffectTools, AnEditThatFindsTheClipGoneIsAnErrorNotDone) {
  test::LiveTools tools(test::projectWithClip());
  const QString video = tools.firstId("V1");
  // Made before the deletion and used after it, so the call runs with a context older than the
  // document it edits. A context made later would miss the case tested here.
  ai::ToolContext stale = ai::makeToolContext(tools.host);
  // The user deleted the clip after the context was made.
  ASSERT_TRUE(tools.document.edit(QStringLiteral("Delete"), [](Sequence& sequence) {
    sequence.videoTracks[0].clips.clear();
    return true;
  }));
  const QString gone = QStringLiteral("The clip no longer exists. Call list_clips for the ids as they are now.");
  const ai::ToolResult added = ai::runTool(
      QStringLiteral("add_effect"), {{key("clip"), video}, {key("effect"), QStringLiteral("Vignette")}}, stale);
  EXPECT_TRUE(added.isError);
  EXPECT_EQ(added.text, gone);
  // The one step is the user's "Delete"; the failed add_effect left none of its own.
  EXPECT_EQ(tools.document.history().count(), 1);
}

// A user's step ("Delete") and, on top, the AI's own.
class UndoTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the sound is deleted, so the clip on V1 is still there for the AI to trim.
    ASSERT_TRUE(tools.document.edit(QStringLiteral("Delete"), [](Sequence& sequence) {
      sequence.audioTracks[0].clips.clear();
      return true;
    }));
  }
  // Built together with the fixture, before SetUp runs, so SetUp can already edit its document.
  // Each test gets its own.
  test::LiveTools tools{test::projectWithClip()};
};

TEST_F(UndoTool, TakesBackTheAiStepButLeavesTheUsersOwn) {
  // The history is now "Delete" with the trim above it. The first undo removes the trim and leaves
  // the user's step newest, which is what the second call must refuse.
  tools.edit("trim_clip", {{key("clip"), tools.firstId("V1")}, {key("new_end"), 4}}, QStringLiteral("AI: Trim clip.mp4"));
  EXPECT_EQ(tools.run("undo_last_change", {}).text, QStringLiteral("{\"done\":\"Took back: AI: Trim clip.mp4.\"}"));
  tools.refused("undo_last_change", {},
                QStringLiteral("The newest change is the user's own; Kadrelino leaves it. The user can undo it in Kadrelino."));
  // Index 1 means one step is still applied, the user's "Delete".
  EXPECT_EQ(tools.document.history().index(), 1);
  // A redo the user could still make survives the refusal.
  EXPECT_EQ(tools.document.history().redoText(), QStringLiteral("AI: Trim clip.mp4"));
}

TEST_F(UndoTool, TheUsersStepGoesOnlyWhenTheUserApprovedThisCall) {
  ai::ToolContext approved = ai::makeToolContext(tools.host);
  // Approval belongs to this one context. The refused() call at the end does not use it, and by
  // then the history is at index 0, so it hears that there is nothing to undo.
  approved.userApproved = true;
  const ai::ToolResult result = ai::runTool(QStringLiteral("undo_last_change"), {}, approved);
  EXPECT_EQ(result.text, QStringLiteral("{\"done\":\"Took back: Delete.\"}"));
  EXPECT_EQ(tools.document.history().index(), 0);
  tools.refused("undo_last_change", {}, QStringLiteral("There is nothing to undo."));
}

}  // namespace
}  // namespace kd
