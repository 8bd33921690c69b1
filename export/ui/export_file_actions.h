#pragma once

// What the export windows offer for a finished file: playing it (only the types a desktop player
// opens: mp4, webm, gif, mp3, wav) and showing its folder. Shared by the run window and the queue
// panel; both go through the desktop seam (ui/kit/desktop_services.h).
//
// Thread: GUI thread.

#include <QString>

namespace kd {

// The suffix test only: "mp4", "webm", "gif", "mp3" or "wav", in any case.
bool canPlayExport(const QString& path);
// Opens the file in the desktop's player when it passes canPlayExport and is an existing regular file
// (no folder, no link to elsewhere); otherwise nothing.
void playExport(const QString& path);
// Shows the folder that holds the file (the folder only, never the file itself).
void showExportFolder(const QString& path);

}  // namespace kd
