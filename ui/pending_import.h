#pragma once

// What the main window remembers for one import batch until the batch ends: where its media goes
// and what came of each file.
//
// Thread: GUI thread (a value kept in the main window).

#include <QString>
#include <QStringList>

namespace kd {

struct PendingImport {
  bool placement = false;      // put the imported media on the timeline when the batch ends
  qint64 frame = 0;            // timeline frame of the first clip (placement only)
  int videoTrack = 0;          // track indices within the video and audio lists (placement only)
  int audioTrack = 0;
  QStringList mediaIds;        // items this batch brought, in import order (existing ones included)
  QStringList failures;        // one translated message per file that could not be imported
  QStringList alreadyPresent;  // ids of files that were already in the project
  QString placeholderClipId;   // a template placeholder the first medium fills; empty when none
};

}  // namespace kd
