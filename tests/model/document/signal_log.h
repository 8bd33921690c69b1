/*
 * Each connected ProjectDocument signal appends one short word to a shared list. take() returns
 * what has gathered and empties it, so a test can check one action at a time against the words
 * given to list().
 */
#pragma once

// Records the document's signals in the order they arrive.

#include <QObject>
#include <QStringList>

#include "model/document/project_document.h"

namespace kd::test {

class SignalLog {
 public:
  explicit SignalLog(ProjectDocument& doc) {
    auto note = [this](const char* name) {
      // Only the pointer is captured, so the text must outlive the connection, as the string
      // literals below do.
      return [this, name] { names.append(QString::fromLatin1(name)); };
    };
    QObject::connect(&doc, &ProjectDocument::sequenceChanged, &context, note("sequence"));
    QObject::connect(&doc, &ProjectDocument::mediaChanged, &context, note("media"));
    QObject::connect(&doc, &ProjectDocument::selectionChanged, &context, note("selection"));
    QObject::connect(&doc, &ProjectDocument::historyChanged, &context, note("history"));
    QObject::connect(&doc, &ProjectDocument::modifiedChanged, &context, [this](bool on) {
      names.append(on ? QStringLiteral("modified:1") : QStringLiteral("modified:0"));
    });
    QObject::connect(&doc, &ProjectDocument::projectReset, &context, note("reset"));
    QObject::connect(&doc, &ProjectDocument::compoundLevelChanged, &context, note("level"));
  }
  QStringList take() {
    QStringList out = names;
    names.clear();
    return out;
  }

  QStringList names;

 private:
  // Context of the connections: its destruction ends them, so no lambda uses `this` afterwards.
  // Declared last, it goes before names.
  QObject context;
};

inline QStringList list(std::initializer_list<const char*> names) {
  QStringList out;
  for (const char* n : names) out.append(QString::fromLatin1(n));
  return out;
}

}  // namespace kd::test
