#pragma once

// What the main window remembers for one import batch until the batch ends: where its media goes
// and what came of each file.
//
// Thread: GUI thread (a value kept in the main window).

#include <QString>
#include <QStringList>

namespace kd {

struct Sequence;

struct PendingImport {
  bool placement = false;      // put the imported media on the timeline when the batch ends
  qint64 frame = 0;            // timeline frame of the first clip (placement only)
  int videoTrack = 0;          // track indices within the video and audio lists (placement only)
  int audioTrack = 0;
  QStringList mediaIds;        // items this batch brought, in import order (existing ones included)
  QStringList failures;        // one translated message per file that could not be imported
  QStringList alreadyPresent;  // ids of files that were already in the project
  QString placeholderClipId;   // a template placeholder the first medium fills; empty when none
  // Placement on the first tracks free over each clip's length (tracks added when none is), in place
  // of videoTrack and audioTrack.
  bool chooseTracks = false;
  // What the placed clip of a recorded take gets in the same step: skipUs later in-point (shorter by
  // those frames, at least one), at most maxFrames long (0 = no limit), "audio.denoise", gainDb more gain.
  qint64 skipUs = 0;
  qint64 maxFrames = 0;
  bool removeNoise = false;
  double gainDb = 0;
  // The feature that made the files ("voice_from_text", ...), set on the new media items; empty for a
  // plain import.
  QString madeBy;
  // A screen recording's camera recording, imported in the same batch: not placed by itself but laid
  // over the first placed video clip (the screen), its first companionSkipUs left out.
  QString companionPath;
  qint64 companionSkipUs = 0;
};

// Gives the clips just placed for a batch its take adjustments (skipUs, maxFrames, removeNoise, gainDb).
void applyTakeAdjustments(Sequence& sequence, const QStringList& clipIds, const PendingImport& pending);

}  // namespace kd
