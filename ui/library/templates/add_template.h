#pragma once

// Putting a built-in template into the open project as one undo step, "Add Template: <name>". The
// sounds it cues are made (their WAV files) and imported first, once each; those media items stay in
// the library when the step is undone. GUI thread.

#include <QString>
#include <QStringList>
#include <vector>

#include "model/media_item.h"

namespace kd {

class ProjectDocument;

namespace ops {

// The ids of the clips made (empty when nothing was added; then no step is pushed). "Unknown
// template." for an id the catalogue lacks; the build's last failure otherwise.
QStringList addTemplate(ProjectDocument& document, const QString& templateId, qint64 frame,
                        const std::vector<MediaItem>& placeholderMedia, QString* error);

}  // namespace ops
}  // namespace kd
