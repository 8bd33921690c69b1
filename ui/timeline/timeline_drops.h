#pragma once

// Helpers of the timeline's drops that the main window's commands share.

#include <QString>

class QMimeData;

namespace kd {

class ProjectDocument;

// The format's data decoded as UTF-8, or an empty text when the data lacks the format.
QString mimeText(const QMimeData* data, const char* format);

// The name of the element with that id, else of the title style; empty when neither is found.
QString titleOrElementName(const QString& elementId, const QString& titleId);

// Adds an effect clip of the video effect at the frame, lasting "editing/effectClipSeconds", on the
// first free unlocked video track from trackIndex up (on a new top track when newTrack), as one undo
// step "Add %1 Effect Clip". The new clip's id, or empty when the effect is unknown or an audio effect
// or nothing could be placed.
QString addEffectClipAt(ProjectDocument* document, const QString& effectId, qint64 frame, int trackIndex, bool newTrack);

}  // namespace kd
