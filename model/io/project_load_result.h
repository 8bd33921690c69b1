#pragma once

// What reading a project file yields. Returned by value.
//
// `error` and `notes` are translated, complete sentences that quote names and paths from the file:
// show them as plain text (Qt::PlainText or escaped), never as rich text.

#include <QString>
#include <QStringList>

#include "model/project.h"

namespace kd {

struct [[nodiscard]] ProjectLoadResult {
  bool ok = false;
  // The project read; when ok is false the empty project: "Untitled", no media, a main sequence with no
  // tracks and the default export settings.
  Project project;
  QString error;             // empty when ok
  QStringList notes;         // repairs and the format upgrade, in the order they arose; empty when not ok
  QStringList missingMedia;  // native paths of media whose file is missing, in library order
  int formatVersion = 0;     // the "version" read; 0 when reading stopped before it
};

}  // namespace kd
