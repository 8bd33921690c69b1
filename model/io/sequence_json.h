#pragma once

// The sequence, track and marker objects of project.json. Nested sequences of compound clips are
// sequence objects too, in the "compounds" array of the sequence whose tracks hold the compound clip.
//
// The reader never rejects a sequence: it clamps values silently, removes what cannot be used and
// appends one translated note per removal or applied limit (notes quote names from the file: show
// them as plain text). Ends with kd::repairTransitions. Pure functions, any thread.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "model/project.h"

namespace kd {

// Tracks of one kind kept by the reader; nesting levels of compound sequences below the main one.
inline constexpr int kMaxTracksPerKind = 99;
inline constexpr int kMaxCompoundDepth = 16;

// projectFolder reaches the effect writer (relative file paths); empty writes none.
QJsonObject writeSequenceJson(const Sequence& sequence, const QString& projectFolder);
// The same object; the entry used outside the project file (render-preview content keys).
QJsonObject sequenceJsonBytes(const Sequence& sequence, const QString& projectFolder);
QJsonObject writeTrackJson(const Track& track, const QString& projectFolder);

// Fills `sequence` from the object. The caller passes a sequence holding the values of a new empty
// one (they are the defaults of "name", "width", "height" and "frameRate") and a project whose media
// library is read already (clips are checked against it; overlaps are cut at its main sequence's
// rate). depth is 0 for the main sequence. `sequence` may be project.sequence itself.
void readSequenceJson(const QJsonObject& object, const Project& project, Sequence& sequence,
                      QStringList& notes, const QString& projectFolder, int depth);
// A new track of the kind (0 video, 1 audio) built from the object; index is its place in the JSON
// array and only feeds the default name.
Track readTrackJson(const QJsonObject& object, int kind, int index, const Project& project,
                    QStringList& notes, const QString& projectFolder);

}  // namespace kd
