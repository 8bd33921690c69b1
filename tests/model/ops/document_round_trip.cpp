/*
 * Builds a project around a sequence and drives one edit through a document, stopping at the first
 * broken expectation with a message that names it. The order is fixed: edit, count steps, check
 * invariants, undo, redo, with the sequences before and after kept as copies for comparison.
 */
#include "document_round_trip.h"

#include "model/document/project_document.h"
#include "model/invariants.h"

namespace kd::test {

Project projectOf(Sequence sequence, std::vector<MediaItem> media) {
  Project project;
  project.sequence = std::move(sequence);
  project.media = std::move(media);
  return project;
}

::testing::AssertionResult undoableEdit(const Project& project,
                                        const std::function<bool(Sequence&, const Project&)>& fn,
                                        Sequence* edited) {
  ProjectDocument document;
  document.replaceProject(project, QString());
  const Sequence before = document.sequence();
  // Taken after the project is loaded, so the later check measures the steps added by the edit and
  // does not depend on where the history starts.
  const int steps = document.history().count();
  const bool changed =
      document.edit(QStringLiteral("Test Edit"), [&](Sequence& seq) { return fn(seq, document.project()); });
  if (!changed) return ::testing::AssertionFailure() << "the edit made no undo step";
  if (document.history().count() != steps + 1)
    return ::testing::AssertionFailure()
           << "the edit made " << document.history().count() - steps << " steps";
  // Has to be copied before the undo, since the redo is compared with it.
  const Sequence after = document.sequence();
  const QString problem = checkSequenceInvariants(after);
  if (!problem.isEmpty()) return ::testing::AssertionFailure() << problem.toStdString();
  document.undo();
  if (!(document.sequence() == before))
    return ::testing::AssertionFailure() << "undo did not restore the sequence";
  document.redo();
  if (!(document.sequence() == after))
    return ::testing::AssertionFailure() << "redo did not give the edit again";
  // Reached when all checks have passed; after a failure the caller's sequence keeps its old
  // value.
  if (edited) *edited = after;
  return ::testing::AssertionSuccess();
}

}  // namespace kd::test
