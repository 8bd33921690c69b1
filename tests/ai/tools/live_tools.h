#pragma once

// A live document for the edit tool tests, and the invariants every AI edit keeps: a success is
// exactly one history step named "AI: ..." that undo takes back to an equal project, a refusal leaves
// history and project as they were.

#include <QJsonObject>
#include <QString>

#include "ai/tools/tool_context.h"
#include "model/document/project_document.h"
#include "model/project.h"

namespace kd::test {

class LiveTools {
 public:
  explicit LiveTools(const Project& project);

  ai::ToolResult run(const char* name, const QJsonObject& arguments);
  // A call that must succeed as one step named `step` (checked by undo, then redone); its answer.
  QJsonObject edit(const char* name, const QJsonObject& arguments, const QString& step);
  // The same, comparing the whole answer text.
  void edit(const char* name, const QJsonObject& arguments, const QString& step, const QString& answer);
  // A call that must be refused with exactly that text, changing nothing.
  void refused(const char* name, const QJsonObject& arguments, const QString& text);

  const Sequence& sequence() const { return document.sequence(); }
  // The first track of that name; fails the test when there is none.
  const Track& track(const char* name) const;
  QString firstId(const char* trackName) const { return track(trackName).clips.at(0).id; }

  ProjectDocument document;
  ai::ToolHost host;
};

// The tool run as the connection runs it (runToolWithFollowUp), with the user opening a compound clip
// between the analysis and its follow-up.
ai::ToolResult withACompoundOpenedBeforeTheFollowUp(LiveTools& tools, const char* name, const QJsonObject& arguments);

// The "vignette" row as the effect catalogue describes it (Amount -1..1 shown as %, Size, Softness),
// registered once for the tests.
void registerTestVignette();

}  // namespace kd::test
