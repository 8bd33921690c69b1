/*
 * Runs AI tools against a real document and checks what each call does to the timeline and the
 * undo history. The helpers take a copy of the sequence and the history position, run the tool
 * through the same follow-up path, and compare afterwards. A successful edit is undone and redone
 * on the way and ends up applied, so calls on one object build on each other. Mismatches are
 * recorded as non-fatal failures that name the tool and its arguments, and the test goes on.
 */
#include "live_tools.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "ai/tools/tool_dispatch.h"
#include "render/effect_catalogue.h"

namespace kd::test {

namespace {

std::string describe(const char* name, const QJsonObject& arguments) {
  return std::string(name) + " " + QJsonDocument(arguments).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

// host keeps the address of this object's own document, so the object must stay where it was built
// while tools run.
LiveTools::LiveTools(const Project& project) {
  document.replaceProject(project, QString());
  host.document = &document;
}

ai::ToolResult LiveTools::run(const char* name, const QJsonObject& arguments) {
  // The context is built anew each time one is asked for, so a follow-up sees the document as it
  // is by then.
  return ai::runToolWithFollowUp(QLatin1String(name), arguments, [this] { return ai::makeToolContext(host); });
}

QJsonObject LiveTools::edit(const char* name, const QJsonObject& arguments, const QString& step) {
  const Sequence before = document.sequence();
  const size_t mediaBefore = document.project().media.size();
  const int index = document.history().index();
  const ai::ToolResult result = run(name, arguments);
  const std::string where = describe(name, arguments);
  EXPECT_FALSE(result.isError) << where << ": " << result.text.toStdString();
  // Without a new step, the undo below would take back an earlier edit.
  if (result.isError) return {};
  EXPECT_EQ(document.history().index(), index + 1) << where;
  EXPECT_EQ(document.history().undoText(), step) << where;
  const Sequence after = document.sequence();
  document.undo();
  EXPECT_TRUE(document.sequence() == before) << where << ": undo did not restore the timeline";
  // Of the media only the count is compared, while the sequence is compared as a whole.
  EXPECT_EQ(document.project().media.size(), mediaBefore) << where;
  document.redo();
  EXPECT_TRUE(document.sequence() == after) << where << ": redo did not put the edit back";
  return QJsonDocument::fromJson(result.text.toUtf8()).object();
}

void LiveTools::edit(const char* name, const QJsonObject& arguments, const QString& step, const QString& answer) {
  const int index = document.history().index();
  const QJsonObject object = edit(name, arguments, step);
  // When the call failed above, the history has not moved and comparing the empty object would
  // only add a second failure. QJsonObject keeps its keys sorted, so `answer` must list them
  // alphabetically.
  if (document.history().index() != index + 1) return;
  EXPECT_EQ(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), answer) << describe(name, arguments);
}

void LiveTools::refused(const char* name, const QJsonObject& arguments, const QString& text) {
  const Sequence before = document.sequence();
  const int index = document.history().index();
  // The count catches what the index can't: a step pushed and undone again leaves the index equal
  // but may change the number of steps.
  const int count = document.history().count();
  const ai::ToolResult result = run(name, arguments);
  const std::string where = describe(name, arguments);
  EXPECT_TRUE(result.isError) << where << ": " << result.text.toStdString();
  EXPECT_EQ(result.text, text) << where;
  EXPECT_EQ(document.history().index(), index) << where;
  EXPECT_EQ(document.history().count(), count) << where;
  EXPECT_TRUE(document.sequence() == before) << where << ": a refusal changed the timeline";
}

const Track& LiveTools::track(const char* name) const {
  for (const auto* tracks : {&sequence().videoTracks, &sequence().audioTracks}) {
    for (const Track& t : *tracks) {
      if (t.name == QLatin1String(name)) return t;
    }
  }
  ADD_FAILURE() << "no track " << name;
  // ADD_FAILURE doesn't leave the function and a reference has to be returned, so the first video
  // track stands in.
  return sequence().videoTracks.at(0);
}

void registerTestVignette() {
  // The static local runs its initialiser on the first call only, so tests can call this
  // repeatedly without a second entry.
  static const bool registered = [] {
    EffectDefinition vignette;
    vignette.id = QStringLiteral("vignette");
    vignette.name = QStringLiteral("Vignette");
    vignette.category = QStringLiteral("Stylize");
    const QString percent = QStringLiteral("%");
    vignette.parameters = {
        numberParameter(QStringLiteral("amount"), QStringLiteral("Amount"), percent, -1, 1, 0.5, 100),
        numberParameter(QStringLiteral("size"), QStringLiteral("Size"), percent, 0, 1, 0.5, 100),
        numberParameter(QStringLiteral("softness"), QStringLiteral("Softness"), percent, 0, 1, 0.5, 100)};
    registerEffect(mutableEffectCatalogue(), std::move(vignette));
    return true;
  }();
  (void)registered;
}

ai::ToolResult withACompoundOpenedBeforeTheFollowUp(LiveTools& tools, const char* name, const QJsonObject& arguments) {
  int contexts = 0;
  return ai::runToolWithFollowUp(QLatin1String(name), arguments, [&] {
    ai::ToolContext context = ai::makeToolContext(tools.host);
    // The first context gets false (0 > 0) and later ones true (1 > 0), so just the follow-up
    // finds itself inside a compound.
    context.insideCompound = contexts++ > 0;
    return context;
  });
}

}  // namespace kd::test
