#pragma once

// Pasting a clipboard record onto a sequence, and duplicating selected clips. Model code on the
// sequence the caller owns (an edit's working copy), GUI thread. No messages: clips whose media the
// project cannot supply, and compound clips whose nested sequence the sequence lacks, are left out
// silently (the caller names missing media with missingClipboardMedia).
//
// A paste never overwrites, trims or moves what is there and never refuses for a lock. The clips of
// one source track go together onto the first track of that kind, from the source index upward, that
// is unlocked and free where they land, else onto a new track:
//
//   record  V1 [x][y]   pasted at 100:   V1 [a 90....130]          V1 [a 90....130]
//                                        V2 (locked)         ->    V2 (locked)
//                                        V3                        V3    [x'][y']
//
// Pasted clips get new ids; partners in the record share one new link id; transitions between two
// pasted clips on one track come along with new ids.

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "model/ops/clipboard.h"
#include "model/project.h"
#include "model/sequence.h"

namespace kd {

// The id under which the project holds the item the record knows as mediaId: the id itself when the
// project has it, else the first library item with the record item's fingerprint or, failing that,
// its cleaned path; empty when none.
QString resolveClipboardMedia(const Project& project, const ClipboardClips& record, const QString& mediaId);

// The record's media items, in record order, that the project cannot supply.
std::vector<MediaItem> missingClipboardMedia(const ClipboardClips& record, const Project& project);

// Pastes the record at frame (a negative frame counts as 0). `project` is the one the sequence belongs
// to; it only resolves media. Returns the new clips' ids in placing order; empty when nothing was
// pasted, the sequence then unchanged.
QStringList pasteClipboardClips(Sequence& sequence, const Project& project, const ClipboardClips& record,
                                qint64 frame);

// Copies the selected clips (with partners) into a record of its own and pastes it where the copied
// block ends. Result as pasteClipboardClips; the editor's clipboard is not touched.
QStringList duplicateClips(Sequence& sequence, const Project& project, const QSet<QString>& selectedIds);

}  // namespace kd
