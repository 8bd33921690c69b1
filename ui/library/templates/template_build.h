#pragma once

// Turning a built-in template into clips: a block of free video tracks for its rows (tracks added when
// too few), one clip per layer (titles, elements, placeholders and effect clips on video tracks, sound
// cues on free audio tracks), placed and animated, the placeholders filled with the given media. Only
// the given sequence changes; the media library and the undo history are the callers'.
//
// Thread: whatever thread owns the sequence; no user interface.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "model/media_item.h"
#include "ui/library/templates/template_catalogue.h"

namespace kd {

// The media item a sound cue is placed with, or null for no clip; read until the cue is placed.
using TemplateSoundLookup = std::function<const MediaItem*(const QString& soundId)>;

// Builds the template from startFrame (a negative frame counts as 0). The ids of the clips made, in
// layer order (a filled placeholder gives its new clip's id, a cue every id placeMedia returned).
// Failing steps write their message to *error and the build goes on with the next layer.
QStringList buildTemplateClips(Sequence& sequence, const TemplateInfo& info, qint64 startFrame,
                               const TemplateSoundLookup& sounds, const std::vector<MediaItem>& placeholderMedia,
                               QString* error);

}  // namespace kd
